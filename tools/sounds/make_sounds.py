#!/usr/bin/env python3
"""Synthesises the program's six sound files: 16-bit PCM, mono, 22050 Hz.

Run from anywhere; writes into resources/sounds/ of this repository (or the folder given as the
first argument). Only the Python standard library is used, and the output is the same byte for
byte on every run, so the committed files can be checked against this script.
"""

import math
import struct
import sys
import wave
from pathlib import Path

RATE = 22050
PEAK = 0.6 * 32767  # every sound is scaled so that its loudest sample reaches this


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def tone(freq, seconds, *, partials=((1, 1.0),), decay=None, attack=0.005, release=0.012):
    """A tone with a short linear attack and release; `decay` (per second) makes it ring out."""
    n = int(round(seconds * RATE))
    a = max(1, int(attack * RATE))
    r = max(1, int(release * RATE))
    total = sum(w for _, w in partials)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(w * math.sin(2 * math.pi * freq * k * t) for k, w in partials) / total
        env = min(1.0, i / a, (n - 1 - i) / r)
        if decay is not None:
            env *= math.exp(-decay * t)
        out.append(v * env)
    return out


def mix(*layers):
    """Adds layers given as (start seconds, samples)."""
    length = max(int(round(start * RATE)) + len(s) for start, s in layers)
    out = [0.0] * length
    for start, samples in layers:
        offset = int(round(start * RATE))
        for i, v in enumerate(samples):
            out[offset + i] += v
    return out


# A bell: the fundamental with a few inharmonic-free overtones that die away faster.
BELL = ((1, 1.0), (2, 0.35), (3, 0.12))
# A buzzer-like beep for the alarm: odd harmonics, close to a soft square wave.
BUZZ = ((1, 1.0), (3, 0.33), (5, 0.2))


def start_sound():  # rising two-tone
    return tone(660, 0.18) + silence(0.03) + tone(880, 0.26)


def stop_sound():  # falling two-tone
    return tone(880, 0.18) + silence(0.03) + tone(587.33, 0.30)


def restart_sound():  # short double beep
    return tone(1000, 0.11) + silence(0.08) + tone(1000, 0.11)


def chime(notes, step, ring):
    return mix(*((i * step, tone(f, ring, partials=BELL, decay=3.5, release=0.05)) for i, f in enumerate(notes)))


def section_start_sound():  # a bright rising chime: C6 E6 G6
    return chime((1046.50, 1318.51, 1567.98), 0.16, 0.9)


def section_end_sound():  # a lower, falling chime: G4 E4 C4
    return chime((392.00, 329.63, 261.63), 0.18, 0.95)


def alarm_sound():  # urgent beeps, alternating pitch
    out = []
    for i in range(4):
        out += tone(1760 if i % 2 == 0 else 1397, 0.085, partials=BUZZ) + silence(0.045)
    return out


SOUNDS = {
    "start.WAV": start_sound,
    "stop.wav": stop_sound,
    "startavvio.WAV": restart_sound,
    "passaggioTutor.WAV": section_start_sound,
    "fineTutor.WAV": section_end_sound,
    "alarm.wav": alarm_sound,
}


def write(path, samples):
    scale = PEAK / (max(abs(v) for v in samples) or 1.0)
    frames = b"".join(struct.pack("<h", int(round(v * scale))) for v in samples)
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources" / "sounds"
    folder.mkdir(parents=True, exist_ok=True)
    for name, make in SOUNDS.items():
        samples = make()
        write(folder / name, samples)
        print(f"{name}: {len(samples) / RATE:.2f} s")


if __name__ == "__main__":
    main()
