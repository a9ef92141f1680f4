/*
 * Reads the document's leading record in two forms: as stored, and after convertPreamble has
 * rewritten its multi-byte fields in place. The stored readers fit only before that call and the
 * host readers only after it. No mark of the current form is kept here, so the caller must track
 * it and supply a whole record.
 */
#include "codec/preamble.h"

#include "security/common/byte_order.h"

#include <cstring>

namespace codec {
namespace {

// A 16-bit field left out of this list would stay big-endian while its host reader took it as
// native.
constexpr uint32_t kHalfWordFields[] = {
    preamble_offset::kVersion, preamble_offset::kCipherId,   preamble_offset::kDocumentDigestId,
    preamble_offset::kKeyBits, preamble_offset::kEntryCount, preamble_offset::kKdfRounds,
};

// Host-order values are kept as native bytes; memcpy is the only portable way
// to read them back at an unaligned offset.
uint16_t loadHost16(const uint8_t* p) {
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t loadHost32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

bool hasMagic(const uint8_t* record) {
    return std::memcmp(record, kMagic, kMagicSize) == 0;
}

// Takes the number, not the record's bytes; an exact match, so 0x0104 is refused.
bool isKnownVersion(uint16_t version) {
    return version == kVersion102 || version == kVersion103;
}

// Run once per record: on a little-endian host, version bytes 01 02 become 02 01, and a second run
// would swap them back.
void convertPreamble(uint8_t* record) {
    for (const uint32_t offset : kHalfWordFields) {
        const uint16_t value = security::loadBigEndian16(record + offset);
        std::memcpy(record + offset, &value, sizeof value);
    }
    const uint32_t flags = security::loadBigEndian32(record + preamble_offset::kDocumentFlags);
    std::memcpy(record + preamble_offset::kDocumentFlags, &flags, sizeof flags);
}

uint16_t storedVersion(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kVersion);
}
uint16_t storedCipherId(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kCipherId);
}
uint16_t storedDocumentDigestId(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kDocumentDigestId);
}
uint16_t storedKeyBits(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kKeyBits);
}
uint16_t storedEntryCount(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kEntryCount);
}
uint32_t storedDocumentFlags(const uint8_t* r) {
    return security::loadBigEndian32(r + preamble_offset::kDocumentFlags);
}
// Bytes 19 and 20 combined high byte first: 03 E8 gives 1000.
uint16_t storedKdfRounds(const uint8_t* r) {
    return security::loadBigEndian16(r + preamble_offset::kKdfRounds);
}

uint16_t hostVersion(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kVersion);
}
uint16_t hostCipherId(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kCipherId);
}
uint16_t hostDocumentDigestId(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kDocumentDigestId);
}
uint16_t hostKeyBits(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kKeyBits);
}
uint16_t hostEntryCount(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kEntryCount);
}
// Offset 14 is not a multiple of 4, hence the copying load.
uint32_t hostDocumentFlags(const uint8_t* c) {
    return loadHost32(c + preamble_offset::kDocumentFlags);
}
uint16_t hostKdfRounds(const uint8_t* c) {
    return loadHost16(c + preamble_offset::kKdfRounds);
}

} // namespace codec
