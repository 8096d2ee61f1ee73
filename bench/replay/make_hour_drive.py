#!/usr/bin/env python3
"""Writes one hour of 1 Hz NMEA (GGA, GSA, RMC per second) of a car on a motorway to standard
output: a plain receiver log for timing the replay against gpsdecode. Deterministic.
An argument gives another number of hours (make_hour_drive.py 10: a ten-hour drive)."""
import math
import random
import sys
import datetime


def checksum(body):
    value = 0
    for c in body:
        value ^= ord(c)
    return "%02X" % value


def sentence(body):
    return "$%s*%s" % (body, checksum(body))


def angle(value, digits):
    a = abs(value)
    d = int(a)
    return "%0*d%07.4f" % (digits, d, (a - d) * 60.0)


def main(hours):
    rng = random.Random(1)
    lat, lon, course = 44.40, 11.20, 35.0
    for second in range(3600 * hours):
        kmh = 110.0 + 25.0 * math.sin(second / 300.0) + rng.uniform(-2, 2)
        course = (course + rng.uniform(-0.5, 0.5)) % 360.0
        metres = kmh / 3.6
        lat += metres * math.cos(math.radians(course)) / 111134.0
        lon += metres * math.sin(math.radians(course)) / (111320.0 * math.cos(math.radians(lat)))
        hh, mm, ss = (7 + second // 3600) % 24, (second // 60) % 60, second % 60
        date = (datetime.date(2026, 1, 5) + datetime.timedelta(days=(7 + second // 3600) // 24)).strftime("%d%m%y")
        utc = "%02d%02d%02d.00" % (hh, mm, ss)
        ns, ew = ("N" if lat >= 0 else "S"), ("E" if lon >= 0 else "W")
        hdop = "%.1f" % rng.uniform(0.8, 1.6)
        print(sentence("GPGGA,%s,%s,%s,%s,%s,1,09,%s,120.0,M,46.0,M,," % (utc, angle(lat, 2), ns, angle(lon, 3), ew, hdop)), end="\r\n")
        print(sentence("GPGSA,A,3,02,04,05,07,09,12,17,24,29,,,,1.9,%s,1.5" % hdop), end="\r\n")
        print(sentence("GPRMC,%s,A,%s,%s,%s,%s,%.2f,%.1f,%s,,,A" % (utc, angle(lat, 2), ns, angle(lon, 3), ew, kmh / 1.852, course, date)), end="\r\n")


if __name__ == "__main__":
    sys.stdout.reconfigure(newline="")
    main(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
