// Hand-made 30-byte document preambles for runs that end before or at the
// key derivation, where no encoded entry is needed.
#pragma once

#include <cstdint>
#include <string>

namespace reader_test {

struct PreambleFields {
    std::string magic = "emdf";
    uint16_t version = 0x0102;
    uint16_t cipherId = 5;         // AES
    uint16_t documentDigestId = 3; // SHA-256
    uint16_t keyBits = 256;
    uint16_t entryCount = 0;
    uint32_t flags = 0;
    uint8_t kdfKind = 7; // names no key derivation: decode fails with -25
    uint16_t kdfRounds = 0;
    uint8_t contentDigestId = 0;
};

inline std::string makePreamble(const PreambleFields& fields) {
    std::string bytes(30, '\0');
    auto put16 = [&](size_t at, uint16_t value) {
        bytes[at] = static_cast<char>(value >> 8);
        bytes[at + 1] = static_cast<char>(value);
    };
    bytes.replace(0, 4, fields.magic.substr(0, 4));
    put16(4, fields.version);
    put16(6, fields.cipherId);
    put16(8, fields.documentDigestId);
    put16(10, fields.keyBits);
    put16(12, fields.entryCount);
    for (int index = 0; index < 4; ++index) {
        bytes[14 + index] = static_cast<char>(fields.flags >> (24 - 8 * index));
    }
    bytes[18] = static_cast<char>(fields.kdfKind);
    put16(19, fields.kdfRounds);
    bytes[21] = static_cast<char>(fields.contentDigestId);
    return bytes;
}

} // namespace reader_test
