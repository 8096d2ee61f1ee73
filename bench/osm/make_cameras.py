#!/usr/bin/env python3
"""An Overpass answer of COUNT average-speed cameras tagged on nodes, about 1.1 km apart on a square
grid over northern Italy, each with a compass direction: what an update of a country with that many
cameras receives. Usage: make_cameras.py COUNT > answer.osm"""
import math
import sys

count = int(sys.argv[1])
side = math.isqrt(count - 1) + 1
print('<?xml version="1.0" encoding="UTF-8"?>')
print('<osm version="0.6" generator="Overpass API 0.7.62.1 084b4234">')
print('<meta osm_base="2026-03-01T10:00:00Z"/>')
for i in range(count):
    lat = 44.0 + (i // side) * 0.01
    lon = 8.0 + (i % side) * 0.014
    print(f'  <node id="{i + 1}" version="1" lat="{lat:.7f}" lon="{lon:.7f}">')
    print('    <tag k="highway" v="speed_camera"/>')
    print('    <tag k="enforcement" v="average_speed"/>')
    print(f'    <tag k="direction" v="{(i * 37) % 360}"/>')
    print('  </node>')
print('</osm>')
