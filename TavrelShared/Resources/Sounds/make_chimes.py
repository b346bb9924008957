#!/usr/bin/env python3
"""Writes the two Pomodoro chimes bundled with the application: a bright single ping when a focus
phase begins and a softer two-note glass chime when a break begins. Synthesised decaying sine
partials, 16-bit mono PCM at 22,050 Hz; run it again to regenerate the files beside it."""

import math
import struct
import wave
from pathlib import Path

RATE = 22050


def tone(partials, seconds, decay, attack=0.004):
    """Sum of (frequency, amplitude, start) partials with a short attack and an exponential decay."""
    samples = []
    for i in range(int(RATE * seconds)):
        t = i / RATE
        value = 0.0
        for frequency, amplitude, start in partials:
            if t < start:
                continue
            local = t - start
            envelope = min(1.0, local / attack) * math.exp(-local * decay)
            value += amplitude * envelope * math.sin(2 * math.pi * frequency * local)
        samples.append(value)
    # A 20 ms fade keeps the end free of a click.
    fade = int(RATE * 0.02)
    for i in range(fade):
        samples[-1 - i] *= i / fade
    return samples


def write(path, samples, peak=0.6):
    loudest = max(abs(s) for s in samples) or 1.0
    frames = b"".join(struct.pack("<h", int(s / loudest * peak * 32767)) for s in samples)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def main():
    here = Path(__file__).resolve().parent
    # Focus: one bright note (E6) with a faint octave.
    write(here / "focus-chime.wav", tone([(1318.5, 1.0, 0.0), (2637.0, 0.25, 0.0)], 0.7, 6.0))
    # Break: two gentle notes a fifth apart (A5, E6), the second a little later.
    write(here / "break-chime.wav",
          tone([(880.0, 0.8, 0.0), (1760.0, 0.15, 0.0), (1318.5, 0.7, 0.12), (2637.0, 0.1, 0.12)], 1.0, 4.5))


if __name__ == "__main__":
    main()
