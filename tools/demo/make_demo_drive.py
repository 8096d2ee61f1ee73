#!/usr/bin/env python3
"""Builds the demo drive for the headless replay (sectavel-cli replay).

A car leaves a motorway junction, joins a carriageway, passes a demo start gantry, drives a
monitored stretch of about 7.5 km partly well above the 130 km/h limit, slows down until the
average is back under the limit, passes the demo end gantry and drives on for half a minute.

Writes two files (by default into resources/demo/ of the source tree):
  demo-drive.replay  the replay input: a 1 Hz receiver ($GPGGA, $GPGSA, $GPRMC each second)
                     and the user's commands START, STOP, SHOWLOGS, EXIT
  settings.ini       the program folder's settings: limit 130 km/h, English, automatic search,
                     log recording and alarm on, and the two demo gantries under [positions]

  make_demo_drive.py [--out-dir DIR] [--seed N]   generate (deterministic for a given seed)
  make_demo_drive.py --check [--out-dir DIR]      check the files as they stand: speeds between
                     consecutive fixes, the gantries and how the drive passes them, and what the
                     monitor will make of the drive (events, the expected section average)

Python 3, standard library only. All positions are demo data: the carriageway is made up and
follows no surveyed road, and the two gantries are not real ones.
"""

import argparse
import bisect
import configparser
import datetime
import math
import os
import random
import sys

# ---------------------------------------------------------------------------------------------
# The drive
# ---------------------------------------------------------------------------------------------

# Local plane origin: the junction where the drive begins, in the Po plain east of Cremona.
ORIGIN_LAT = 45.142600
ORIGIN_LON = 10.091800

# The carriageway as waypoints in degrees (latitude, longitude), each interior waypoint with the
# radius in metres of the bend that rounds it. The first leg is the junction's slip road.
WAYPOINTS = [
    # (latitude,  longitude,  bend radius at this waypoint)
    (45.142600, 10.091800, None),  # slip road, standing at the end of the junction
    (45.144670, 10.095233, 450.0),  # slip road joins the carriageway
    (45.151065, 10.123049, 4000.0),
    (45.155569, 10.163246, 5000.0),
    (45.161642, 10.200432, 5000.0),
    (45.169082, 10.237128, None),
]

SECTION_LENGTH_M = 7500.0  # start gantry to end gantry, along the carriageway
START_GANTRY_NOMINAL_M = 1400.0  # where the start gantry should roughly stand, from the junction
GANTRY_SIDE_OFFSET_M = 4.0  # gantry point left of the car's lane (towards the carriageway middle)
DETECTION_LEAD_M = 183.0  # the car's fix this far before the start gantry is the one that finds it
PASSAGE_RADIUS_M = 200.0

# The speed plan. Distances are metres along the route; "A" is the start gantry, "B" the end one.
#   ("stand", t)            stand still until t seconds
#   ("speed", kmh, a)       change speed to kmh with acceleration (or braking) a m/s^2
#   ("until", where)        hold the speed until the car is at `where`
#   ("for", seconds)        hold the speed for that long
SPEED_PLAN = [
    ("stand", 14.0),
    ("speed", 100.0, 1.8),  # out of the junction along the slip road
    ("speed", 124.0, 0.9),  # merging, up to cruising speed
    ("until", ("A", 900.0)),  # through the start gantry at 124 km/h
    ("speed", 158.0, 0.7),  # then well above the limit ...
    ("until", ("A", 4030.0)),  # ... for some 2.6 km
    ("speed", 105.0, 0.8),  # slowing down to the advised speed
    ("until", ("B", 120.0)),  # through the end gantry
    ("speed", 126.0, 0.6),  # and back to a normal pace
    ("for", 600.0),
]

NO_FIX_EPOCHS = 7  # the receiver is still acquiring during its first seconds
AFTER_END_S = 30.0  # driving on past the end gantry before STOP
BLOCK_PHASE_MS = 500  # blocks arrive half-way between two monitor ticks
COMMAND_PHASE_MS = 250  # commands fall between ticks and blocks
UTC_START = datetime.datetime(2024, 6, 15, 6, 40, 0, tzinfo=datetime.timezone.utc)
SATELLITES = [2, 5, 6, 12, 13, 15, 19, 24, 25, 29]
ALTITUDE_M = 44.8
GEOID_SEPARATION_M = 47.1
DEFAULT_SEED = 20240615

KNOT_KMH = 1.852

# ---------------------------------------------------------------------------------------------
# Geodesy: WGS84. Forward: a local plane with true scale along meridians and parallels (good to
# well under 0.1 % over the few kilometres of the drive). Inverse: Vincenty's method, the same
# one the monitor uses, so the check measures the fixes the way the program will.
# ---------------------------------------------------------------------------------------------

WGS84_A_M = 6378137.0
WGS84_F = 1.0 / 298.257223563
WGS84_E2 = WGS84_F * (2.0 - WGS84_F)


def meridian_radius(lat_deg):
    s = math.sin(math.radians(lat_deg))
    return WGS84_A_M * (1.0 - WGS84_E2) / (1.0 - WGS84_E2 * s * s) ** 1.5


def normal_radius(lat_deg):
    s = math.sin(math.radians(lat_deg))
    return WGS84_A_M / math.sqrt(1.0 - WGS84_E2 * s * s)


def plane_to_geo(x, y):
    """Local east/north metres from the origin to (latitude, longitude) in degrees."""
    lat = ORIGIN_LAT
    for _ in range(3):  # meridian arc with the radius at the middle latitude
        lat = ORIGIN_LAT + math.degrees(y / meridian_radius(0.5 * (ORIGIN_LAT + lat)))
    lon = ORIGIN_LON + math.degrees(x / (normal_radius(lat) * math.cos(math.radians(lat))))
    return lat, lon


def geo_to_plane(lat, lon):
    y = math.radians(lat - ORIGIN_LAT) * meridian_radius(0.5 * (ORIGIN_LAT + lat))
    x = math.radians(lon - ORIGIN_LON) * normal_radius(lat) * math.cos(math.radians(lat))
    return x, y


