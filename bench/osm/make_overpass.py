#!/usr/bin/env python3
"""Writes what an Overpass server answers to sectavel-gantries update for a country with SECTIONS
average-speed sections (default 200), to standard output: the <note> and <meta osm_base> of an
Overpass answer, then for each section its relation (type=enforcement, enforcement=average_speed,
a maxspeed), its from node (the warning sign 1 km before the start camera), its two device nodes
(the cameras, 6 to 10 km apart), its to node (200 m past the end camera) and its one-way section
way, with a node every 300 m or so. The sections are spread over a 8 x 8 degree box, each running
north or south, north-east or south-west. Deterministic.

    make_overpass.py [SECTIONS]
"""
import math
import sys

STEP_M = 300.0          # metres between the section way's nodes
SIGN_BEFORE_M = 1000.0  # the from node before the start camera
TO_AFTER_M = 200.0      # the to node past the end camera
EARTH_M = 6371008.8
LIMITS = ("130", "110", "90", "120", "100")


def ahead(lat, lon, bearing_deg, metres):
    """The point metres away along the bearing (a sphere: close enough for a test road)."""
    d = metres / EARTH_M
    b = math.radians(bearing_deg)
    la, lo = math.radians(lat), math.radians(lon)
    la2 = math.asin(math.sin(la) * math.cos(d) + math.cos(la) * math.sin(d) * math.cos(b))
    lo2 = lo + math.atan2(math.sin(b) * math.sin(d) * math.cos(la), math.cos(d) - math.sin(la) * math.sin(la2))
    return math.degrees(la2), math.degrees(lo2)


def main():
    sections = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    w = sys.stdout.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="Overpass API 0.7.62.1 084b4234">\n'
      '<note>The data included in this document is from www.openstreetmap.org. '
      'The data is made available under ODbL.</note>\n<meta osm_base="2026-03-01T10:00:00Z"/>\n')
    node_id = 1_000_000_000
    nodes, ways, relations = 0, [], []
    columns = max(1, math.ceil(math.sqrt(sections)))
    for s in range(sections):
        lat0 = 38.0 + (s // columns) * 8.0 / columns
        lon0 = 8.0 + (s % columns) * 8.0 / columns
        bearing = (0.0, 180.0, 45.0, 225.0)[s % 4]
        between = 6000.0 + (s % 5) * 1000.0  # camera to camera
        length = SIGN_BEFORE_M + between + TO_AFTER_M
        count = int(length // STEP_M) + 1
        along = [k * STEP_M for k in range(count)]
        # The way's nodes, the warning sign first, a node at each camera and at the to node.
        marks = {SIGN_BEFORE_M: "start", SIGN_BEFORE_M + between: "end", length: "to"}
        along = sorted(set(along) | set(marks))
        refs = []
        ids = {}
        for k, metres in enumerate(along):
            node_id += 1
            nodes += 1
            lat, lon = ahead(lat0, lon0, bearing, metres)
            refs.append(node_id)
            if k == 0:
                ids["from"] = node_id
                w('  <node id="%d" version="2" lat="%.7f" lon="%.7f">\n'
                  '    <tag k="traffic_sign" v="IT:warning"/>\n  </node>\n' % (node_id, lat, lon))
            elif marks.get(metres) in ("start", "end"):
                ids[marks[metres]] = node_id
                w('  <node id="%d" version="1" lat="%.7f" lon="%.7f">\n'
                  '    <tag k="highway" v="speed_camera"/>\n  </node>\n' % (node_id, lat, lon))
            else:
                if marks.get(metres) == "to":
                    ids["to"] = node_id
                w('  <node id="%d" version="1" lat="%.7f" lon="%.7f"/>\n' % (node_id, lat, lon))
        ways.append(refs)
        relations.append(ids)
    for i, refs in enumerate(ways):
        w('  <way id="%d" version="3">\n' % (500_000_000 + i))
        for ref in refs:
            w('    <nd ref="%d"/>\n' % ref)
        w('    <tag k="highway" v="motorway"/>\n    <tag k="oneway" v="yes"/>\n  </way>\n')
    for i, ids in enumerate(relations):
        w('  <relation id="%d" version="1">\n' % (4_000_000 + i))
        w('    <member type="node" ref="%d" role="from"/>\n' % ids["from"])
        w('    <member type="node" ref="%d" role="device"/>\n' % ids["start"])
        w('    <member type="node" ref="%d" role="device"/>\n' % ids["end"])
        w('    <member type="node" ref="%d" role="to"/>\n' % ids["to"])
        w('    <member type="way" ref="%d" role="section"/>\n' % (500_000_000 + i))
        w('    <tag k="type" v="enforcement"/>\n    <tag k="enforcement" v="average_speed"/>\n')
        w('    <tag k="maxspeed" v="%s"/>\n  </relation>\n' % LIMITS[i % len(LIMITS)])
    w('</osm>\n')
    sys.stderr.write("%d relations, %d nodes, %d ways\n" % (sections, nodes, len(ways)))


if __name__ == "__main__":
    main()
