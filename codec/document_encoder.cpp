// The encrypting direction of the format, built from the decoder's primitives.
#include "codec/document_encoder.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/key_setup.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace codec {
namespace {

// Fields are stored high byte first, so a version of 0x0103 becomes the bytes 01 03 at its offset.
void storeField16(uint8_t* preamble, uint32_t offset, uint16_t value) {
    security::storeBigEndian16(preamble + offset, value);
}

} // namespace

// A constructor has no result to return, so a refused cipher, key length or digest is kept in
// setupError_, and begin and beginWithKey return it before they write anything. The first two
// failures return early, leaving digest_ null.
DocumentEncoder::DocumentEncoder(SVWriter& output, const EncoderSettings& settings,
                                 RandomSource random)
    : output_(output), random_(std::move(random)) {
    buildPreamble(settings);
    if (settings.version == kVersion103) {
        if (settings.salt != nullptr) {
            std::memcpy(salt_, settings.salt, kSaltSize);
        } else {
            random_(salt_, kSaltSize);
        }
    }
    cipher_ = security::createCipher(settings.cipherId);
    security::BlockCipher* blockCipher = cipher_->blockCipher();
    if (blockCipher == nullptr) {
        setupError_ = kErrorUnknownCipher;
        return;
    }
    // The setting is in bits and the cipher takes bytes: 256 becomes 32. beginWithKey later
    // accepts only a key of the length set here.
    if (!blockCipher->setKeyLength(settings.keyBits / 8)) {
        setupError_ = kErrorKeyLength;
        return;
    }
    if (settings.contentDigestId != 0) {
        digest_ = std::make_unique<security::Digest>(settings.contentDigestId);
        if (!digest_->hasImplementation()) {
            setupError_ = kErrorUnknownDigest;
        }
    }
}

DocumentEncoder::~DocumentEncoder() {
    // pending_ and header_ hold plaintext, and work_ holds it until each piece is encrypted in
    // place, so none of them may outlive the encoder in memory.
    security::secureWipe(pending_, sizeof pending_);
    security::secureWipe(work_, sizeof work_);
    security::secureWipe(header_, sizeof header_);
}

// Builds the preamble in its stored byte order and leaves it that way, because the same bytes are
// used for key derivation, written to the output and fed to the digest.
void DocumentEncoder::buildPreamble(const EncoderSettings& s) {
    std::memcpy(preamble_, kMagic, kMagicSize);
    storeField16(preamble_, preamble_offset::kVersion, s.version);
    storeField16(preamble_, preamble_offset::kCipherId, s.cipherId);
    storeField16(preamble_, preamble_offset::kDocumentDigestId, s.documentDigestId);
    storeField16(preamble_, preamble_offset::kKeyBits, s.keyBits);
    storeField16(preamble_, preamble_offset::kEntryCount, s.entryCount);
    security::storeBigEndian32(preamble_ + preamble_offset::kDocumentFlags, s.documentFlags);
    preamble_[preamble_offset::kKdfKind] = s.kdfKind;
    storeField16(preamble_, preamble_offset::kKdfRounds, s.kdfRounds);
    preamble_[preamble_offset::kContentDigestId] = s.contentDigestId;
    std::memcpy(preamble_ + preamble_offset::kReserved, s.reserved, sizeof s.reserved);
}

uint32_t DocumentEncoder::blockSize() const {
    const security::BlockCipher* blockCipher = cipher_->blockCipher();
    return blockCipher == nullptr ? 0 : blockCipher->blockSize();
}

bool DocumentEncoder::emit(const uint8_t* data, uint32_t length) {
    if (output_.write(data, length)) {
        return true;
    }
    // Nothing leaves Failed: beginWithKey needs Fresh, beginEntry and writeEndMarker need Ready,
    // and writeContent and endEntry need InEntry. After one refused write they all return
    // kErrorBadEntry, so nothing is appended after a gap.
    state_ = State::Failed;
    return false;
}

// Encrypts in place, so the caller's buffer holds ciphertext afterwards; anything needed again as
// plaintext must be copied first. Callers pass whole blocks only.
int DocumentEncoder::encryptAndEmit(uint8_t* data, uint32_t length) {
    cipher_->encrypt(data, data, length);
    return emit(data, length) ? kDecodeOk : kErrorWrite;
}

