#!/usr/bin/env python3
"""PDF-like input for the bench scripts: page objects with text content streams
and about 30 % incompressible image data, from a fixed seed.

    pdf_like.py FILE TOTAL_BYTES            one file of TOTAL_BYTES
    pdf_like.py FOLDER TOTAL_BYTES COUNT    COUNT files fileNN.pdf sharing TOTAL_BYTES
"""
import os
import random
import sys

rng = random.Random(2026)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]


def text_stream():
    ops = []
    for _ in range(rng.randint(40, 120)):
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 12)))
        ops.append(b"BT /F%d %d Tf %d %d Td (%s) Tj ET" % (
            rng.randint(1, 4), rng.randint(8, 14), rng.randint(36, 540), rng.randint(36, 760), line))
        if rng.random() < 0.3:
            ops.append(b"%.2f %.2f %.2f rg %d %d %d %d re f" % (
                rng.random(), rng.random(), rng.random(),
                rng.randint(0, 600), rng.randint(0, 800), rng.randint(1, 200), rng.randint(1, 50)))
    return b"\n".join(ops)


def blocks():
    """32 distinct 1 MiB blocks, each about 70 % page objects and 30 % image data."""
    made, number = [], 1
    for _ in range(32):
        block = bytearray()
        while len(block) < 1 << 20:
            if rng.random() < 0.3:
                body = rng.randbytes(rng.randint(8000, 40000))
                kind = b"/Type /XObject /Subtype /Image /Filter /DCTDecode"
            else:
                body = text_stream()
                kind = b"/Type /Page"
            block += b"%d 0 obj\n<< %s /Length %d >>\nstream\n%s\nendstream\nendobj\n" % (
                number, kind, len(body), body)
            number += 1
        made.append(bytes(block[:1 << 20]))
    return made


def write_file(path, size, source, index):
    """Writes size bytes to path from the blocks in turn; returns the next block index."""
    with open(path, "wb") as out:
        out.write(b"%PDF-1.7\n")
        written = 9
        while written < size:
            piece = source[index % len(source)][: size - written]
            out.write(piece)
            written += len(piece)
            index += 1
    return index


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    target, total = sys.argv[1], int(sys.argv[2])
    source = blocks()
    if len(sys.argv) == 3:
        write_file(target, total, source, 0)
        return
    count = int(sys.argv[3])
    index = 0
    for n in range(count):
        index = write_file(os.path.join(target, "file%02d.pdf" % n), total // count, source, index)


main()