def vincenty_inverse(lat1, lon1, lat2, lon2):
    """Geodesic on WGS84: (distance km, forward azimuth, back azimuth), or -1s on failure."""
    a, f = 6378.137, 0.0033528106647474805
    r = 1.0 - f
    if lat1 == lat2 and lon1 == lon2:
        return 0.0, 0.0, 0.0
    p1, l1, p2, l2 = (math.radians(v) for v in (lat1, lon1, lat2, lon2))
    t1, t2 = r * math.tan(p1), r * math.tan(p2)
    c1 = 1.0 / math.sqrt(t1 * t1 + 1.0)
    s1 = c1 * t1
    c2 = 1.0 / math.sqrt(t2 * t2 + 1.0)
    s = c1 * c2
    b = s * t2
    fb = b * t1
    x = l2 - l1
    d = x + 1.0
    n = 1
    sx = cx = u = v = sy = cy = y = c2a = cz = e = 0.0
    while abs(d - x) > 0.5e-13 and n < 100:
        n += 1
        sx, cx = math.sin(x), math.cos(x)
        u = c2 * sx
        v = b - s1 * c2 * cx
        sy = math.sqrt(u * u + v * v)
        cy = s * cx + fb
        y = math.atan2(sy, cy)
        sa = s * sx / sy
        c2a = 1.0 - sa * sa
        cz = 2.0 * fb
        if c2a > 0.0:
            cz = cy - cz / c2a
        e = 2.0 * cz * cz - 1.0
        c = ((4.0 - 3.0 * c2a) * f + 4.0) * c2a * f / 16.0
        d = x
        x = ((e * cy * c + cz) * sy * c + y) * sa
        x = (1.0 - c) * x * f + l2 - l1
    if n == 100:
        return -1.0, -1.0, -1.0
    two_pi = 2.0 * math.pi
    faz = math.atan2(u, v)
    baz = math.atan2(c1 * sx, b * cx - s1 * c2) + math.pi
    faz = math.degrees(faz - two_pi * math.floor(faz / two_pi))
    baz = math.degrees(baz - two_pi * math.floor(baz / two_pi))
    x = math.sqrt((1.0 / (r * r) - 1.0) * c2a + 1.0) + 1.0
    x = (x - 2.0) / x
    c = (x * x / 4.0 + 1.0) / (1.0 - x)
    d = (0.375 * x * x - 1.0) * x
    x = e * cy
    s = 1.0 - e - e
    dist = ((((4.0 * sy * sy - 3.0) * s * cz * d / 6.0 - x) * d / 4.0 + cz) * sy * d + y) * c * a * r
    return dist, faz, baz


def distanza(lon1, lat1, lon2, lat2):
    dist, _, _ = vincenty_inverse(lat1, lon1, lat2, lon2)
    return dist if dist > 0.0 else 0.0


def same_heading(heading, reference):
    lo, hi = reference - 75.0, reference + 75.0
    h = 0.0 if heading == 360.0 else heading
    if hi > 360.0 and 0.0 <= h < 90.0:
        h += 360.0
    elif lo < 0.0 and 270.0 <= h < 360.0:
        h -= 360.0
    return lo < h < hi


def distanzadritta(lon1, lat1, lon2, lat2, course):
    dist, _, baz = vincenty_inverse(lat1, lon1, lat2, lon2)
    return dist if dist > 0.0 and same_heading(course, baz) else 2.1


def angle_diff(a, b):
    return (a - b + 180.0) % 360.0 - 180.0


# ---------------------------------------------------------------------------------------------
# The route: straight legs between the waypoints, each bend rounded by a circular arc
# ---------------------------------------------------------------------------------------------


class Route:
    def __init__(self, waypoints):
        pts = [geo_to_plane(lat, lon) for lat, lon, _ in waypoints]
        bearings = [math.degrees(math.atan2(q[0] - p[0], q[1] - p[1])) % 360.0 for p, q in zip(pts, pts[1:])]
        self.pieces = []  # ("line", x0, y0, heading, length) / ("arc", x0, y0, heading0, length, radius, sign)
        cur = pts[0]
        for i in range(1, len(pts) - 1):
            radius = waypoints[i][2]
            turn = angle_diff(bearings[i], bearings[i - 1])
            sign = 1.0 if turn > 0 else -1.0  # + turns right (clockwise)
            tangent = radius * math.tan(math.radians(abs(turn)) / 2.0)
            h_in = bearings[i - 1]
            t1 = (pts[i][0] - tangent * math.sin(math.radians(h_in)), pts[i][1] - tangent * math.cos(math.radians(h_in)))
            line_len = math.hypot(t1[0] - cur[0], t1[1] - cur[1])
            leg_len = math.hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1])
            if tangent > 0.45 * leg_len:
                raise ValueError(f"bend at waypoint {i} too wide for its legs")
            self.pieces.append(("line", cur[0], cur[1], h_in, line_len))
            arc_len = radius * math.radians(abs(turn))
            self.pieces.append(("arc", t1[0], t1[1], h_in, arc_len, radius, sign))
            h_out = bearings[i]
            cur = (pts[i][0] + tangent * math.sin(math.radians(h_out)), pts[i][1] + tangent * math.cos(math.radians(h_out)))
        last = pts[-1]
        self.pieces.append(("line", cur[0], cur[1], bearings[-1], math.hypot(last[0] - cur[0], last[1] - cur[1])))
        self.starts = []
        total = 0.0
        for piece in self.pieces:
            self.starts.append(total)
            total += piece[4]
        self.length = total

    def at(self, s):
        """Plane position (x, y) and heading in degrees at s metres along the route."""
        s = min(max(s, 0.0), self.length)
        i = max(0, bisect.bisect_right(self.starts, s) - 1)
        piece = self.pieces[i]
        u = s - self.starts[i]
        if piece[0] == "line":
            _, x0, y0, h, _ = piece
            hr = math.radians(h)
            return x0 + u * math.sin(hr), y0 + u * math.cos(hr), h
        _, x0, y0, h0, _, radius, sign = piece
        h0r = math.radians(h0)
        hr = h0r + sign * u / radius
        x = x0 + sign * radius * (math.cos(h0r) - math.cos(hr))
        y = y0 + sign * radius * (math.sin(hr) - math.sin(h0r))
        return x, y, math.degrees(hr) % 360.0


