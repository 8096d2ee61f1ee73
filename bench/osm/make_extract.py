#!/usr/bin/env python3
"""Writes a synthetic OpenStreetMap extract (.osm XML) to standard output, for timing
sectavel-gantries import: ROADS dual-carriageway motorways side by side, each carriageway one-way
and split into ways of 3 stretches, with a chain of two average-speed sections on each carriageway,
plus tagged milestone nodes and a route relation over each carriageway's ways. Deterministic.

    make_extract.py [ROADS]        default 1000 roads: 302 000 nodes, 100 000 ways, 4000 sections
"""
import sys

WAYS_PER_CARRIAGEWAY = 50
STRETCHES_PER_WAY = 3
STEP = 0.003  # degrees of latitude between nodes, about 330 m


def main():
    roads = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    out = sys.stdout
    w = out.write
    w('<?xml version="1.0" encoding="UTF-8"?>\n<osm version="0.6" generator="sectavel bench">\n')
    nodes_per_carriageway = WAYS_PER_CARRIAGEWAY * STRETCHES_PER_WAY + 1
    node_id = way_id = relation_id = 0
    carriageways = []  # (node ids in the direction of travel, way ids)
    # Nodes: each road runs north from 40 N; its two carriageways are 30 m apart.
    for road in range(roads):
        lon = 6.0 + (road % 100) * 0.1
        lat0 = 40.0 + (road // 100) * 0.6
        for side, offset in ((0, 0.0), (1, 0.0004)):
            ids = []
            for k in range(nodes_per_carriageway):
                node_id += 1
                ids.append(node_id)
                lat = lat0 + k * STEP
                if k % 25 == 0:
                    w('  <node id="%d" version="3" timestamp="2024-05-01T10:00:00Z" lat="%.7f" lon="%.7f">\n'
                      '    <tag k="highway" v="milestone"/>\n    <tag k="distance" v="%d"/>\n  </node>\n'
                      % (node_id, lat, lon + offset, k // 3))
                else:
                    w('  <node id="%d" version="3" timestamp="2024-05-01T10:00:00Z" lat="%.7f" lon="%.7f"/>\n'
                      % (node_id, lat, lon + offset))
            if side == 1:
                ids.reverse()  # southbound
            carriageways.append((ids, []))
    # Ways: the carriageways, cut into ways that share their end nodes.
    for ids, ways in carriageways:
        for part in range(WAYS_PER_CARRIAGEWAY):
            way_id += 1
            ways.append(way_id)
            refs = ids[part * STRETCHES_PER_WAY: part * STRETCHES_PER_WAY + STRETCHES_PER_WAY + 1]
            w('  <way id="%d" version="2" timestamp="2024-05-01T10:00:00Z">\n' % way_id)
            for ref in refs:
                w('    <nd ref="%d"/>\n' % ref)
            w('    <tag k="highway" v="motorway"/>\n    <tag k="oneway" v="yes"/>\n'
              '    <tag k="lanes" v="3"/>\n    <tag k="maxspeed" v="130"/>\n  </way>\n')
    # Sections: on each carriageway, from 1/6 to 1/2 and from 1/2 to 5/6 of its length.
    sections = 0
    for ids, ways in carriageways:
        n = len(ids)
        a, b, c = ids[n // 6], ids[n // 2], ids[5 * n // 6]
        for start, end in ((a, b), (b, c)):
            relation_id += 1
            sections += 1
            w('  <relation id="%d" version="1">\n'
              '    <member type="node" ref="%d" role="from"/>\n    <member type="node" ref="%d" role="to"/>\n'
              '    <tag k="type" v="enforcement"/>\n    <tag k="enforcement" v="average_speed"/>\n'
              '    <tag k="maxspeed" v="130"/>\n  </relation>\n' % (relation_id, start, end))
        relation_id += 1
        w('  <relation id="%d" version="1">\n' % relation_id)
        for ref in ways:
            w('    <member type="way" ref="%d" role=""/>\n' % ref)
        w('    <tag k="type" v="route"/>\n    <tag k="route" v="road"/>\n  </relation>\n')
    w('</osm>\n')
    sys.stderr.write("%d nodes, %d ways, %d relations (%d average-speed sections)\n"
                     % (node_id, way_id, relation_id, sections))


if __name__ == "__main__":
    main()
