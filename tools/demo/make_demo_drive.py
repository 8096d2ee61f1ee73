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

What the program makes of the drive is checked by the program itself: the end-to-end test of
sectavel-cli replay (DemoDriveTest in tests/tools/cli/ReplayEndToEndTest.cpp) replays these
files and asserts what tools/demo/README.md says the drive shows.

Python 3, standard library only. All positions are demo data: the carriageway is made up and
follows no surveyed road, and the two gantries are not real ones.
"""

import argparse
import bisect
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
# Where the start gantry stands, metres from the junction. With the default seed, the first fix
# within its 200 m radius (183 m before it) is read on a tick that also adds distance (every third
# moving sample), so the section's average starts cleanly from the gantry. A passage read between
# two of those ticks would measure the last metres before the gantry over too short a time, and
# the average would open too high. Another seed may need another place: the end-to-end test of the
# demo tells.
START_GANTRY_M = 1408.315500685871
GANTRY_SIDE_OFFSET_M = 4.0  # gantry point left of the car's lane (towards the carriageway middle)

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
# Geodesy: WGS84, through a local plane with true scale along meridians and parallels (good to
# well under 0.1 % over the few kilometres of the drive).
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
        stand_course = None
        for k in range(self.epochs):
            t = self.block_ms(k) / 1000.0
            s, v = self.motion.at(t)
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
# Generation
# ---------------------------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.normpath(os.path.join(here, "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out-dir", default=os.path.join(root, "resources", "demo"),
                        help="folder of demo-drive.replay and settings.ini (default: resources/demo)")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED, help="seed of the receiver noise")
    args = parser.parse_args()
    replay_path = os.path.join(args.out_dir, "demo-drive.replay")
    settings_path = os.path.join(args.out_dir, "settings.ini")
    drive = Drive(args.seed, START_GANTRY_M)
    os.makedirs(args.out_dir, exist_ok=True)
    with open(replay_path, "w", encoding="ascii", newline="\n") as f:
        f.write(drive.replay_text(args.seed))
    with open(settings_path, "w", encoding="ascii", newline="\n") as f:
        f.write(drive.settings_text())
    print(f"wrote {replay_path} ({drive.epochs} receiver seconds, STOP at {drive.stop_ms} ms)")
    print(f"wrote {settings_path} (start gantry {START_GANTRY_M:.0f} m from the junction)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
