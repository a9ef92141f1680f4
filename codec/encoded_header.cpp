/*
 * Reads and writes the fixed record at the tail of an entry header, and parses one header at a
 * time from decrypted input. The accessors are shared by both formats: each takes its offset from
 * a layout table and works on the bytes that attach points at, so attach must come before any of
 * them. parseHeader reads one block, learns the full length from its first byte, reads the rest,
 * then attaches the record and tests its check word.
 */
#include "codec/encoded_header.h"

#include "codec/decode_error.h"
#include "codec/format_ids.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"
#include "security/common/constant_time.h"

#include <cstring>

namespace codec {
namespace {

constexpr uint32_t kStoredNever = 0xFFFFFFFFu;

// The name ends at 6 + 34 = 40, where the check word starts; reserved2 ends at 60, which leaves
// the 12 unused bytes.
constexpr SVCodecBase::EncodedHeader::Layout kLayout102{
    .recordSize = EncodedHeader102::kRecordSize,
    .kind = 0,
    .reserved1 = 44,
    .contentLength = 48,
    .expiry = 52,
    .reserved2 = 56,
    .name = 6,
    .nameSize = EncodedHeader102::kNameSize,
    .checkWord = 40,
};

// The name ends at 18 + 64 = 82, and the check word fills the last four bytes up to 86.
constexpr SVCodecBase::EncodedHeader::Layout kLayout103{
    .recordSize = EncodedHeader103::kRecordSize,
    .kind = 0,
    .reserved1 = 2,
    .contentLength = 6,
    .expiry = 10,
    .reserved2 = 14,
    .name = 18,
    .nameSize = EncodedHeader103::kNameSize,
    .checkWord = 82,
};

// Offset of the 0x0102 word that is written as zero together with the kind.
constexpr uint32_t kZeroWord102 = 2;

// Starts at 1 because the caller has already found byte 0 to be zero.
bool isEndMarker(const uint8_t* block, uint32_t blockSize) {
    for (uint32_t i = 1; i < blockSize; ++i) {
        if (block[i] != i) {
            return false;
        }
    }
    return true;
}

// The decrypted check word against ~T, compared like every secret-derived value.
bool hasCheckWord(const SVCodecBase::EncodedHeader& header, uint32_t expected) {
    uint8_t stored[4];
    uint8_t wanted[4];
    security::storeBigEndian32(stored, header.getCheckWord());
    security::storeBigEndian32(wanted, expected);
    return security::constantTimeEqual(stored, wanted, sizeof stored);
}

} // namespace

namespace SVCodecBase {

void EncodedHeader::attach(uint8_t* header, uint32_t totalLength) {
    // For 112 bytes in all, a 72-byte record starts at offset 40 and an 86-byte one at offset 26.
    record_ = header + totalLength - layout_.recordSize;
}

void EncodedHeader::clear() {
    std::memset(record_, 0, layout_.recordSize);
}

bool EncodedHeader::setName(const char* name) {
    const size_t length = std::strlen(name);
    // A name that fills the field exactly is accepted and stored without a zero byte, so readers
    // must also stop at nameSize.
    if (length > layout_.nameSize) {
        return false;
    }
    uint8_t* field = record_ + layout_.name;
    std::memset(field, 0, layout_.nameSize);
    std::memcpy(field, name, length);
    return true;
}

bool EncodedHeader::getName(char* buffer, uint32_t bufferSize) const {
    // The longest name needs one byte more for the terminator: 35 for a 34-byte field.
    if (bufferSize <= layout_.nameSize) {
        return false;
    }
    const uint8_t* field = record_ + layout_.name;
    uint32_t length = 0;
    while (length < layout_.nameSize && field[length] != 0) {
        buffer[length] = static_cast<char>(field[length]);
        ++length;
    }
    buffer[length] = '\0';
    return true;
}

void EncodedHeader::setExpiry(int32_t time) {
    // The two forms of "never" differ, so the swap here must stay the mirror of the one in
    // getExpiry.
    const uint32_t stored = time == kExpiryNeverAsTime ? kStoredNever : static_cast<uint32_t>(time);
    security::storeBigEndian32(record_ + layout_.expiry, stored);
}

int32_t EncodedHeader::getExpiry() const {
    const uint32_t stored = security::loadBigEndian32(record_ + layout_.expiry);
    return stored == kStoredNever ? kExpiryNeverAsTime : static_cast<int32_t>(stored);
}

void EncodedHeader::setKind(uint16_t kind) {
    security::storeBigEndian16(record_ + layout_.kind, kind);
}

uint16_t EncodedHeader::getKind() const {
    return security::loadBigEndian16(record_ + layout_.kind);
}

void EncodedHeader::setReserved1(uint32_t value) {
    security::storeBigEndian32(record_ + layout_.reserved1, value);
}

void EncodedHeader::setContentLength(uint32_t value) {
    security::storeBigEndian32(record_ + layout_.contentLength, value);
}

uint32_t EncodedHeader::getContentLength() const {
    return security::loadBigEndian32(record_ + layout_.contentLength);
}

void EncodedHeader::setReserved2(uint32_t value) {
    security::storeBigEndian32(record_ + layout_.reserved2, value);
}

uint32_t EncodedHeader::getReserved2() const {
    return security::loadBigEndian32(record_ + layout_.reserved2);
}

void EncodedHeader::setCheckWord(uint32_t value) {
    security::storeBigEndian32(record_ + layout_.checkWord, value);
}

uint32_t EncodedHeader::getCheckWord() const {
    return security::loadBigEndian32(record_ + layout_.checkWord);
}

} // namespace SVCodecBase

EncodedHeader102::EncodedHeader102() : EncodedHeader(kLayout102) {}

void EncodedHeader102::setKind(uint16_t kind) {
    EncodedHeader::setKind(kind);
    // The kind takes bytes 0 and 1; this clears bytes 2 to 5, up to the name at 6.
    security::storeBigEndian32(record() + kZeroWord102, 0);
}

EncodedHeader103::EncodedHeader103() : EncodedHeader(kLayout103) {}

std::unique_ptr<SVCodecBase::EncodedHeader> createHeader(uint16_t version) {
    if (version > kVersion102) {
        return std::make_unique<EncodedHeader103>();
    }
    return std::make_unique<EncodedHeader102>();
}

void parseHeader(HeaderBlock& block, uint16_t version, BufferedInput& input,
                 security::Cipher& cipher) {
    PlainInput plain(input, &cipher);
    parseHeader(block, version, plain);
}

void parseHeader(HeaderBlock& block, uint16_t version, PlainInput& input) {
    // Reset first, so that an early return cannot leave the previous entry's header or length in
    // the block.
    block.discard();
    block.error = kDecodeOk;
    block.length = 0;
    SVCodecBase::EncodedHeader& header =
        version > kVersion102 ? static_cast<SVCodecBase::EncodedHeader&>(block.header103)
                              : block.header102;

    const uint32_t blockSize = input.blockSize();
    uint8_t* const buffer = block.buffer;
    if (input.read(buffer, blockSize) != blockSize) {
        block.error = kErrorTruncated;
        return;
    }

    const uint8_t lengthByte = buffer[0];
    if (lengthByte == 0) {
        if (!isEndMarker(buffer, blockSize)) {
            block.error = kErrorCorrupt;
            return;
        }
        block.length = blockSize;
        return;
    }

    // With 16-byte blocks, L = 100 gives 100 + 16 - 4 = 112, so 96 bytes remain; L = 5 gives 16
    // and nothing remains. The largest L, 255, gives 256, which just fills the buffer.
    const uint32_t total = headerLength(lengthByte, blockSize);
    const uint32_t rest = total - blockSize;
    if (input.read(buffer + blockSize, rest) != rest) {
        block.error = kErrorTruncated;
        return;
    }

    // Must precede attach: with a total of 64, a 72-byte record would start 8 bytes before the
    // buffer.
    if (total < header.recordSize()) {
        block.error = kErrorCorrupt;
        return;
    }
    header.attach(buffer, total);
    block.header = &header;
    // For a total of 112 the word must be 0xFFFFFF8F. The header is already attached here, which
    // tells this failure from the earlier ones.
    if (!hasCheckWord(header, ~total)) {
        block.error = kErrorCorrupt;
        return;
    }
    block.length = total;
}

} // namespace codec
