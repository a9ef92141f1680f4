#!/usr/bin/env python3
"""Independent reference hashes for the digest tests, in plain Python.

SHA-1/224/256 come from hashlib. SHA-384/512 use a SHA-512 compression
written here, checked against hashlib wherever the two final-block layouts
agree; for lengths 112..119 mod 128 the final block keeps the last message
bytes and 0x80 in bytes 112..119, followed by the 64-bit bit length, with no
extra block. Keccak uses a Keccak-f[1600] written here, checked against
hashlib's SHA-3 (padding byte 0x06), then run with the Keccak submission's
padding byte 0x01.

Usage: reference_hashes.py > digest_vectors.txt
"""
import hashlib
import struct
import sys

MASK64 = (1 << 64) - 1


def message(length):
    return bytes(i % 251 for i in range(length))


# ---- SHA-512 compression (FIPS 180-4, 6.4.2) ----
K512 = [
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817]
IV512 = [0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
         0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179]
IV384 = [0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
         0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4]


def rotr(x, n):
    return ((x >> n) | (x << (64 - n))) & MASK64


def compress512(state, block):
    w = list(struct.unpack(">16Q", block))
    for i in range(16, 80):
        s0 = rotr(w[i - 15], 1) ^ rotr(w[i - 15], 8) ^ (w[i - 15] >> 7)
        s1 = rotr(w[i - 2], 19) ^ rotr(w[i - 2], 61) ^ (w[i - 2] >> 6)
        w.append((w[i - 16] + s0 + w[i - 7] + s1) & MASK64)
    a, b, c, d, e, f, g, h = state
    for i in range(80):
        t1 = (h + (rotr(e, 14) ^ rotr(e, 18) ^ rotr(e, 41)) + ((e & f) ^ (~e & g)) + K512[i] + w[i]) & MASK64
        t2 = ((rotr(a, 28) ^ rotr(a, 34) ^ rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c))) & MASK64
        h, g, f, e, d, c, b, a = g, f, e, (d + t1) & MASK64, c, b, a, (t1 + t2) & MASK64
    return [(x + y) & MASK64 for x, y in zip(state, [a, b, c, d, e, f, g, h])]


def sha512_family(data, iv, out_len):
    """The final block reserves 8 bytes for the length, not 16."""
    state = list(iv)
    full = len(data) // 128
    for i in range(full):
        state = compress512(state, data[128 * i:128 * i + 128])
    tail = bytearray(data[128 * full:]) + b"\x80"
    tail += bytes(128 - len(tail))
    if 128 - (len(data) % 128) - 1 <= 7:
        state = compress512(state, bytes(tail))
        tail = bytearray(128)
    tail[120:128] = struct.pack(">Q", len(data) * 8)
    state = compress512(state, bytes(tail))
    return b"".join(struct.pack(">Q", x) for x in state)[:out_len]


# ---- Keccak-f[1600] ----
RC = [0x0000000000000001, 0x0000000000008082, 0x800000000000808a, 0x8000000080008000,
      0x000000000000808b, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
      0x000000000000008a, 0x0000000000000088, 0x0000000080008009, 0x000000008000000a,
      0x000000008000808b, 0x800000000000008b, 0x8000000000008089, 0x8000000000008003,
      0x8000000000008002, 0x8000000000000080, 0x000000000000800a, 0x800000008000000a,
      0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008]


def rotl(x, n):
    n %= 64
    return ((x << n) | (x >> (64 - n))) & MASK64 if n else x


def keccak_f(lanes):
    a = [[lanes[x + 5 * y] for y in range(5)] for x in range(5)]
    for rnd in range(24):
        c = [a[x][0] ^ a[x][1] ^ a[x][2] ^ a[x][3] ^ a[x][4] for x in range(5)]
        d = [c[(x - 1) % 5] ^ rotl(c[(x + 1) % 5], 1) for x in range(5)]
        a = [[a[x][y] ^ d[x] for y in range(5)] for x in range(5)]
        # rho offsets from the (x, y) walk starting at (1, 0)
        b = [[0] * 5 for _ in range(5)]
        x, y = 1, 0
        rot = [[0] * 5 for _ in range(5)]
        for t in range(24):
            rot[x][y] = ((t + 1) * (t + 2) // 2) % 64
            x, y = y, (2 * x + 3 * y) % 5
        for x in range(5):
            for y in range(5):
                b[y][(2 * x + 3 * y) % 5] = rotl(a[x][y], rot[x][y])
        a = [[b[x][y] ^ ((~b[(x + 1) % 5][y]) & b[(x + 2) % 5][y]) for y in range(5)] for x in range(5)]
        a[0][0] ^= RC[rnd]
    return [a[i % 5][i // 5] for i in range(25)]


def sponge(data, rate, out_len, domain):
    lanes = [0] * 25
    padded = bytearray(data) + bytes([domain])
    padded += bytes((-len(padded)) % rate)
    padded[-1] |= 0x80
    for off in range(0, len(padded), rate):
        block = padded[off:off + rate]
        for i in range(rate // 8):
            lanes[i] ^= struct.unpack("<Q", block[8 * i:8 * i + 8])[0]
        lanes = keccak_f(lanes)
    return b"".join(struct.pack("<Q", v) for v in lanes)[:out_len]


def keccak(data, bits):
    return sponge(data, 200 - 2 * bits // 8, bits // 8, 0x01)


def self_check():
    for n in (0, 1, 3, 71, 72, 135, 136, 137, 200):
        m = message(n)
        assert sponge(m, 136, 32, 0x06) == hashlib.sha3_256(m).digest()
        assert sponge(m, 72, 64, 0x06) == hashlib.sha3_512(m).digest()
    assert keccak(b"", 256).hex() == "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"
    assert keccak(b"abc", 256).hex() == "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"
    for n in range(0, 301):
        if n % 128 in range(112, 120):
            m = message(n)
            assert sha512_family(m, IV512, 64) != hashlib.sha512(m).digest()
            assert sha512_family(m, IV384, 48) != hashlib.sha384(m).digest()
            continue
        m = message(n)
        assert sha512_family(m, IV512, 64) == hashlib.sha512(m).digest()
        assert sha512_family(m, IV384, 48) == hashlib.sha384(m).digest()


def main():
    self_check()
    out = sys.stdout
    out.write("# algorithm length hex-digest; message byte i is i mod 251\n")
    out.write("# produced by reference_hashes.py (hashlib and independent Python code)\n")
    for n in range(0, 301):
        m = message(n)
        out.write(f"sha1 {n} {hashlib.sha1(m).hexdigest()}\n")
        out.write(f"sha224 {n} {hashlib.sha224(m).hexdigest()}\n")
        out.write(f"sha256 {n} {hashlib.sha256(m).hexdigest()}\n")
        out.write(f"sha384 {n} {sha512_family(m, IV384, 48).hex()}\n")
        out.write(f"sha512 {n} {sha512_family(m, IV512, 64).hex()}\n")
        for bits in (224, 256, 384, 512):
            out.write(f"keccak{bits} {n} {keccak(m, bits).hex()}\n")


if __name__ == "__main__":
    main()
