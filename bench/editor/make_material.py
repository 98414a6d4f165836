#!/usr/bin/env python3
"""Writes tone.wav and programme.wav (48 kHz, stereo, 16 bit) into a folder:
the signals of EditorBenchAudio.h, for a program fed through its audio input
(tools/swapcount/standalone_frames.sh).

    python3 bench/editor/make_material.py <folder> [seconds]
"""
import math
import struct
import sys
import wave

RATE = 48000
MASK = (1 << 64) - 1


def tone(count):
    for n in range(count):
        yield 0.25 * math.sin(2 * math.pi * 220.0 * n / RATE)


def programme(count):
    state = 0x9E3779B97F4A7C15
    for n in range(count):
        t = n / RATE
        beat = math.fmod(t, 0.5)
        kick = 0.6 * math.exp(-beat * 12.0) * math.sin(2 * math.pi * (55.0 + 60.0 * math.exp(-beat * 30.0)) * beat)
        offbeat = math.fmod(t + 0.25, 0.5)
        state = (state * 6364136223846793005 + 1442695040888963407) & MASK
        noise = (state >> 11) * (2.0 / 9007199254740992.0) - 1.0
        hat = 0.12 * math.exp(-offbeat * 60.0) * noise
        swell = 0.5 - 0.5 * math.cos(2 * math.pi * t / 4.0)
        pad = 0.08 * swell * sum(math.sin(2 * math.pi * f * t) for f in (220.0, 277.18, 329.63))
        rest = math.fmod(t, 8.0) >= 7.0
        yield (0.001 if rest else 1.0) * (kick + hat + pad)


def write(path, samples):
    frames = bytearray()
    for v in samples:
        s = max(-32767, min(32767, int(round(v * 32767))))
        frames += struct.pack("<hh", s, s)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    folder = sys.argv[1]
    count = RATE * int(sys.argv[2] if len(sys.argv) > 2 else 60)
    write(folder + "/tone.wav", tone(count))
    write(folder + "/programme.wav", programme(count))


if __name__ == "__main__":
    main()
