// Explicit byte-order loads and stores. The document format is big-endian; the
// stored CBC ciphertext words are little-endian. Every call site says which.
#pragma once

#include <cstdint>

namespace security {

inline uint16_t loadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((uint16_t{p[0]} << 8) | p[1]);
}

inline uint32_t loadBigEndian32(const uint8_t* p) {
    // Each byte is widened before shifting, since a plain byte promotes to int and 0x80 or more
    // shifted by 24 would reach the sign bit. Bytes 12 34 56 78 (hex) give 0x12345678 on any host,
    // at any alignment.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint64_t loadBigEndian64(const uint8_t* p) {
    // The high half becomes 64 bits wide first, because shifting a 32-bit value by 32 is
    // undefined.
    return (uint64_t{loadBigEndian32(p)} << 32) | loadBigEndian32(p + 4);
}

inline uint32_t loadLittleEndian32(const uint8_t* p) {
    // The same bytes 12 34 56 78 give 0x78563412 here.
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

inline uint64_t loadLittleEndian64(const uint8_t* p) {
    return (uint64_t{loadLittleEndian32(p + 4)} << 32) | loadLittleEndian32(p);
}

inline void storeBigEndian16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void storeBigEndian32(uint8_t* p, uint32_t v) {
    // The cast keeps only the low eight bits, so higher bits left by the shift drop out.
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void storeBigEndian64(uint8_t* p, uint64_t v) {
    storeBigEndian32(p, static_cast<uint32_t>(v >> 32));
    storeBigEndian32(p + 4, static_cast<uint32_t>(v));
}

inline void storeLittleEndian32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline void storeLittleEndian64(uint8_t* p, uint64_t v) {
    storeLittleEndian32(p, static_cast<uint32_t>(v));
    storeLittleEndian32(p + 4, static_cast<uint32_t>(v >> 32));
}

} // namespace security
