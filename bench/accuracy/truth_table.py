#!/usr/bin/python3
"""The averages Sectavel shows against the averages the gantries measure.

Each scenario is an exact drive along a road built from geodesic legs on WGS84 (GeographicLib),
written as a 1 Hz receiver (RMC, GGA, GSA) by this script's own NMEA writer, with seeded position
noise, outages and receiver clock faults where the scenario asks for them. A start row and an end
row are placed on the road in a throwaway program folder's settings.ini; `sectavel-cli replay`
drives the program through it, and the journal record's average is set against the true one: the
section's length along the road over the time between the car crossing the two gantry lines.

    /usr/bin/python3 bench/accuracy/truth_table.py [--cli build/tools/cli/sectavel-cli] [--markdown]
"""

import argparse
import bisect
import datetime
import json
import math
import os
import random
import subprocess
import sys
import tempfile
import zoneinfo

from geographiclib.geodesic import Geodesic

WGS84 = Geodesic.WGS84
LIMIT = 130
KNOT_KMH = 1.852


# --- the road ------------------------------------------------------------------------------------

class Road:
    """A polyline of short geodesic chords; its length is the length along the road."""

    def __init__(self, lat, lon, azimuth, pieces, step=2.0):
        # pieces: (metres, radius in metres or None for a straight, +1 right / -1 left)
        self.points = [(lat, lon)]
        self.azimuths = []  # of each chord at its start
        self.s = [0.0]
        azi = azimuth
        for metres, radius, turn in pieces:
            n = max(1, math.ceil(metres / step))
            ds = metres / n
            for _ in range(n):
                half = math.degrees(ds / radius) / 2 * turn if radius else 0.0
                chord_azi = azi + half
                g = WGS84.Direct(lat, lon, chord_azi, ds)
                self.azimuths.append(chord_azi)
                lat, lon = g["lat2"], g["lon2"]
                azi = g["azi2"] + half
                self.points.append((lat, lon))
                self.s.append(self.s[-1] + ds)

    @property
    def length(self):
        return self.s[-1]

    def at(self, s):
        """(lat, lon, heading) at s metres along the road."""
        s = min(max(s, 0.0), self.length)
        i = min(bisect.bisect_right(self.s, s) - 1, len(self.azimuths) - 1)
        lat, lon = self.points[i]
        g = WGS84.Direct(lat, lon, self.azimuths[i], s - self.s[i])
        return g["lat2"], g["lon2"], g["azi2"] % 360.0


def straight(metres):
    return [(metres, None, 0)]


def s_bends(metres, radii=(350, 600, 450, 500, 380, 560)):
    """Alternating bends of the given radii, each a 60-degree arc, up to the length."""
    pieces, done, i = [], 0.0, 0
    while done < metres:
        r = radii[i % len(radii)]
        arc = min(r * math.radians(60), metres - done)
        pieces.append((arc, r, 1 if i % 2 == 0 else -1))
        done += arc
        i += 1
    return pieces


# --- the drive -----------------------------------------------------------------------------------

class Drive:
    """Speed over time as segments of constant acceleration: (t0, s0, v0 m/s, a m/s2, seconds)."""

    def __init__(self):
        self.segments = []
        self.t = 0.0
        self.s = 0.0
        self.v = 0.0

    def _add(self, v0, a, seconds):
        self.segments.append((self.t, self.s, v0, a, seconds))
        self.s += v0 * seconds + a * seconds * seconds / 2
        self.t += seconds
        self.v = v0 + a * seconds

    def cruise(self, kmh, to_s):
        """Constant speed up to road position to_s (the speed changes there, at once)."""
        v = kmh / 3.6
        self.v = v
        if to_s > self.s:
            self._add(v, 0.0, (to_s - self.s) / v)
        return self

    def ramp(self, kmh, seconds):
        a = (kmh / 3.6 - self.v) / seconds
        self._add(self.v, a, seconds)
        return self

    def stand(self, seconds):
        self._add(0.0, 0.0, seconds)
        return self

    @property
    def seconds(self):
        return self.t

    def state(self, t):
        """(s metres, v m/s) at t seconds."""
        for t0, s0, v0, a, d in reversed(self.segments):
            if t >= t0:
                dt = min(t - t0, d)
                return s0 + v0 * dt + a * dt * dt / 2, v0 + a * dt
        return 0.0, self.segments[0][2]

    def time_at(self, s):
        lo, hi = 0.0, self.t
        for _ in range(80):
            mid = (lo + hi) / 2
            if self.state(mid)[0] < s:
                lo = mid
            else:
                hi = mid
        return hi


