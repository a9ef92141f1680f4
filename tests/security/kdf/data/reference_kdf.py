#!/usr/bin/env python3
"""Reference values for the key derivation tests, in plain Python.

PBKDF2 (key set-up form): with user name N, password P, salt S, count c,
U1 = HMAC(P, N || S || BE32(1)), Uj = HMAC(P, U(j-1)), T1 = U1 ^ ... ^ Uc;
chained blocks: Ti = T(i-1) ^ HMAC(P, S || BE32(i)); unchained blocks are
standard PBKDF2 blocks. Each derive call continues with the next block.
HMAC-SHA-256 is Python's hmac; HMAC-Keccak-256 (B = 136) is RFC 2104 over the
Keccak-256 of ../../digest/data/reference_hashes.py. Empty-user-name cases are
also checked here against hashlib.pbkdf2_hmac.

SimpleKdf: Digest(2) widened to L over N, trailer(N), P, trailer(P), where
trailer(n) = ~BE32((n mod 65536) << 16), using reference_widened.py.

Usage: reference_kdf.py > kdf_vectors.txt
"""
import hashlib
import hmac
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "digest", "data"))
import reference_hashes  # noqa: E402
import reference_widened  # noqa: E402


def hmac_sha256(key, data):
    return hmac.new(key, data, hashlib.sha256).digest()


def hmac_keccak256(key, data):
    block = 136
    if len(key) > block:
        key = reference_hashes.keccak(key, 256)
    key = key + bytes(block - len(key))
    inner = reference_hashes.keccak(bytes(k ^ 0x36 for k in key) + data, 256)
    return reference_hashes.keccak(bytes(k ^ 0x5C for k in key) + inner, 256)


PRFS = {"sha256": hmac_sha256, "keccak256": hmac_keccak256}


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def derive(prf, key, prefix, salt, count, chained, lengths):
    """Outputs of successive derive calls of the given lengths."""
    state = {"index": 0, "accumulator": None}

    def next_block():
        state["index"] += 1
        index = state["index"]
        message = salt + struct.pack(">I", index)
        if index == 1:
            message = prefix + message
        u = prf(key, message)
        if index > 1 and chained:
            state["accumulator"] = xor(state["accumulator"], u)
            return
        state["accumulator"] = u
        for _ in range(count - 1):
            u = prf(key, u)
            state["accumulator"] = xor(state["accumulator"], u)

    outputs = []
    for length in lengths:
        out = b""
        if state["index"] == 0:
            next_block()
            out += state["accumulator"][:length]
        while len(out) < length:
            next_block()
            out += state["accumulator"][:length - len(out)]
        outputs.append(out)
    return outputs


def trailer(n):
    return struct.pack(">I", ~((n & 0xFFFF) << 16) & 0xFFFFFFFF)


SALT = bytes((7 * i + 11) % 256 for i in range(32))
LONG_PASSWORD = bytes(range(33, 33 + 70))  # longer than the SHA-256 pad
KECCAK_LONG_PASSWORD = bytes(i % 256 for i in range(140))  # longer than the Keccak pad

PBKDF2_CASES = [
    # prf, form, user, password, iterations, chained, derive lengths
    ("sha256", "adapter", b"", b"password", 1, 1, [32]),
    ("sha256", "adapter", b"", b"password", 2, 1, [32]),
    ("sha256", "adapter", b"", b"password", 1000, 1, [32]),
    ("sha256", "adapter", b"", LONG_PASSWORD, 3, 1, [32]),
    ("sha256", "adapter", b"alice", b"password", 1000, 1, [32]),
    ("sha256", "adapter", b"alice", b"password", 100, 1, [48]),
    ("sha256", "adapter", b"alice", b"password", 100, 1, [20, 20]),
    ("sha256", "adapter", b"alice", b"password", 100, 1, [24, 40]),
    ("sha256", "adapter", b"", b"password", 100, 0, [48]),
    ("sha256", "plain", b"alice", b"password", 100, 1, [32]),
    ("keccak256", "adapter", b"", b"password", 1, 1, [32]),
    ("keccak256", "adapter", b"bob", b"secret", 20, 1, [32]),
    ("keccak256", "adapter", b"bob", b"secret", 20, 1, [48]),
    ("keccak256", "adapter", b"", KECCAK_LONG_PASSWORD, 5, 1, [32]),
]

SIMPLE_CASES = [
    (b"alice", b"password", 8),
    (b"alice", b"password", 16),
    (b"alice", b"password", 20),
    (b"alice", b"password", 24),
    (b"alice", b"password", 32),
    (b"", b"", 32),
    (b"u", bytes(range(256)) + bytes(44), 24),
]


def hexfield(data):
    return data.hex() if data else "-"


def main():
    out = sys.stdout
    out.write("# pbkdf2 prf form user password salt iterations chained lengths outputs\n")
    out.write("# simple user password length output; '-' is empty; lists are comma-separated\n")
    for prf_name, form, user, password, count, chained, lengths in PBKDF2_CASES:
        prf = PRFS[prf_name]
        key, prefix = (password, user) if form == "adapter" else (user, password)
        outputs = derive(prf, key, prefix, SALT, count, chained, lengths)
        if prf_name == "sha256" and not user and (not chained or len(outputs[0]) <= 32):
            standard = hashlib.pbkdf2_hmac("sha256", password, SALT, count, len(outputs[0]))
            assert outputs[0] == standard
        out.write(f"pbkdf2 {prf_name} {form} {hexfield(user)} {hexfield(password)} {SALT.hex()} "
                  f"{count} {chained} {','.join(map(str, lengths))} "
                  f"{','.join(o.hex() for o in outputs)}\n")
    for user, password, length in SIMPLE_CASES:
        pieces = [user, trailer(len(user)), password, trailer(len(password))]
        value = reference_widened.widened(2, length, pieces) if length != 20 else \
            hashlib.sha1(b"".join(pieces)).digest()
        out.write(f"simple {hexfield(user)} {hexfield(password)} {length} {value.hex()}\n")


if __name__ == "__main__":
    main()