# ---------------------------------------------------------------------------------------------
# The motion: constant-acceleration phases from the speed plan
# ---------------------------------------------------------------------------------------------


class Motion:
    def __init__(self, plan, marks):
        self.phases = []  # (t0, s0, v0, a, duration)
        t, s, v = 0.0, 0.0, 0.0
        for step in plan:
            kind = step[0]
            if kind == "stand":
                self.phases.append((t, s, 0.0, 0.0, step[1] - t))
                t = step[1]
            elif kind == "speed":
                target = step[1] / 3.6
                acc = step[2] if target >= v else -step[2]
                duration = (target - v) / acc
                self.phases.append((t, s, v, acc, duration))
                s += v * duration + 0.5 * acc * duration * duration
                t += duration
                v = target
            elif kind == "until":
                mark, offset = step[1]
                where = marks[mark] + offset
                if where < s:
                    raise ValueError(f"speed plan goes backwards at {step}")
                duration = (where - s) / v
                self.phases.append((t, s, v, 0.0, duration))
                t += duration
                s = where
            elif kind == "for":
                self.phases.append((t, s, v, 0.0, step[1]))
                t += step[1]
                s += v * step[1]
        self.end_time = t

    def at(self, t):
        """Distance along the route (m) and speed (m/s) at t seconds."""
        for t0, s0, v0, acc, duration in self.phases:
            if t <= t0 + duration:
                dt = max(0.0, t - t0)
                return s0 + v0 * dt + 0.5 * acc * dt * dt, v0 + acc * dt
        t0, s0, v0, acc, duration = self.phases[-1]
        v_end = v0 + acc * duration
        s_end = s0 + v0 * duration + 0.5 * acc * duration * duration
        return s_end + v_end * (t - t0 - duration), v_end

    def time_at(self, where):
        """When the car reaches `where` metres along the route (bisection on the monotone s(t))."""
        lo, hi = 0.0, self.end_time
        for _ in range(80):
            mid = 0.5 * (lo + hi)
            if self.at(mid)[0] < where:
                lo = mid
            else:
                hi = mid
        return hi


# ---------------------------------------------------------------------------------------------
# The receiver: noise processes drawn once per epoch from the seed, whatever the plan
# ---------------------------------------------------------------------------------------------


class Gauss:
    """Box-Muller on random.random(), so the sequence depends only on the seed."""

    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.spare = None

    def __call__(self):
        if self.spare is not None:
            value, self.spare = self.spare, None
            return value
        u1 = max(self.rng.random(), 1e-300)
        u2 = self.rng.random()
        radius = math.sqrt(-2.0 * math.log(u1))
        self.spare = radius * math.sin(2.0 * math.pi * u2)
        return radius * math.cos(2.0 * math.pi * u2)


def receiver_noise(seed, epochs):
    """Per epoch: east and north position error (m), speed error (m/s), course error (deg), HDOP.

    The position error is a first-order Gauss-Markov process (sigma 1.2 m, 30 s correlation),
    as a receiver's error drifts rather than jumps; HDOP wanders between 0.8 and 1.6 and starts
    a little high after the first fix.
    """
    gauss = Gauss(seed)
    sigma, tau = 1.2, 30.0
    keep = math.exp(-1.0 / tau)
    kick = sigma * math.sqrt(1.0 - keep * keep)
    east, north = sigma * gauss(), sigma * gauss()
    hdop_wander = 0.0
    rows = []
    for k in range(epochs):
        east = keep * east + kick * gauss()
        north = keep * north + kick * gauss()
        hdop_wander = math.exp(-1.0 / 60.0) * hdop_wander + 0.15 * math.sqrt(1.0 - math.exp(-2.0 / 60.0)) * gauss()
        since_fix = max(0, k - NO_FIX_EPOCHS)
        hdop = 1.05 + 0.5 * math.exp(-since_fix / 12.0) + hdop_wander
        rows.append((east, north, 0.04 * gauss(), 0.2 * gauss(), min(1.6, max(0.8, hdop)), 0.3 * gauss()))
    return rows


# ---------------------------------------------------------------------------------------------
# NMEA sentences
# ---------------------------------------------------------------------------------------------


def with_checksum(body):
    total = 0
    for ch in body.encode("ascii"):
        total ^= ch
    return f"${body}*{total:02X}"


def nmea_coordinate(value, degree_digits):
    units = round(abs(value) * 60.0 * 100000.0)  # 1e-5 minute units
    degrees, rest = divmod(units, 60 * 100000)
    minutes, fraction = divmod(rest, 100000)
    return f"{degrees:0{degree_digits}d}{minutes:02d}.{fraction:05d}"


def utc_fields(epoch):
    when = UTC_START + datetime.timedelta(seconds=epoch)
    return when.strftime("%H%M%S") + ".00", when.strftime("%d%m%y")


def burst(epoch, fix):
    """One second of receiver output: $GPGGA, $GPGSA, $GPRMC."""
    hms, dmy = utc_fields(epoch)
    if fix is None:
        return [
            with_checksum(f"GPGGA,{hms},,,,,0,00,99.99,,,,,,"),
            with_checksum("GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99"),
            with_checksum(f"GPRMC,{hms},V,,,,,,,{dmy},,,N"),
        ]
    lat, lon, knots, course, hdop = fix
    lat_t = nmea_coordinate(lat, 2) + ("," + ("N" if lat >= 0 else "S"))
    lon_t = nmea_coordinate(lon, 3) + ("," + ("E" if lon >= 0 else "W"))
    used = 10 if hdop < 0.95 else 9 if hdop < 1.15 else 8 if hdop < 1.35 else 7
    sats = [f"{prn:02d}" for prn in SATELLITES[:used]] + [""] * (12 - used)
    pdop = 1.62 * hdop + 0.1
    vdop = math.sqrt(pdop * pdop - hdop * hdop)
    return [
        with_checksum(f"GPGGA,{hms},{lat_t},{lon_t},1,{used:02d},{hdop:.2f},{ALTITUDE_M:.1f},M,{GEOID_SEPARATION_M:.1f},M,,"),
        with_checksum("GPGSA,A,3," + ",".join(sats) + f",{pdop:.2f},{hdop:.2f},{vdop:.2f}"),
        with_checksum(f"GPRMC,{hms},A,{lat_t},{lon_t},{knots:05.1f},{course:05.1f},{dmy},,,A"),
    ]


