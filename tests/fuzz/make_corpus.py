#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus: small XM modules that reach every part of
the loader, the replayer's commands and the mixer's loop kinds."""
import math
import os
import struct
import sys


def pattern(rows, channels, cells):
    """cells: {(row, channel): (note, instrument, volume, effect, param)}"""
    data = bytearray()
    for r in range(rows):
        for c in range(channels):
            n, i, v, e, p = cells.get((r, c), (0, 0, 0, 0, 0))
            mask = (1 if n else 0) | (2 if i else 0) | (4 if v else 0) | (8 if e else 0) | (16 if p else 0)
            if mask == 31:
                data += bytes([n, i, v, e, p])
            else:
                data.append(0x80 | mask)
                for bit, val in ((1, n), (2, i), (4, v), (8, e), (16, p)):
                    if mask & bit:
                        data.append(val)
    return struct.pack('<IBHH', 9, 0, rows, len(data)) + bytes(data)


def delta(frames, bits):
    out = bytearray()
    prev = 0
    for f in frames:
        if bits == 8:
            out.append((f - prev) & 0xFF)
        else:
            out += struct.pack('<H', (f - prev) & 0xFFFF)
        prev = f
    return bytes(out)


def instrument(samples):
    """samples: list of (frames, bits, loop_kind, loop_start, loop_len, volume, finetune, panning, relnote)"""
    if not samples:
        return struct.pack('<I22sBH', 29, b'empty', 0, 0)
    head = struct.pack('<I22sBH', 263, b'ins', 0, len(samples))
    head += struct.pack('<I', 40) + bytes([i % len(samples) for i in range(96)])
    head += bytes(96) + bytes(14) + struct.pack('<H', 256) + bytes(22)
    hdrs = bytearray()
    datas = bytearray()
    for frames, bits, kind, ls, ll, vol, fine, pan, rel in samples:
        scale = 2 if bits == 16 else 1
        type_byte = {1: 0, 2: 1, 4: 2}[kind] | (0x10 if bits == 16 else 0)
        hdrs += struct.pack('<IIIBbBBbB22s', len(frames) * scale, ls * scale, ll * scale, vol, fine, type_byte,
                            pan, rel, 0, b'smp')
        datas += delta(frames, bits)
    return head + bytes(hdrs) + bytes(datas)


def module(channels, orders, patterns, instruments, tempo=6, bpm=125, linear=True, restart=0):
    h = b'Extended Module: ' + b'seed'.ljust(20, b'\0') + b'\x1a' + b'tarnis'.ljust(20, b'\0')
    h += struct.pack('<HI', 0x0104, 276)
    h += struct.pack('<HHHHHHHH', len(orders), restart, channels, len(patterns), len(instruments),
                     1 if linear else 0, tempo, bpm)
    h += bytes(orders).ljust(256, b'\0')
    return h + b''.join(patterns) + b''.join(instruments)


def wave(n, period, amp, bits):
    peak = 127 if bits == 8 else 32767
    return [int(round(amp * peak * math.sin(2 * math.pi * i / period))) for i in range(n)]


def main(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    sq8 = instrument([(wave(64, 32, 0.8, 8), 8, 2, 0, 64, 64, 0, 128, 0)])
    pp16 = instrument([(wave(80, 40, 0.7, 16), 16, 4, 32, 48, 48, -16, 64, 12)])
    oneshot = instrument([(wave(1000, 50, 0.9, 8), 8, 1, 0, 0, 64, 20, 200, -12),
                          (wave(300, 30, 0.5, 16), 16, 2, 100, 150, 40, 0, 128, 0)])
    seeds = {}
    # Notes, arpeggio, slides, volume commands on two channels.
    cells = {(0, 0): (49, 1, 0, 0, 0x47), (0, 1): (37, 2, 0, 0xA, 0x0F), (4, 0): (52, 0, 0, 2, 0x08),
             (8, 0): (49, 1, 0, 3, 0x10), (8, 1): (0, 0, 0, 0xC, 0x20), (12, 0): (97, 0, 0, 0, 0),
             (12, 1): (40, 3, 0, 9, 0x02), (14, 1): (0, 0, 0, 0xE, 0xB4)}
    seeds['commands.xm'] = module(2, [0, 1], [pattern(16, 2, cells), pattern(8, 2, {(0, 0): (61, 1, 0, 20, 0)})],
                                  [sq8, pp16, oneshot])
    # Pattern loop, note delay, speed and BPM changes, Amiga periods.
    cells = {(0, 0): (49, 1, 0, 0xF, 3), (1, 0): (0, 0, 0, 0xE, 0x60), (2, 0): (51, 1, 0, 0xE, 0xD2),
             (3, 0): (0, 0, 0, 0xE, 0x62), (4, 0): (0, 0, 0, 0xF, 0x50), (5, 0): (56, 2, 0, 0xF, 0)}
    seeds['loops_amiga.xm'] = module(1, [0, 0, 1], [pattern(8, 1, cells), pattern(4, 1, {})], [sq8, pp16],
                                     linear=False, restart=1)
    # Ping-pong and offsets past the loop on a 16-bit sample.
    cells = {(0, 0): (60, 1, 0, 9, 0x01), (2, 0): (60, 1, 0, 9, 0x10), (4, 0): (72, 1, 0, 5, 0x20)}
    seeds['pingpong.xm'] = module(1, [0], [pattern(8, 1, cells)], [pp16, instrument([])])
    # Missing pattern in the order table, empty pattern, no instruments.
    seeds['missing.xm'] = module(4, [0, 3, 1], [pattern(4, 4, {}), struct.pack('<IBHH', 9, 0, 64, 0)], [])
    for name, data in seeds.items():
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), 'corpus'))
