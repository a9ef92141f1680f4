// The plain 30-byte record at the front of every document, its field offsets
// and flag bits, and the conversion of its multi-byte fields to host order.
// All multi-byte fields are stored big-endian; kdfRounds (offset 19) is not aligned.
#pragma once

#include <cstdint>

namespace codec {

constexpr uint32_t kPreambleSize = 30;
constexpr uint32_t kSaltSize = 32;
constexpr uint32_t kMagicSize = 4;
constexpr uint8_t kMagic[kMagicSize] = {'e', 'm', 'd', 'f'};

constexpr uint16_t kVersion102 = 0x0102;
constexpr uint16_t kVersion103 = 0x0103;

constexpr uint32_t kFlagNoCredentials = 0x80000000u;
constexpr uint32_t kFlagInfoBlock = 0x40000000u;
constexpr uint32_t kFlagNoUserName = 0x10000000u;
constexpr uint32_t kFlagContinuous = 0x08000000u;

// Byte offsets of the fields within the record.
namespace preamble_offset {
constexpr uint32_t kVersion = 4;
constexpr uint32_t kCipherId = 6;
constexpr uint32_t kDocumentDigestId = 8;
constexpr uint32_t kKeyBits = 10;
constexpr uint32_t kEntryCount = 12;
constexpr uint32_t kDocumentFlags = 14;
constexpr uint32_t kKdfKind = 18;
constexpr uint32_t kKdfRounds = 19;
constexpr uint32_t kContentDigestId = 21;
constexpr uint32_t kReserved = 22;
} // namespace preamble_offset

// True when the record begins with "emdf".
bool hasMagic(const uint8_t* record);
// True for the two format versions this reader knows.
bool isKnownVersion(uint16_t version);

// In place, stored (big-endian) -> host order: the 16-bit fields at 4, 6, 8,
// 10, 12 and 19 and the 32-bit field at 14. The other bytes are untouched.
void convertPreamble(uint8_t* record);

// Fields of a record as stored in the file (big-endian).
uint16_t storedVersion(const uint8_t* record);
uint16_t storedCipherId(const uint8_t* record);
uint16_t storedDocumentDigestId(const uint8_t* record);
uint16_t storedKeyBits(const uint8_t* record);
uint16_t storedEntryCount(const uint8_t* record);
uint32_t storedDocumentFlags(const uint8_t* record);
uint16_t storedKdfRounds(const uint8_t* record);

// Fields of a record after convertPreamble (host order).
uint16_t hostVersion(const uint8_t* converted);
uint16_t hostCipherId(const uint8_t* converted);
uint16_t hostDocumentDigestId(const uint8_t* converted);
uint16_t hostKeyBits(const uint8_t* converted);
uint16_t hostEntryCount(const uint8_t* converted);
uint32_t hostDocumentFlags(const uint8_t* converted);
uint16_t hostKdfRounds(const uint8_t* converted);

// Single-byte fields read the same in either form.
inline uint8_t kdfKind(const uint8_t* record) {
    return record[preamble_offset::kKdfKind];
}
inline uint8_t contentDigestId(const uint8_t* record) {
    return record[preamble_offset::kContentDigestId];
}

} // namespace codec
