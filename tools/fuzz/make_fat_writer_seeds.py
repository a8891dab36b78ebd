#!/usr/bin/env python3
"""Seeds for fuzz_fat_writer: sequences of DOS operations in the target's
input encoding, one file each, on each of its volumes.

Usage: make_fat_writer_seeds.py DIR
"""
import os
import struct
import sys

# Volumes, as the first byte picks them.
FAT12_160, FAT12_360, FAT16, FAT32 = range(4)
# Folders and file names, as indices into the target's tables.
ROOT, D1, D1_D2, D3, D1_D2_D4 = range(5)
A_TXT, B, LONGNAME, C_X, AUTOEXEC, Z_EX_, D3_FILE = range(7)
# Bits of a write's "how" byte beside its piece count.
IMAGE_WHILE_OPEN, SEEN_WHILE_OPEN, TIMED, DISCARD = 0x08, 0x10, 0x20, 0x40


def word(value):
    return struct.pack("<H", value)


def stamp(hours, minutes, seconds, year, month, day):
    time = hours << 11 | minutes << 5 | seconds // 2
    date = (year - 1980) << 9 | (month - 1) << 5 | (day - 1)
    return word(time) + word(date)


def write(folder, name, pieces, how=0, when=(12, 0, 0, 1994, 5, 17)):
    out = bytes([0, folder, name, len(pieces) | how])
    for length, seed in pieces:
        out += word(length) + bytes([seed])
    return out + stamp(*when)


def mkdir(folder):
    return bytes([2, folder - 1])


def unlink(folder, name):
    return bytes([3, folder, name])


def set_time(folder, name, when):
    return bytes([4, folder, name]) + stamp(*when)


def read(folder, name):
    return bytes([5, folder, name])


REMOUNT = bytes([6])
ON_DISK = bytes([8])

SEEDS = {
    # Files in the root and a folder, read back, the drive mounted again,
    # one replaced, a time set, one deleted.
    "basic": bytes([FAT12_160]) + write(ROOT, A_TXT, [(100, 1)]) + mkdir(D1)
    + write(D1, B, [(3000, 2), (1, 3), (511, 4)], SEEN_WHILE_OPEN | IMAGE_WHILE_OPEN) + read(D1, B) + ON_DISK
    + REMOUNT
    + write(ROOT, A_TXT, [(2048, 5)], TIMED) + set_time(D1, B, (23, 59, 58, 2020, 12, 31))
    + unlink(ROOT, A_TXT) + read(ROOT, A_TXT),
    # Large files until the floppy is full: short writes, failed closes.
    "full": bytes([FAT12_360]) + b"".join(write(ROOT, n, [(30000, n), (30000, n + 9), (30000, n + 17)])
                                          for n in range(7))
    + write(ROOT, A_TXT, [(29999, 40)], IMAGE_WHILE_OPEN) + unlink(ROOT, B) + write(ROOT, B, [(10, 41)]) + ON_DISK,
    # Folders three deep, discarded writes, a file and a folder named alike.
    "folders": bytes([FAT16]) + mkdir(D1) + mkdir(D1_D2) + mkdir(D1_D2_D4) + mkdir(D3)
    + write(D1_D2_D4, LONGNAME, [(5000, 7)], SEEN_WHILE_OPEN | TIMED)
    + write(D1_D2_D4, LONGNAME, [(9000, 8)], DISCARD) + read(D1_D2_D4, LONGNAME)
    + write(ROOT, D3_FILE, [(10, 9)]) + unlink(ROOT, D3_FILE) + mkdir(D3)
    + b"".join(write(D3, n % 7, [(700 * n, n)]) for n in range(1, 12)) + REMOUNT + read(D3, C_X),
    # FAT32: the root in clusters, replaced files, times, a mount again.
    "fat32": bytes([FAT32]) + write(ROOT, AUTOEXEC, [(40, 1)], TIMED) + mkdir(D1)
    + write(D1, Z_EX_, [(20000, 2), (20000, 3)], IMAGE_WHILE_OPEN) + ON_DISK + REMOUNT + write(D1, Z_EX_, [(100, 4)], SEEN_WHILE_OPEN)
    + write(ROOT, AUTOEXEC, [(0, 0)], DISCARD) + set_time(ROOT, AUTOEXEC, (1, 2, 4, 1980, 1, 1))
    + unlink(D1, Z_EX_) + b"".join(write(ROOT, n % 6, [(513, n)]) for n in range(20)),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(sys.argv[1], name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