# ---------------------------------------------------------------------------------------------
# Building the drive
# ---------------------------------------------------------------------------------------------


class Drive:
    def __init__(self, seed, start_gantry_m):
        self.route = Route(WAYPOINTS)
        self.start_m = start_gantry_m
        self.end_m = start_gantry_m + SECTION_LENGTH_M
        self.motion = Motion(SPEED_PLAN, {"A": self.start_m, "B": self.end_m})
        self.end_pass_s = self.motion.time_at(self.end_m)
        last_block_s = self.end_pass_s + AFTER_END_S
        self.epochs = int((last_block_s * 1000.0 - BLOCK_PHASE_MS) // 1000) + 1
        if self.motion.at(self.epochs)[0] > self.route.length:
            raise ValueError("the route is too short for the drive")
        noise = receiver_noise(seed, self.epochs)
        self.fixes = []  # per epoch: None, or (lat, lon, knots, course, hdop)
        self.truth = []  # per epoch: (t s, s m, v m/s)
        stand_course = None
        for k in range(self.epochs):
            t = self.block_ms(k) / 1000.0
            s, v = self.motion.at(t)
            self.truth.append((t, s, v))
            if k < NO_FIX_EPOCHS:
                self.fixes.append(None)
                continue
            x, y, heading = self.route.at(s)
            east, north, dv, dcourse, hdop, _ = noise[k]
            lat, lon = plane_to_geo(x + east, y + north)
            if v < 0.5:
                # Standing: a receiver in static hold reports a few hundredths of a knot and the
                # course it last had.
                if stand_course is None:
                    stand_course = heading
                knots = abs(dv) / 2.0 / (KNOT_KMH / 3.6)
                course = stand_course
            else:
                knots = max(0.0, v + dv) * 3.6 / KNOT_KMH
                course = (heading + dcourse) % 360.0
            self.fixes.append((lat, lon, knots, course, hdop))
        self.stop_ms = (self.block_ms(self.epochs - 1) // 1000 + 1) * 1000 + COMMAND_PHASE_MS

    @staticmethod
    def block_ms(epoch):
        return BLOCK_PHASE_MS + 1000 * epoch

    def gantry(self, where):
        x, y, heading = self.route.at(where)
        hr = math.radians(heading)
        gx = x - GANTRY_SIDE_OFFSET_M * math.cos(hr)  # to the left of the direction of travel
        gy = y + GANTRY_SIDE_OFFSET_M * math.sin(hr)
        lat, lon = plane_to_geo(gx, gy)
        return lon, lat, int(math.floor(heading + 0.5)) % 360

    def replay_text(self, seed):
        lines = [
            "# Sectavel demo drive for the headless replay (sectavel-cli replay).",
            "#",
            "# Generated by tools/demo/make_demo_drive.py (seed %d); do not edit by hand, regenerate." % seed,
            "# DEMO DATA: the positions follow a made-up carriageway in the Po plain east of Cremona, not",
            "# a surveyed road, and the two gantries it passes (settings.ini beside this file, section",
            "# [positions]) are demo gantries, not real ones.",
            "#",
            "# The car stands at a motorway junction while the receiver acquires, leaves along the slip",
            "# road, joins the carriageway at 124 km/h, passes the demo start gantry, speeds up to",
            "# 158 km/h for about 2.6 km (the average rises above the 130 km/h limit: red light and",
            "# alarm), slows to about 105 km/h as advised until the average is back under the limit,",
            "# passes the demo end gantry %.1f km after the start gantry and drives on for half a" % (SECTION_LENGTH_M / 1000.0),
            "# minute. Then STOP, SHOWLOGS and EXIT.",
            "#",
            "# @T: a receiver block handed over T ms after the run began (one burst per second,",
            "#     half-way between two monitor ticks); !T: a user command at T ms.",
            "# Use with the settings.ini beside this file, copied to a folder of its own first: the",
            "# program writes the journey log and its settings back into that file.",
            "!0 START",
        ]
        for k, fix in enumerate(self.fixes):
            lines.append(f"@{self.block_ms(k)}")
            lines.extend(burst(k, fix))
        lines.append(f"!{self.stop_ms} STOP")
        lines.append(f"!{self.stop_ms + 3000} SHOWLOGS")
        lines.append(f"!{self.stop_ms + 6000} EXIT")
        return "\n".join(lines) + "\n"

    def settings_text(self):
        start = self.gantry(self.start_m)
        end = self.gantry(self.end_m)
        return "\n".join(
            [
                "; Settings of the Sectavel demo drive (demo-drive.replay beside this file).",
                "; Generated by tools/demo/make_demo_drive.py; copy this folder before a replay, as",
                "; the program writes its journey log and settings back into this file.",
                "[settaggi]",
                "velmax=130",
                "comport=7",
                "log=1",
                "alarm=1",
                "comportopt=0",
                "Mph=0",
                "english=1",
                "autos=1",
                "",
                "[positions]",
                "; DEMO DATA, NOT REAL GANTRIES: a start gantry (kind 1) and an end gantry (kind 0)",
                "; %.1f km apart on a made-up carriageway in the Po plain east of Cremona, heading" % (SECTION_LENGTH_M / 1000.0),
                "; east-north-east, for the demo drive only. Rows: longitude;latitude;heading;kind.",
                "demo-start=%.6f;%.6f;%d;1" % start,
                "demo-end=%.6f;%.6f;%d;0" % end,
                "",
            ]
        )


# ---------------------------------------------------------------------------------------------
# Reading the files back
# ---------------------------------------------------------------------------------------------


def parse_replay(text):
    """Items in order: ("block", t, text) and ("command", t, name, argument)."""
    items = []
    current = None
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if line.startswith("@"):
            current = ["block", int(line[1:]), []]
            items.append(current)
        elif line.startswith("!"):
            stamp, _, rest = line[1:].partition(" ")
            name, _, argument = rest.partition(" ")
            items.append(["command", int(stamp), name, argument])
            current = None
        elif current is not None:
            current[2].append(line)
    return [(i[0], i[1], "\r\n".join(i[2]) + "\r\n") if i[0] == "block" else tuple(i) for i in items]


def calc_checksum(body):
    total = 0
    for ch in body:
        if ch != "$":
            total ^= ord(ch)
    return f"{total:02X}"


def cut_sentence(block, tag):
    at = block.find(tag)
    text = block[at:] if at >= 0 else block
    star = text.find("*")
    return text[: star + 3] if star >= 0 else text[:2]


def checksum_ok(sentence):
    star = sentence.find("*")
    body = sentence[:star] if star >= 0 else ""
    given = sentence[star + 1 : star + 3] if star >= 0 else sentence[:2]
    return calc_checksum(body) == given


def signal_from_hdop(h):
    if not h > 0.0:
        return 0
    for bound, figure in ((2.0, 50), (4.0, 40), (7.0, 30), (9.0, 20), (21.0, 10)):
        if h < bound:
            return figure
    return 0


def nmea_degrees(text):
    point = text.find(".")
    if point < 3:
        raise ValueError(text)
    return float(text[: point - 2]) + float(text[point - 2 :]) / 60.0


def parse_block(block):
    """The monitor's reading of a block: dict with lat, lon, kmh, course, signal, utc."""
    fix = {"lat": 0.0, "lon": 0.0, "kmh": 0.0, "course": 0.0, "signal": 0, "utc": None}
    if "$GPGSA" in block:
        gsa = cut_sentence(block, "$GPGSA")
        if checksum_ok(gsa):
            fields = gsa.split(",")
            try:
                if len(fields) > 16 and fields[16]:
                    fix["signal"] = signal_from_hdop(float(fields[16]))
            except ValueError:
                pass
    rmc = cut_sentence(block, "$GPRMC")
    if checksum_ok(rmc):
        f = rmc.split(",") + [""] * 12
        if f[0] == "$GPRMC" and f[2] == "A" and all(f[3:7]):
            try:
                lat = nmea_degrees(f[3])
                fix["lat"] = lat if f[4] == "N" else -lat
                lon = nmea_degrees(f[5])
                fix["lon"] = lon if f[6] == "E" else -lon
                fix["utc"] = f[1]
                if f[8]:
                    fix["course"] = float(f[8])
                if f[7]:
                    fix["kmh"] = float(f[7]) * KNOT_KMH
            except ValueError:
                pass
    return fix


def read_rows(settings_path, builtin_path):
    """Gantry rows as the program lists them: the [positions] entries, then the built-in table."""
    parser = configparser.ConfigParser(interpolation=None, comment_prefixes=(";", "#"), strict=False)
    parser.optionxform = str
    parser.read(settings_path, encoding="utf-8")
    rows = []
    if parser.has_section("positions"):
        for key, value in parser.items("positions"):
            rows.append((key, value))
    if builtin_path and os.path.exists(builtin_path):
        with open(builtin_path, encoding="utf-8") as table:
            for number, line in enumerate(table, 1):
                line = line.strip()
                if line and not line.startswith("#"):
                    rows.append((f"built-in line {number}", line))
    parsed = []
    for name, row in rows:
        lon, lat, heading, kind = row.split(";")
        parsed.append((name, float(lon), float(lat), float(heading), int(kind)))
    return parser, parsed


# ---------------------------------------------------------------------------------------------
# The monitor, as the program runs it on this drive (once a second, from START)
# ---------------------------------------------------------------------------------------------


def round_half_up(x):
    return int(math.floor(x + 0.5))


class MonitorModel:
    """Enough of the monitor cycle, the indicators, the advice and the section events to tell
    what the program will show on this drive. Times are replay milliseconds."""

    def __init__(self, rows, limit, alarm_on, log_on, auto_on):
        self.rows = rows
        self.limit = limit
        self.alarm_on, self.log_on, self.auto_on = alarm_on, log_on, auto_on
        self.events = []
        self.timeline = []
        self.records = []
        self.last_matched = -1
        self.stale = 0
        self.alarm_count = 0
        self.picture = "splash"
        self.sample_count = 0
        self.accumulation_ticks = set()
        self.reset()
        self.monitoring = not auto_on

    def reset(self):
        self.fix = None
        self.tracking = False
        self.probe = (0.0, 0.0)
        self.anchor = (0.0, 0.0)
        self.total = 0.0
        self.start_time = 0
        self.last_sample = 0
        self.no_fix = 0
        self.pending = None
        self.label1 = ""
        self.advice = ("", "")

    @staticmethod
    def unset(pos):
        return round_half_up(pos[0]) == 0 and round_half_up(pos[1]) == 0

    def log(self, now, what):
        self.events.append((now, what))

    def tick(self, now, block):
        fix = parse_block(block)
        self.fix = fix
        pos = (fix["lat"], fix["lon"])
        speed = fix["kmh"]
        if self.tracking:
            self.stale = min(self.stale + 1, 10)
        if fix["signal"] < 30 or self.unset(pos):
            self.no_fix = min(self.no_fix + 1, 5)
            if self.no_fix > 4:
                self.no_fix = 4
                self.stale = 10
            return
        self.no_fix = 0
        if not self.tracking:
            if self.unset(self.probe):
                self.probe, self.last_sample = pos, now
                self.log(now, "first usable fix: probe")
                return
            if 2.0 < abs(speed) < 370.0 and pos != self.probe:
                d = distanza(pos[1], pos[0], self.probe[1], self.probe[0])
                t = (now - self.last_sample) / 1000.0
                v = round_half_up(d / t * 3600.0) if t > 0 and d > 0.001 else 0
                if abs(v - speed) < 40.0 and fix["signal"] >= 40:
                    self.tracking, self.total, self.stale, self.label1 = True, 0.0, 0, "0"
                    self.log(now, f"validated (segment {v} km/h, fix {speed:.1f} km/h)")
                else:
                    self.probe, self.last_sample = pos, now
        self.update_led(now)
        if self.tracking and pos != self.anchor:
            if self.unset(self.anchor):
                self.anchor, self.start_time = pos, now
                self.last_sample = now
                self.pending = (now, pos)
                self.log(now, "first anchor: averaging begins")
                return
            d = distanza(pos[1], pos[0], self.anchor[1], self.anchor[0])
            t = (now - self.last_sample) / 1000.0
            self.sample_count += 1
            if t <= 0 or d <= 0.001:
                return
            if abs(round_half_up(d / t * 3600.0)) >= 370:
                self.log(now, "sample rejected: segment speed 370 or more")
                return
            if not 2.0 < abs(speed) < 370.0:
                return
            if self.sample_count > 2:
                self.accumulate(now, d, pos)
            self.stale = 0
            if self.auto_on:
                found = self.find_passed()
                if found == 1:
                    self.enter_section(now)
                elif found == 2:
                    self.leave_section(now)

    def accumulate(self, now, d, pos):
        self.total += d
        self.anchor, self.last_sample = pos, now
        self.accumulation_ticks.add(now)
        seconds = (now - self.start_time) / 1000.0
        if seconds > 0 and self.total > 0.001:
            average = round_half_up(self.total / seconds * 3600.0)
            if abs(average) < 370:
                self.label1 = str(average)
                self.advice = self.show_advice(average)
                if self.monitoring:
                    self.timeline.append((now, average, self.total, self.advice))
            self.sample_count = 0

    def update_led(self, now):
        if not (self.monitoring and self.tracking and self.stale < 10):
            return
        average = int(self.label1) if self.label1 else 0
        if average <= 0:
            return
        if average > self.limit:
            if self.picture != "ledRosso":
                self.picture = "ledRosso"
                self.log(now, f"LED red (average {average})")
                if self.alarm_on and self.alarm_count < 2:
                    self.alarm_count += 1
                    self.log(now, "alarm sound")
        elif self.picture != "ledVerde":
            self.picture = "ledVerde"
            self.alarm_count = 0
            self.log(now, f"LED green (average {average})")

    def find_passed(self):
        for i, (_, lon, lat, heading, kind) in enumerate(self.rows):
            if i == self.last_matched:
                continue
            if abs(lon - self.fix["lon"]) >= 0.02 or abs(lat - self.fix["lat"]) >= 0.02:
                continue
            if distanza(lon, lat, self.fix["lon"], self.fix["lat"]) >= 0.2:
                continue
            if not same_heading(self.fix["course"], heading):
                continue
            self.last_matched = i
            return 2 if kind == 0 else 1
        return 0

    def next_gantry(self):
        for _, lon, lat, heading, _ in self.rows:
            if abs(lon - self.fix["lon"]) >= 0.15 or abs(lat - self.fix["lat"]) >= 0.15:
                continue
            d = distanzadritta(lon, lat, self.fix["lon"], self.fix["lat"], self.fix["course"])
            if d >= 2.1 or not same_heading(self.fix["course"], heading):
                continue
            return d
        return 2.1

    def show_advice(self, average):
        dn = self.next_gantry()
        distance_text = "> 2" if dn > 2.0 else f"{dn:.1f}"
        if average == 0 or self.total == 0:
            return distance_text, ""
        if average == self.limit:
            return distance_text, str(average)
        ahead = min(dn, 2.0)
        elapsed = round_half_up(self.total / average * 3600.0)
        allowed = (self.total + ahead) / self.limit * 3600.0
        if allowed <= elapsed:
            return distance_text, ">400"
        v = round_half_up(ahead / (allowed - elapsed) * 3600.0)
        return distance_text, ">400" if v > 400 else str(v)

    def record(self, now):
        if self.log_on and self.total > 0 and self.pending and self.label1 and self.monitoring:
            self.records.append((self.pending, now, (self.fix["lat"], self.fix["lon"]), self.label1, round_half_up(self.total)))
            self.log(now, f"journey record: average {self.label1}, {round_half_up(self.total)} km")
            self.pending = None

    def enter_section(self, now):
        self.record(now)
        self.monitoring = True
        self.label1 = "0"
        self.advice = ("", "")
        self.total = 0.0
        self.start_time = self.last_sample = now
        self.pending = (now, self.anchor)
        aligned = "on an accumulation step" if now in self.accumulation_ticks else "between accumulation steps"
        self.log(now, f"START GANTRY ({self.rows[self.last_matched][0]}), {aligned}")

    def leave_section(self, now):
        self.record(now)
        self.monitoring = False
        self.log(now, f"END GANTRY ({self.rows[self.last_matched][0]}), average shown {self.label1}")
        self.reset()
        self.picture = "radar_88_88_grey"


def run_monitor(items, rows, settings):
    def flag(key, default):
        value = settings.get("settaggi", key, fallback="")
        return value[:1] == "1" if value else default

    limit = settings.getint("settaggi", "velmax", fallback=130)
    model = MonitorModel(rows, limit, flag("alarm", False), flag("log", False), flag("autos", False))
    newest = ""
    next_tick = None
    for item in items + [("command", 10**12, "END", "")]:
        t = item[1]
        while next_tick is not None and next_tick <= t:
            model.tick(next_tick, newest)
            next_tick += 1000
        if item[0] == "block":
            if "$GPRMC" in item[2] or "$GPGSA" in item[2]:
                newest = item[2]
        elif item[2] == "START":
            next_tick = t + 1000
            model.log(t, "START")
        elif item[2] in ("STOP", "EXIT"):
            if next_tick is not None:
                model.record(t)
            next_tick = None
            model.log(t, item[2])
        elif item[2] != "END":
            model.log(t, item[2])
    return model


# ---------------------------------------------------------------------------------------------
# The check
# ---------------------------------------------------------------------------------------------


def hms_seconds(text):
    return int(text[0:2]) * 3600 + int(text[2:4]) * 60 + float(text[4:])


def check(replay_path, settings_path, builtin_path):
    with open(replay_path, encoding="ascii") as f:
        items = parse_replay(f.read())
    settings, rows = read_rows(settings_path, builtin_path)
    ok = True

    # Every sentence carries a correct upper-case checksum.
    bad = 0
    for item in items:
        if item[0] == "block":
            for line in item[2].split("\r\n"):
                if line and not checksum_ok(line):
                    bad += 1
    print(f"sentences with a wrong checksum: {bad}")
    ok &= bad == 0

    # Speeds between consecutive fixes against the receiver's speed.
    fixes = []
    for item in items:
        if item[0] == "block":
            fix = parse_block(item[2])
            if fix["utc"]:
                fixes.append((item[1], fix))
    errors, window_errors = [], []
    for (_, a), (_, b) in zip(fixes, fixes[1:]):
        dt = hms_seconds(b["utc"]) - hms_seconds(a["utc"])
        v = distanza(a["lon"], a["lat"], b["lon"], b["lat"]) / dt * 3600.0
        mean = 0.5 * (a["kmh"] + b["kmh"])
        if mean > 20.0:
            errors.append((v - mean) / mean)
    for i in range(0, len(fixes) - 10):
        # Over ten seconds the receiver's position error mostly cancels out; the speeds are
        # averaged with the trapezoid rule, which is exact for steady acceleration.
        a, b = fixes[i][1], fixes[i + 10][1]
        dt = hms_seconds(b["utc"]) - hms_seconds(a["utc"])
        path = sum(
            distanza(fixes[j][1]["lon"], fixes[j][1]["lat"], fixes[j + 1][1]["lon"], fixes[j + 1][1]["lat"])
            for j in range(i, i + 10)
        )
        mean = (sum(fixes[j][1]["kmh"] for j in range(i, i + 11)) - 0.5 * (a["kmh"] + b["kmh"])) / 10.0
        if mean > 40.0:
            window_errors.append((path / dt * 3600.0 - mean) / mean)
    errors.sort(key=abs)
    window_errors.sort(key=abs)
    print(f"fixes: {len(fixes)}; moving pairs compared: {len(errors)}")
    print(
        "speed from consecutive fixes vs receiver speed: median |diff| %.2f %%, 95th %.2f %%, max %.2f %%"
        % (100 * abs(errors[len(errors) // 2]), 100 * abs(errors[int(0.95 * len(errors))]), 100 * abs(errors[-1]))
    )
    print(
        "same over 10 s windows above 40 km/h: median |diff| %.2f %%, max %.2f %%"
        % (100 * abs(window_errors[len(window_errors) // 2]), 100 * abs(window_errors[-1]))
    )
    ok &= abs(window_errors[-1]) < 0.01
    top = max(f["kmh"] for _, f in fixes)
    print(f"highest receiver speed: {top:.1f} km/h")

    # The gantries and how the drive passes them.
    demo = [r for r in rows if not r[0].startswith("built-in")]
    builtin = [r for r in rows if r[0].startswith("built-in")]
    if len(demo) != 2:
        print("expected two gantries under [positions]")
        return False
    (na, lona, lata, ha, ka), (nb, lonb, latb, hb, kb) = demo
    gap_km = distanza(lona, lata, lonb, latb)
    print(f"gantries: {na} kind {ka} heading {ha:.0f}, {nb} kind {kb} heading {hb:.0f}")
    print(f"distance between the gantries: {gap_km:.3f} km (longitude apart {abs(lonb - lona):.4f} deg, latitude {abs(latb - lata):.4f} deg)")
    ok &= ka != 0 and kb == 0 and max(abs(lonb - lona), abs(latb - lata)) > 0.02

    passes = []
    for name, glon, glat, gheading, _ in demo:
        # Closest approach, in the local plane, between consecutive fixes.
        gx, gy = geo_to_plane(glat, glon)
        best = None
        for (ta, a), (tb, b) in zip(fixes, fixes[1:]):
            ax, ay = geo_to_plane(a["lat"], a["lon"])
            bx, by = geo_to_plane(b["lat"], b["lon"])
            dx, dy = bx - ax, by - ay
            span = dx * dx + dy * dy
            u = 0.0 if span == 0 else min(1.0, max(0.0, ((gx - ax) * dx + (gy - ay) * dy) / span))
            dist = math.hypot(ax + u * dx - gx, ay + u * dy - gy)
            if best is None or dist < best[0]:
                best = (dist, ta + u * (tb - ta), a["course"], b["course"])
        dist, when, ca, cb = best
        off = max(abs(angle_diff(ca, gheading)), abs(angle_diff(cb, gheading)))
        print(f"{name}: passed at {when:.0f} ms, {dist:.1f} m from the row, course off the row heading by {off:.1f} deg")
        ok &= dist < 50.0 and off < 5.0
        passes.append(when)
        # The first fix inside the passage radius, and the one before: both well clear of the
        # radius, so that a metre of difference in the geodesy cannot move the passage by a tick.
        near = [distanza(glon, glat, f["lon"], f["lat"]) * 1000.0 for _, f in fixes]
        first = next(i for i, d in enumerate(near) if d < PASSAGE_RADIUS_M)
        print(f"  first fix within {PASSAGE_RADIUS_M:.0f} m: block at {fixes[first][0]} ms, {near[first]:.1f} m "
              f"(the one before: {near[first - 1]:.1f} m)")
        ok &= near[first] < PASSAGE_RADIUS_M - 5.0 and near[first - 1] > PASSAGE_RADIUS_M + 5.0

    # The stretch between the two passages, along the fixes.
    along = 0.0
    for (ta, a), (tb, b) in zip(fixes, fixes[1:]):
        step = distanza(a["lon"], a["lat"], b["lon"], b["lat"])
        lo, hi = max(ta, passes[0]), min(tb, passes[1])
        if hi > lo:
            along += step * (hi - lo) / (tb - ta)
    seconds = (passes[1] - passes[0]) / 1000.0
    print(
        f"section as driven: {along:.3f} km in {seconds:.1f} s: average {along / seconds * 3600.0:.1f} km/h "
        f"(gantry to gantry straight: {gap_km / seconds * 3600.0:.1f} km/h)"
    )

    # Built-in gantries near the drive would add events of their own.
    if builtin:
        nearest = min(
            distanza(lon, lat, f["lon"], f["lat"]) for _, lon, lat, _, _ in builtin for _, f in fixes[:: 10]
        )
        print(f"nearest built-in gantry to the drive: {nearest:.1f} km")
        ok &= nearest > 3.0

    # What the monitor makes of it.
    model = run_monitor(items, demo + builtin, settings)
    print("monitor (ticks every 1000 ms from START):")
    for when, what in model.events:
        print(f"  {when:>7} ms  {what}")
    print("  averages inside the section (every 15 s; time, average, km, next gantry, advice):")
    for when, average, total, (dist_text, speed_text) in model.timeline[:: 5]:
        print(f"    {when:>7} ms  {average:>3} km/h  {total:6.3f} km  {dist_text:>4}  {speed_text}")
    starts = [w for w, e in model.events if e.startswith("START GANTRY")]
    ends = [w for w, e in model.events if e.startswith("END GANTRY")]
    reds = [w for w, e in model.events if e.startswith("LED red")]
    alarms = [w for w, e in model.events if e == "alarm sound"]
    if len(model.records) == 1:
        (t0, _), t1, _, average, km = model.records[0]
        print(f"expected section average (journey record and last average shown): {average} km/h, {km} km, "
              f"from {t0} ms to {t1} ms")
    ok &= len(starts) == 1 and len(ends) == 1 and len(model.records) == 1 and len(reds) == 1 and len(alarms) == 1
    ok &= all("on an accumulation step" in e for _, e in model.events if e.startswith("START GANTRY"))
    print("check: " + ("OK" if ok else "FAILED"))
    return ok


# ---------------------------------------------------------------------------------------------
# Generation
# ---------------------------------------------------------------------------------------------


def geodesy_error(drive):
    """Largest relative difference between the distance driven in a second (from the motion)
    and the geodesic between the noise-free positions of that second's two ends."""
    worst = 0.0
    for (_, s0, _), (_, s1, _) in zip(drive.truth, drive.truth[1:]):
        if s1 - s0 < 5.0:
            continue
        x0, y0, _ = drive.route.at(s0)
        x1, y1, _ = drive.route.at(s1)
        lat0, lon0 = plane_to_geo(x0, y0)
        lat1, lon1 = plane_to_geo(x1, y1)
        chord = math.hypot(x1 - x0, y1 - y0)  # on the bends the chord is what the fixes measure
        worst = max(worst, abs(distanza(lon0, lat0, lon1, lat1) * 1000.0 - chord) / (s1 - s0))
        worst = max(worst, (s1 - s0 - chord) / (s1 - s0))
    return worst


def choose_start_gantry(seed):
    """Place the start gantry so that the fix that first comes within 200 m of it is read on a
    tick that also accumulates distance: the section's average then starts cleanly from the
    gantry instead of counting the last few metres before it over too short a time."""
    drive = Drive(seed, START_GANTRY_NOMINAL_M)
    items = parse_replay(drive.replay_text(seed))
    probe = configparser.ConfigParser()
    probe.read_string("[settaggi]\nautos=1\nlog=1\nalarm=1\n")
    model = run_monitor(items, [], probe)
    best = None
    for tick in sorted(model.accumulation_ticks):
        epoch = (tick - BLOCK_PHASE_MS) // 1000  # the newest block at that tick
        s = drive.truth[epoch][1]
        step = drive.truth[epoch][1] - drive.truth[epoch - 1][1]
        where = s + DETECTION_LEAD_M
        if where > START_GANTRY_NOMINAL_M + 120.0 or DETECTION_LEAD_M + step < PASSAGE_RADIUS_M + 10.0:
            continue
        if best is None or abs(where - START_GANTRY_NOMINAL_M) < abs(best - START_GANTRY_NOMINAL_M):
            best = where
    if best is None:
        raise SystemExit("no accumulation step near the start gantry")
    return best


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out-dir", default=os.path.join(root, "resources", "demo"),
                        help="folder of demo-drive.replay and settings.ini (default: resources/demo)")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED, help="seed of the receiver noise")
    parser.add_argument("--check", action="store_true", help="check the files in --out-dir instead of writing them")
    parser.add_argument("--builtin", default=os.path.join(root, "resources", "gantries", "builtin.txt"),
                        help="built-in gantry table, to make sure none lies near the drive")
    args = parser.parse_args()
    replay_path = os.path.join(args.out_dir, "demo-drive.replay")
    settings_path = os.path.join(args.out_dir, "settings.ini")
    if args.check:
        return 0 if check(replay_path, settings_path, args.builtin) else 1
    start_m = choose_start_gantry(args.seed)
    drive = Drive(args.seed, start_m)
    worst = geodesy_error(drive)
    print(f"geodesy: noise-free speeds between consecutive seconds within {100.0 * worst:.3f} % of the motion")
    if worst > 0.002:
        raise SystemExit("the local plane is off by more than 0.2 %")
    os.makedirs(args.out_dir, exist_ok=True)
    with open(replay_path, "w", encoding="ascii", newline="\n") as f:
        f.write(drive.replay_text(args.seed))
    with open(settings_path, "w", encoding="ascii", newline="\n") as f:
        f.write(drive.settings_text())
    print(f"wrote {replay_path} ({drive.epochs} receiver seconds, STOP at {drive.stop_ms} ms)")
    print(f"wrote {settings_path} (start gantry {start_m:.0f} m from the junction)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