int DocumentEncoder::begin(const char* userName, const char* password) {
    if (setupError_ != kDecodeOk) {
        return setupError_;
    }
    DocumentKey key;
    const int derived = deriveDocumentKey(preamble_, salt_, userName, password,
                                          cipher_->blockCipher()->keyLength(), key);
    if (derived != kDecodeOk) {
        return derived;
    }
    return beginWithKey(key.bytes, key.length);
}

int DocumentEncoder::beginWithKey(const uint8_t* key, uint32_t keyLength) {
    if (setupError_ != kDecodeOk) {
        return setupError_;
    }
    // Only a Fresh encoder can start, so a second begin cannot write another preamble into the
    // output. As setup errors were returned above, Ready also implies that a block cipher exists
    // and blockSize() is not 0.
    if (state_ != State::Fresh) {
        return kErrorBadEntry;
    }
    security::BlockCipher& blockCipher = *cipher_->blockCipher();
    if (keyLength != blockCipher.keyLength()) {
        return kErrorKeyLength;
    }
    blockCipher.setKey(key);
    const bool hasSalt = storedVersion(preamble_) == kVersion103;
    if (!emit(preamble_, kPreambleSize) || (hasSalt && !emit(salt_, kSaltSize))) {
        return kErrorWrite;
    }
    // The first entry's tag also covers the preamble and, for 0x0103, the salt. Both go in as the
    // plain bytes just written, before any addDelivered call.
    if (digest_ != nullptr) {
        digest_->update(preamble_, kPreambleSize);
        if (hasSalt) {
            digest_->update(salt_, kSaltSize);
        }
    }
    if (hasSalt) {
        // The salt doubles as the cipher's starting value, of which one block's worth of bytes is
        // used. This has to precede the first header, the first thing encrypted.
        cipher_->reset(salt_, blockCipher.blockSize());
    }
    state_ = State::Ready;
    return kDecodeOk;
}

int DocumentEncoder::writeHeader(const EntrySettings& entry) {
    const uint32_t block = blockSize();
    const bool is103 = storedVersion(preamble_) > kVersion102;
    EncodedHeader102 header102;
    EncodedHeader103 header103;
    SVCodecBase::EncodedHeader& header =
        is103 ? static_cast<SVCodecBase::EncodedHeader&>(header103) : header102;
    // L is the record size: the header is the record and its filler, in whole blocks.
    const uint8_t lengthByte = static_cast<uint8_t>(header.recordSize());
    headerLength_ = headerLength(lengthByte, block);
    // Random bytes go over the whole header first and the fields are set on top, so what the
    // record leaves uncovered stays random filler. Filling later would destroy the length byte and
    // the fields.
    random_(header_, headerLength_);
    header_[0] = lengthByte;
    header.attach(header_, headerLength_);
    header.clear();
    if (!header.setName(entry.name.c_str())) {
        return kErrorBadEntry;
    }
    header.setKind(entry.kind);
    header.setContentLength(entry.contentLength);
    header.setExpiry(entry.expiry);
    // By default the check word is the complement of the header length: 48 gives 0xFFFFFFCF.
    header.setCheckWord(checkWordFor(headerLength_));
    // The tag covers the plaintext header, so keep it until the entry ends.
    std::memcpy(work_, header_, headerLength_);
    return encryptAndEmit(work_, headerLength_);
}

int DocumentEncoder::beginEntry(const EntrySettings& entry) {
    if (state_ != State::Ready) {
        return kErrorBadEntry;
    }
    const int written = writeHeader(entry);
    if (written != kDecodeOk) {
        return written;
    }
    contentLength_ = entry.contentLength;
    contentWritten_ = 0;
    pendingLength_ = 0;
    state_ = State::InEntry;
    return kDecodeOk;
}

