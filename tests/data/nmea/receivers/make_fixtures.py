#!/usr/bin/env python3
"""Writes the small receiver fixtures of this folder, each sentence with its checksum: one file per
kind of receiver a driver may plug in, a few cycles each, on a road near 44.5 N 11.3 E heading
north at about 110 km/h. Run it from this folder after changing it."""


def sentence(body):
    x = 0
    for c in body.encode():
        x ^= c
    return "$%s*%02X" % (body, x)


def lat(i):
    return "4430.%04d" % (i * 3)


LON = "01118.0000"


def write(name, cycles):
    with open(name, "w", newline="") as f:
        for cycle in cycles:
            for body in cycle:
                f.write(sentence(body) + "\r\n")


def ublox_5hz(i):  # GN talkers, two GSA per cycle, fractional seconds
    t = "0800%02d.%02d" % (i // 5, (i % 5) * 20)
    return [
        "GNRMC,%s,A,%s,N,%s,E,59.395,0.00,050126,,,A" % (t, lat(i), LON),
        "GNVTG,0.00,T,,M,59.395,N,110.000,K,A",
        "GNGGA,%s,%s,N,%s,E,1,12,0.80,50.0,M,47.0,M,," % (t, lat(i), LON),
        "GNGSA,A,3,04,07,08,09,11,16,,,,,,,1.60,0.80,1.40",
        "GNGSA,A,3,65,66,72,81,,,,,,,,,1.60,0.80,1.40",
        "GPGSV,1,1,04,04,40,083,46,07,17,308,41,08,07,344,39,09,22,228,45",
        "GNGLL,%s,N,%s,E,%s,A,A" % (lat(i), LON, t),
    ]


def rmc_only(i):
    return ["GPRMC,0800%02d,A,%s,N,%s,E,59.4,0.0,050126,,,A" % (i, lat(i), LON)]


def gga_vtg(i):
    return [
        "GPGGA,0800%02d,%s,N,%s,E,1,08,1.1,50.0,M,47.0,M,," % (i, lat(i), LON),
        "GPVTG,0.0,T,,M,,N,110.0,K,A",
    ]


def rmc_empty_speed_course(i):
    return ["GPRMC,0800%02d,A,%s,N,%s,E,,,050126,,,A" % (i, lat(i), LON)]


def gn_two_gsa(i):  # the first GSA of the cycle leaves its DOPs empty
    t = "0800%02d.00" % i
    return [
        "GNRMC,%s,A,%s,N,%s,E,59.4,0.0,050126,,,D" % (t, lat(i), LON),
        "GNGSA,A,3,,,,,,,,,,,,,,,",
        "GNGSA,A,3,65,66,72,81,,,,,,,,,2.5,1.2,2.1",
    ]


write("ublox_gn_5hz.nmea", [ublox_5hz(i) for i in range(10)])
write("rmc_only.nmea", [rmc_only(i) for i in range(4)])
write("gga_vtg_only.nmea", [gga_vtg(i) for i in range(4)])
write("rmc_empty_speed_course.nmea", [rmc_empty_speed_course(i) for i in range(4)])
write("gn_two_gsa.nmea", [gn_two_gsa(i) for i in range(4)])