# --- the receiver --------------------------------------------------------------------------------

def checksum(body):
    c = 0
    for ch in body.encode("ascii"):
        c ^= ch
    return "%02X" % c


def sentence(body):
    return "$%s*%s" % (body, checksum(body))


def angle(value, degree_digits):
    minutes = abs(value) * 60.0
    whole = int(minutes // 60)
    rest = minutes - whole * 60
    text = "%0*d%07.4f" % (degree_digits, whole, rest)
    if text[degree_digits:degree_digits + 2] == "60":  # 59.99995 rounded up
        text = "%0*d%07.4f" % (degree_digits, whole + 1, 0.0)
    return text


def clock_fields(utc, digits):
    hms = utc.strftime("%H%M%S") + ".%0*d" % (digits, utc.microsecond // 10 ** (6 - digits))
    return hms, utc.strftime("%d%m%y")


def fix_block(utc, lat, lon, kmh, course, hdop, receiver="gp"):
    """One cycle of a receiver of the given kind:
    gp      GPGGA, GPGSA, GPRMC (the older SiRF-like order)
    gn      a multi-constellation receiver: GNRMC, GNVTG, GNGGA, a GNGSA per constellation, GNGLL
    rmc     GPRMC alone: no DOP anywhere
    ggavtg  GPGGA and GPVTG: no RMC
    blank   GPGGA, GPGSA and a GPRMC whose speed and course fields are empty"""
    hms, dmy = clock_fields(utc, 2)
    la = "%s,%s" % (angle(lat, 2), "N" if lat >= 0 else "S")
    lo = "%s,%s" % (angle(lon, 3), "E" if lon >= 0 else "W")
    knots, kmh_text = "%.2f" % (kmh / KNOT_KMH), "%.2f" % kmh
    gga = "GGA,%s,%s,%s,1,08,%.1f,120.0,M,47.0,M,," % (hms, la, lo, hdop)
    gsa = "GSA,A,3,02,05,08,11,14,17,20,23,,,,,%.1f,%.1f,%.1f" % (hdop * 1.6, hdop, hdop * 1.3)
    rmc = "RMC,%s,A,%s,%s,%s,%.1f,%s,,,A" % (hms, la, lo, knots, course, dmy)
    if receiver == "gn":
        return [
            sentence("GN" + rmc + ",V"),
            sentence("GNVTG,%.1f,T,,M,%s,N,%s,K,A" % (course, knots, kmh_text)),
            sentence("GN" + gga),
            sentence("GN" + gsa + ",1"),
            sentence("GNGSA,A,3,65,66,72,,,,,,,,,,%.1f,%.1f,%.1f,2" % (hdop * 1.6, hdop, hdop * 1.3)),
            sentence("GNGLL,%s,%s,%s,A,A" % (la, lo, hms)),
        ]
    if receiver == "rmc":
        return [sentence("GP" + rmc)]
    if receiver == "ggavtg":
        return [sentence("GP" + gga), sentence("GPVTG,%.1f,T,,M,%s,N,%s,K,A" % (course, knots, kmh_text))]
    if receiver == "blank":
        return [sentence("GP" + gga), sentence("GP" + gsa),
                sentence("GPRMC,%s,A,%s,%s,,,%s,,,A" % (hms, la, lo, dmy))]
    return [sentence("GP" + gga), sentence("GP" + gsa), sentence("GP" + rmc)]


def no_fix_block(utc):
    hms, dmy = clock_fields(utc, 2)
    return [
        sentence("GPGGA,%s,,,,,0,00,99.9,,M,,M,," % hms),
        sentence("GPGSA,A,1,,,,,,,,,,,,,99.9,99.9,99.9"),
        sentence("GPRMC,%s,V,,,,,,,%s,,,N" % (hms, dmy)),
    ]


def offset_road(road, metres, pieces):
    """A road beside road's start, metres to the right of it, heading the same way."""
    lat, lon = road.points[0]
    g = WGS84.Direct(lat, lon, road.azimuths[0] + 90.0, metres)
    return Road(g["lat2"], g["lon2"], road.azimuths[0], pieces)


class Scenario:
    """A drive along road; the gantries stand on gantry_road (the road itself unless the car takes
    another: a service road beside the motorway, an exit). timed: whether the car passes both
    gantry lines on their carriageway; an untimed drive must give no record with a verdict."""

    def __init__(self, name, road, drive, start_s, end_s, noise=0.0, outages=(), clock_step=None,
                 local_start="2026-01-05T08:00:00", zone="UTC", seed=1, speed_noise=0.3,
                 receiver="gp", rate=1, gantry_road=None, timed=True):
        self.name, self.road, self.drive = name, road, drive
        self.start_s, self.end_s = start_s, end_s
        self.noise, self.outages, self.clock_step = noise, outages, clock_step
        self.local_start, self.zone, self.seed, self.speed_noise = local_start, zone, seed, speed_noise
        self.receiver, self.rate = receiver, rate
        self.gantry_road = gantry_road or road
        self.timed = timed

    def true_average(self):
        seconds = self.drive.time_at(self.end_s) - self.drive.time_at(self.start_s)
        return (self.end_s - self.start_s) / seconds * 3.6

    def utc_start(self):
        local = datetime.datetime.fromisoformat(self.local_start).replace(tzinfo=zoneinfo.ZoneInfo(self.zone))
        return local.astimezone(datetime.timezone.utc)

    def script(self):
        rng = random.Random(self.seed)
        keep = 0.9  # the position error wanders slowly, as a receiver's does
        north = rng.gauss(0, 1) * self.noise
        east = rng.gauss(0, 1) * self.noise
        hdop = min(3.9, max(0.8, self.noise / 7.0))
        utc0 = self.utc_start()
        lines = []
        keep_per_cycle = keep ** (1.0 / self.rate)
        fresh = math.sqrt(1 - keep_per_cycle * keep_per_cycle)
        for k in range(int(self.drive.seconds * self.rate) + 1):
            t = k / self.rate
            s, v = self.drive.state(t)
            stamp = utc0 + datetime.timedelta(milliseconds=round(t * 1000))
            if self.clock_step and t >= self.clock_step[0]:
                stamp += datetime.timedelta(seconds=self.clock_step[1])
            north = keep_per_cycle * north + fresh * self.noise * rng.gauss(0, 1)
            east = keep_per_cycle * east + fresh * self.noise * rng.gauss(0, 1)
            lines.append("@%d" % round(t * 1000 + 500 / self.rate))
            if any(a <= t < b for a, b in self.outages):
                lines += no_fix_block(stamp)
                continue
            lat, lon, heading = self.road.at(s)
            if self.noise > 0:
                g = WGS84.Direct(lat, lon, 0.0, north)
                g = WGS84.Direct(g["lat2"], g["lon2"], 90.0, east)
                lat, lon = g["lat2"], g["lon2"]
            # Standing, a receiver still reports a few tenths of a km/h.
            kmh = max(0.0, v * 3.6 + rng.gauss(0, self.speed_noise)) if v > 0 else abs(rng.gauss(0, 0.4))
            lines += fix_block(stamp, lat, lon, kmh, heading, hdop, self.receiver)
        return "\n".join(lines) + "\n"

    def settings(self):
        rows = []
        for key, s, kind in (("truth-start", self.start_s, 1), ("truth-end", self.end_s, 0)):
            lat, lon, heading = self.gantry_road.at(s)
            rows.append("%s=%.6f;%.6f;%d;%d" % (key, lon, lat, round(heading) % 360, kind))
        return "[settaggi]\nvelmax=%d\nenglish=1\nautos=1\nlog=1\n[positions]\n%s\n" % (LIMIT, "\n".join(rows))


# --- the replay ----------------------------------------------------------------------------------

def replay(cli, scenario):
    """The journal records and the averages shown at each pass."""
    with tempfile.TemporaryDirectory(prefix="sectavel-truth-") as folder:
        with open(os.path.join(folder, "settings.ini"), "w") as f:
            f.write(scenario.settings())
        script = os.path.join(folder, "drive.replay")
        with open(script, "w") as f:
            f.write(scenario.script())
        env = dict(os.environ, TZ=scenario.zone)
        out = subprocess.run([cli, "replay", "--format", "json", "--dir", folder, "--start", scenario.local_start,
                              script], env=env, capture_output=True, text=True, check=True).stdout
    records, shown = [], []
    for line in out.splitlines():
        if not line.startswith("{"):
            continue
        event = json.loads(line)
        if event.get("event") == "record":
            records.append(event["value"].split(";"))
        elif event.get("event") == "tick":
            shown.append((event.get("Label1"), round(event.get("TotalDistance", 0.0), 9)))
    return records, shown


# --- the scenarios -------------------------------------------------------------------------------

LEAD_IN = 2000.0  # metres to the start gantry: the receiver settles, the gantry is found ahead
LEAD_OUT = 600.0
ORIGIN = (44.50, 11.30, 20.0)  # a motorway near Bologna, heading NNE


def on_straight(section):
    return Road(*ORIGIN, straight(LEAD_IN + section + LEAD_OUT))


def on_bends(section):
    return Road(*ORIGIN, straight(LEAD_IN - 400) + s_bends(section + 800) + straight(LEAD_OUT))


def constant(kmh, road, section):
    return Drive().cruise(kmh, road.length)


def scenarios():
    a, b = LEAD_IN, LEAD_IN + 3000.0
    road3 = on_straight(3000)
    out = []
    out.append(("3 km: 100 up to the start gantry, 133 after", Scenario(
        "", road3, Drive().cruise(100, a).cruise(133, road3.length), a, b), 1.0))
    out.append(("3 km: 133, then 100 over the last 300 m", Scenario(
        "", road3, Drive().cruise(133, b - 300).cruise(100, road3.length), a, b), 1.0))
    bends6 = on_bends(6000)
    out.append(("6 km of S-bends (r 350-600 m) at 125, 120 s without fix", Scenario(
        "", bends6, constant(125, bends6, 6000), a, a + 6000, outages=[(170, 290)]), 1.5))
    road5 = on_straight(5000)
    out.append(("5 km at 128 across the clock change (Europe/Rome, 29 Mar 02:00)", Scenario(
        "", road5, constant(128, road5, 5000), a, a + 5000, zone="Europe/Rome", local_start="2026-03-29T01:58:00"), 1.0))
    out.append(("  the same drive a day earlier, no clock change", Scenario(
        "", road5, constant(128, road5, 5000), a, a + 5000, zone="Europe/Rome", local_start="2026-03-28T01:58:00"), 1.0))
    out.append(("5 km at 128, receiver time stamps step by 60 s mid-section", Scenario(
        "", road5, constant(128, road5, 5000), a, a + 5000, clock_step=(150, 60)), 1.0))
    out.append(("3 km at 127, position noise 25 m", Scenario(
        "", road3, constant(127, road3, 3000), a, b, noise=25.0, seed=7), 1.5))
    for kmh in (60, 100, 150):
        out.append(("3 km at %d" % kmh, Scenario("", road3, constant(kmh, road3, 3000), a, b), 1.0))
    bends4 = on_bends(4000)
    for noise in (0, 3, 10):
        out.append(("4 km of S-bends at 128, noise %d m" % noise, Scenario(
            "", bends4, constant(128, bends4, 4000), a, a + 4000, noise=float(noise), seed=11), 1.0))
    road6 = on_straight(6000)
    jam = (Drive().cruise(130, a + 2000).ramp(20, 15).cruise(20, a + 2600).ramp(0, 6).stand(60)
           .ramp(30, 10).cruise(30, a + 3000).ramp(130, 25).cruise(130, road6.length))
    out.append(("6 km with a traffic jam (130, 20 km/h for 600 m, 60 s standing)", Scenario(
        "", road6, jam, a, a + 6000), 1.0))
    out.append(("6 km at 140, 60 s tunnel on a straight", Scenario(
        "", road6, constant(140, road6, 6000), a, a + 6000, outages=[(110, 170)]), 1.0))
    out += receivers_and_roads()
    for name, sc, goal in out:
        sc.name = name
    return out


def receivers_and_roads():
    """The receivers drivers plug in, and the roads where no section is timed or time stands."""
    a = LEAD_IN
    out = []
    road6 = on_straight(6000)
    bends6 = on_bends(6000)
    out.append(("6 km at 133, GN receiver at 5 Hz (RMC, VTG, GGA, 2 GSA, GLL)", Scenario(
        "", road6, constant(133, road6, 6000), a, a + 6000, receiver="gn", rate=5), 1.0))
    out.append(("6 km of S-bends at 128, GN receiver at 10 Hz, noise 3 m", Scenario(
        "", bends6, constant(128, bends6, 6000), a, a + 6000, receiver="gn", rate=10, noise=3.0, seed=5), 1.0))
    out.append(("6 km at 132, RMC only (no DOP)", Scenario(
        "", road6, constant(132, road6, 6000), a, a + 6000, receiver="rmc"), 1.0))
    out.append(("6 km at 132, GGA and VTG only (no RMC)", Scenario(
        "", road6, constant(132, road6, 6000), a, a + 6000, receiver="ggavtg"), 1.0))
    out.append(("6 km of S-bends at 131, RMC with empty speed and course", Scenario(
        "", bends6, constant(131, bends6, 6000), a, a + 6000, receiver="blank"), 1.0))

    road10 = on_straight(10000)
    rest = (Drive().cruise(130, a + 5000).ramp(0, 20).stand(600).ramp(130, 30).cruise(130, road10.length))
    out.append(("10 km with a 10-minute stop at a rest area, noise 3 m", Scenario(
        "", road10, rest, a, a + 10000, noise=3.0, seed=3), 1.0))
    go = Drive().cruise(110, a + 1000).ramp(0, 10)
    for _ in range(19):
        go.stand(15).ramp(25, 5)
        go.cruise(25, go.s + 60).ramp(0, 5)
    go.ramp(110, 25).cruise(110, road6.length)
    out.append(("6 km with stop-and-go: 19 stops of 15 s", Scenario(
        "", road6, go, a, a + 6000), 1.0))

    # Off at an exit 4 km into a 10 km section, 6 km along another road.
    motorway = on_straight(10000)
    exit_road = Road(*ORIGIN, straight(LEAD_IN + 4000) + [(300 * math.pi / 2, 300, 1)] + straight(6000))
    out.append(("off at an exit 4 km into a 10 km section, 6 km on another road", Scenario(
        "", exit_road, Drive().cruise(120, a + 4000).cruise(90, exit_road.length), a, a + 10000,
        gantry_road=motorway, timed=False), None))
    # A service road 30 m to the right of the motorway, the same way past both gantries.
    service = offset_road(road6, 30.0, straight(road6.length))
    out.append(("a service road 30 m beside the motorway, past both gantries", Scenario(
        "", service, constant(90, service, 6000), a, a + 6000, gantry_road=road6, timed=False), None))
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default="build/tools/cli/sectavel-cli")
    parser.add_argument("--markdown", action="store_true", help="a Markdown table")
    parser.add_argument("--seeds", type=int, default=20,
                        help="noisy scenarios are also driven with this many seeds: mean and largest error")
    args = parser.parse_args()

    rows = []
    clock_change = {}
    for name, sc, goal in scenarios():
        truth = sc.true_average() if sc.timed else None
        records, shown = replay(args.cli, sc)
        if sc.zone == "Europe/Rome":
            clock_change[sc.local_start] = (records, shown)
        if not sc.timed:
            # No section timed: no record, or only records of stretches left before their end.
            judged = [r for r in records if r[8:9] != ["left"]]
            verdict = "right" if not judged else "wrong (%d records with a verdict)" % len(judged)
            rows.append((name, None, None, None, verdict, goal, "%d left before the end gantry" % (len(records) - len(judged))))
            continue
        if len(records) != 1:
            rows.append((name, truth, None, None, "wrong (%d records)" % len(records), goal, ""))
            continue
        average = float(records[0][5])
        verdict = "right" if (average > LIMIT) == (truth > LIMIT) else "wrong"
        spread = ""
        if sc.noise > 0 and args.seeds > 1:
            errors, wrong = [], 0
            for seed in range(1, args.seeds + 1):
                sc.seed = seed
                r, _ = replay(args.cli, sc)
                if len(r) != 1:
                    wrong += 1
                    continue
                errors.append(float(r[0][5]) - truth)
                wrong += (float(r[0][5]) > LIMIT) != (truth > LIMIT)
            spread = "%d seeds: mean %+.1f, largest %.1f, %d wrong" % (
                args.seeds, sum(errors) / max(1, len(errors)), max(map(abs, errors), default=float("nan")), wrong)
        rows.append((name, truth, average, average - truth, verdict, goal, spread))

    identical = None
    if len(clock_change) == 2:
        (ra, sa), (rb, sb) = clock_change.values()
        # The record's average and distance, and every average shown on the way.
        identical = [r[5:7] for r in ra] == [r[5:7] for r in rb] and sa == sb

    if args.markdown:
        print("| scenario | true average | shown | error | verdict | goal met | other seeds |")
        print("|---|---:|---:|---:|---|---|---|")
    else:
        print("%-66s %6s %6s %6s  %-7s %-5s %s" % ("scenario", "true", "shown", "error", "verdict", "goal", "other seeds"))
    for name, truth, average, error, verdict, goal, spread in rows:
        if goal is None:  # no section to time: only the verdict counts
            met, goal_text = ("yes" if verdict == "right" else "no"), "no section"
        else:
            met = "yes" if error is not None and abs(error) <= goal and verdict == "right" else "no"
            goal_text = "%.1f" % goal
        tr = "none" if truth is None else "%.1f" % truth
        av = "-" if average is None else "%.0f" % average
        er = "-" if error is None else "%+.1f" % error
        if args.markdown:
            print("| %s | %s | %s | %s | %s | %s (%s) | %s |" % (name.strip(), tr, av, er, verdict, met, goal_text, spread))
        else:
            print("%-66s %6s %6s %6s  %-7s %-5s %s" % (name, tr, av, er, verdict, met, spread))
    note = "the clock-change replay is %s to the one without" % (
        "identical" if identical else "NOT identical" if identical is not None else "not compared")
    print("\n" + note if not args.markdown else "\n%s (the record's average and distance, every average shown)." % note.capitalize())
    return 0


if __name__ == "__main__":
    sys.exit(main())
