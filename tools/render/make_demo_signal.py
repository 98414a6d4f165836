#!/usr/bin/env python3
"""Writes the main job's demo signal: 4 s of 48 kHz, 16-bit stereo with a
kick-like pitch-swept burst every half second over a quiet tone and a little
noise, peaking near full scale so both products have something to compress
and clip. Standard library only, seeded, so every run hears the same file."""
import math
import random
import struct
import sys
import wave


def main(path):
    rate = 48000
    random.seed(1)
    frames = bytearray()
    for i in range(rate * 4):
        t = i / rate
        since_beat = t % 0.5
        burst = 0.9 * math.exp(-12 * since_beat) * math.sin(
            2 * math.pi * (60 + 200 * math.exp(-30 * since_beat)) * t)
        tone = 0.2 * math.sin(2 * math.pi * 440 * t)
        noise = 0.05 * (2 * random.random() - 1)
        left = max(-1.0, min(1.0, burst + tone + noise))
        right = max(-1.0, min(1.0, burst + 0.8 * tone + noise))
        frames += struct.pack('<hh', int(left * 32767), int(right * 32767))
    with wave.open(path, 'wb') as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_demo_signal.py OUT.wav')
    main(sys.argv[1])
