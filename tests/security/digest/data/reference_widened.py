#!/usr/bin/env python3
"""Reference values for the widened Digest output, from hashlib.

N = ceil(L / P) instances of one algorithm; every update is split on its own:
instance i < N-1 takes len // N bytes at i * (len // N), the last one the rest.
The N outputs are joined; when the surplus E = N*P - L is below L and at least
4, the surplus 4-byte groups are XORed cyclically over the first L // 4 groups.

Usage: reference_widened.py > widened_vectors.txt
"""
import hashlib
import sys

ALGORITHMS = {2: "sha1", 3: "sha256", 4: "sha512"}


def widened(algorithm_id, length, pieces):
    name = ALGORITHMS[algorithm_id]
    native = hashlib.new(name).digest_size
    count = -(-length // native)
    assert count <= 8
    instances = [hashlib.new(name) for _ in range(count)]
    for piece in pieces:
        share = len(piece) // count
        for i in range(count - 1):
            instances[i].update(piece[i * share:(i + 1) * share])
        instances[-1].update(piece[(count - 1) * share:])
    joined = b"".join(h.digest() for h in instances)
    surplus = len(joined) - length
    out = bytearray(joined)
    if 4 <= surplus < length:
        words = surplus // 4
        for j in range(length // 4):
            for k in range(4):
                out[4 * j + k] ^= joined[length + 4 * (j % words) + k]
    return bytes(out[:length])


CASES = [
    # algorithm id, length, the updates in order
    (2, 8, [b"The quick brown fox"]),
    (2, 16, [b"The quick brown fox"]),
    (2, 24, [b"The quick brown fox"]),
    (2, 32, [b"The quick brown fox"]),
    (2, 24, [b"The quick ", b"brown fox"]),
    (2, 8, [b"The quick ", b"brown fox"]),
    (2, 32, [b"", b"x", b"", b"odd"]),
    (3, 40, [b"The quick brown fox"]),
    (3, 100, [b"The quick brown fox"]),
    (3, 250, [b"The quick brown fox"]),
    (3, 100, [bytes(range(256)) * 3]),
]


def main():
    out = sys.stdout
    out.write("# algorithm-id length piece|piece|... hex-output (pieces in hex, empty piece as nothing between bars)\n")
    for algorithm_id, length, pieces in CASES:
        text = "|".join(p.hex() for p in pieces)
        out.write(f"{algorithm_id} {length} {text} {widened(algorithm_id, length, pieces).hex()}\n")


if __name__ == "__main__":
    main()