int DocumentEncoder::writeContent(const uint8_t* data, uint32_t length) {
    // Subtracting keeps the test free of overflow, which contentWritten_ + length would not be;
    // contentWritten_ never exceeds contentLength_, so the difference cannot wrap.
    if (state_ != State::InEntry || length > contentLength_ - contentWritten_) {
        return kErrorBadEntry;
    }
    if (length == 0) {
        return kDecodeOk;
    }
    contentWritten_ += length;
    const uint32_t block = blockSize();
    // Top up a partial block from an earlier call first.
    if (pendingLength_ != 0) {
        // With 16-byte blocks, 5 bytes pending and 40 arriving, 11 complete the block, 16 more go
        // out from the loop below and the last 13 become the new pending bytes.
        const uint32_t take = std::min(length, block - pendingLength_);
        std::memcpy(pending_ + pendingLength_, data, take);
        pendingLength_ += take;
        data += take;
        length -= take;
        if (pendingLength_ < block) {
            return kDecodeOk;
        }
        pendingLength_ = 0;
        const int result = encryptAndEmit(pending_, block);
        if (result != kDecodeOk) {
            return result;
        }
    }
    while (length >= block) {
        // Takes the largest run of whole blocks that fits work_. For 5000 bytes and 16-byte blocks
        // the pieces are 4096 and 896, leaving 8 pending. The copy is needed because encryption
        // overwrites its buffer and data belongs to the caller.
        const uint32_t piece = std::min<uint32_t>(length - length % block, sizeof work_);
        std::memcpy(work_, data, piece);
        const int result = encryptAndEmit(work_, piece);
        if (result != kDecodeOk) {
            return result;
        }
        data += piece;
        length -= piece;
    }
    // Fewer than block bytes are left here, so they fit pending_; it was emptied above if it held
    // anything.
    std::memcpy(pending_, data, length);
    pendingLength_ = length;
    return kDecodeOk;
}

void DocumentEncoder::addDelivered(const uint8_t* data, uint32_t length) {
    if (digest_ != nullptr && length != 0) {
        digest_->update(data, length);
    }
}

int DocumentEncoder::endEntry() {
    // An entry closes only when exactly the stated length has arrived, since the header carrying
    // that length is already written.
    if (state_ != State::InEntry || contentWritten_ != contentLength_) {
        return kErrorBadEntry;
    }
    const uint32_t block = blockSize();
    if (pendingLength_ != 0) {
        // Random bytes fill the last partial block: 5 pending bytes of 16 get 11 more. Content
        // that ends on a block boundary gets no padding. The padding is not fed to the digest.
        random_(pending_ + pendingLength_, block - pendingLength_);
        pendingLength_ = 0;
        const int result = encryptAndEmit(pending_, block);
        if (result != kDecodeOk) {
            return result;
        }
    }
    // Set before the tag is written, so that a refused write there can still turn the state into
    // Failed.
    state_ = State::Ready;
    if (digest_ == nullptr) {
        return kDecodeOk;
    }
    // The plaintext header goes in after the delivered bytes, so every addDelivered call for the
    // entry must be finished by now.
    digest_->update(header_, headerLength_);
    digest_->finish(tag_, block);
    digest_->reset();
    // The next entry's digest starts from this tag, which ties the entries to their order. It
    // takes the computed tag, not the stored one, which an override of storedTagFor may change.
    digest_->update(tag_, block);
    // A separate buffer, because encrypting tag_ in place would spoil the value computedTag()
    // returns.
    uint8_t stored[16];
    storedTagFor(tag_, stored, block);
    return encryptAndEmit(stored, block);
}

int DocumentEncoder::writeEndMarker() {
    if (state_ != State::Ready) {
        return kErrorBadEntry;
    }
    const uint32_t block = blockSize();
    uint8_t marker[16];
    endMarkerFor(marker, block);
    return encryptAndEmit(marker, block);
}

void DocumentEncoder::storedTagFor(const uint8_t* computed, uint8_t* stored, uint32_t blockSize) {
    std::memcpy(stored, computed, blockSize);
}

void DocumentEncoder::endMarkerFor(uint8_t* marker, uint32_t blockSize) {
    for (uint32_t i = 0; i < blockSize; ++i) {
        marker[i] = static_cast<uint8_t>(i);
    }
}

} // namespace codec
