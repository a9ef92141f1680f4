// The encrypting direction of the format, built from the decoder's primitives.
#include "codec/document_encoder.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace codec {
namespace {

constexpr uint32_t kBinaryFlag = 0x100;
constexpr uint8_t kEscape = '\\';
constexpr uint8_t kEscapeShift = 0x60;

void storeField16(uint8_t* preamble, uint32_t offset, uint16_t value) {
    security::storeBigEndian16(preamble + offset, value);
}

bool needsEscape(uint8_t byte) { return byte < 0x20; }

void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t word[4];
    security::storeBigEndian32(word, value);
    out.insert(out.end(), word, word + 4);
}

// A deflate stream (RFC 1950) over a whole buffer, for the information block.
std::vector<uint8_t> deflateAll(const uint8_t* data, uint32_t length) {
    uLongf size = compressBound(length);
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data, length, Z_BEST_COMPRESSION) != Z_OK) {
        throw std::bad_alloc();
    }
    out.resize(size);
    return out;
}

} // namespace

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
    if (deflaterReady_) {
        deflateEnd(&deflater_);
    }
    security::secureWipe(pending_, sizeof pending_);
    security::secureWipe(work_, sizeof work_);
    security::secureWipe(header_, sizeof header_);
}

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
    state_ = State::Failed;
    return false;
}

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
    if (digest_ != nullptr) {
        digest_->update(preamble_, kPreambleSize);
        if (hasSalt) {
            digest_->update(salt_, kSaltSize);
        }
    }
    if (hasSalt) {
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
    const uint8_t lengthByte =
        entry.lengthByte != 0 ? entry.lengthByte : static_cast<uint8_t>(header.recordSize());
    headerLength_ = headerLength(lengthByte, block);
    random_(header_, headerLength_);
    header_[0] = lengthByte;
    if (headerLength_ >= header.recordSize()) {
        header.attach(header_, headerLength_);
        header.clear();
        if (!header.setName(entry.name.c_str())) {
            return kErrorBadEntry;
        }
        header.setKind(entry.kind);
        header.setReserved1(entry.reserved1);
        header.setContentLength(entry.contentLength);
        header.setExpiry(entry.expiry);
        header.setReserved2(entry.reserved2);
        header.setCheckWord(~headerLength_ ^ entry.checkWordXor);
    }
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
        const uint32_t piece = std::min<uint32_t>(length - length % block, sizeof work_);
        std::memcpy(work_, data, piece);
        const int result = encryptAndEmit(work_, piece);
        if (result != kDecodeOk) {
            return result;
        }
        data += piece;
        length -= piece;
    }
    std::memcpy(pending_, data, length);
    pendingLength_ = length;
    return kDecodeOk;
}

void DocumentEncoder::addDelivered(const uint8_t* data, uint32_t length) {
    if (digest_ != nullptr && length != 0) {
        digest_->update(data, length);
    }
}

int DocumentEncoder::endEntry(const uint8_t* tagOverride) {
    if (state_ != State::InEntry || contentWritten_ != contentLength_) {
        return kErrorBadEntry;
    }
    const uint32_t block = blockSize();
    if (pendingLength_ != 0) {
        random_(pending_ + pendingLength_, block - pendingLength_);
        pendingLength_ = 0;
        const int result = encryptAndEmit(pending_, block);
        if (result != kDecodeOk) {
            return result;
        }
    }
    state_ = State::Ready;
    if (digest_ == nullptr) {
        return kDecodeOk;
    }
    digest_->update(header_, headerLength_);
    digest_->finish(tag_, block);
    digest_->reset();
    digest_->update(tag_, block);
    uint8_t stored[16];
    std::memcpy(stored, tagOverride != nullptr ? tagOverride : tag_, block);
    return encryptAndEmit(stored, block);
}

int DocumentEncoder::writeEndMarker(const uint8_t* markerOverride) {
    if (state_ != State::Ready) {
        return kErrorBadEntry;
    }
    const uint32_t block = blockSize();
    uint8_t marker[16];
    for (uint32_t i = 0; i < block; ++i) {
        marker[i] = markerOverride != nullptr ? markerOverride[i] : static_cast<uint8_t>(i);
    }
    return encryptAndEmit(marker, block);
}

int DocumentEncoder::deflateEntry(const uint8_t* data, uint32_t length, bool endsStream,
                                  std::vector<uint8_t>& deflated) {
    const bool continuous = (storedDocumentFlags(preamble_) & kFlagContinuous) != 0;
    if (!deflaterReady_) {
        if (deflateInit(&deflater_, Z_BEST_COMPRESSION) != Z_OK) {
            throw std::bad_alloc();
        }
        deflaterReady_ = true;
    } else if (!continuous || deflaterEnded_) {
        deflateReset(&deflater_);
    }
    const int flush = !continuous || endsStream ? Z_FINISH : Z_SYNC_FLUSH;
    deflated.resize(deflateBound(&deflater_, length) + 64);
    deflater_.next_in = const_cast<uint8_t*>(data);
    deflater_.avail_in = length;
    deflater_.next_out = deflated.data();
    deflater_.avail_out = static_cast<uInt>(deflated.size());
    const int result = deflate(&deflater_, flush);
    if (result != Z_OK && result != Z_STREAM_END) {
        return kErrorBadEntry;
    }
    deflated.resize(deflated.size() - deflater_.avail_out);
    deflaterEnded_ = flush == Z_FINISH;
    return kDecodeOk;
}

int DocumentEncoder::addEntry(EntrySettings entry, const uint8_t* data, uint32_t length,
                              bool endsStream) {
    std::vector<uint8_t> deflated;
    const uint8_t* content = data;
    uint32_t contentLength = length;
    if (entry.kind == kKindDeflated) {
        const int result = deflateEntry(data, length, endsStream, deflated);
        if (result != kDecodeOk) {
            return result;
        }
        content = deflated.data();
        contentLength = static_cast<uint32_t>(deflated.size());
    }
    entry.contentLength = contentLength;
    int result = beginEntry(entry);
    if (result == kDecodeOk) {
        result = writeContent(content, contentLength);
    }
    if (result != kDecodeOk) {
        return result;
    }
    addDelivered(data, length);
    return endEntry();
}

std::vector<uint8_t> encodeInfoList(const std::vector<InfoString>& strings) {
    std::vector<uint8_t> list;
    for (const InfoString& s : strings) {
        appendWord(list, static_cast<uint32_t>(s.name.size()) | (s.binary ? kBinaryFlag : 0));
        list.insert(list.end(), s.name.begin(), s.name.end());
        if (s.binary) {
            appendWord(list, static_cast<uint32_t>(s.value.size()));
            list.insert(list.end(), s.value.begin(), s.value.end());
            continue;
        }
        std::vector<uint8_t> escaped;
        for (const char c : s.value) {
            const uint8_t byte = static_cast<uint8_t>(c);
            if (byte == kEscape) {
                escaped.push_back(kEscape);
                escaped.push_back(kEscape);
            } else if (needsEscape(byte)) {
                escaped.push_back(kEscape);
                escaped.push_back(static_cast<uint8_t>(byte + kEscapeShift));
            } else {
                escaped.push_back(byte);
            }
        }
        appendWord(list, static_cast<uint32_t>(escaped.size()));
        list.insert(list.end(), escaped.begin(), escaped.end());
    }
    appendWord(list, 0);
    return list;
}

int writeInfoBlock(SVWriter& output, const uint8_t* storedPreamble, uint16_t digestId,
                   const uint8_t* list, uint32_t listLength) {
    security::Digest digest(digestId);
    if (!digest.hasImplementation()) {
        return kErrorUnknownDigest;
    }
    digest.update(storedPreamble, kPreambleSize);
    digest.update(list, listLength);
    uint8_t value[security::Digest::kMaxOutputLength];
    const uint32_t digestLength = digest.outputLength();
    digest.finish(value, digestLength);
    const std::vector<uint8_t> deflated = deflateAll(list, listLength);
    uint8_t trailer[4];
    security::storeBigEndian32(trailer, static_cast<uint32_t>(deflated.size()) + digestLength);
    const bool written = output.write(deflated.data(), static_cast<uint32_t>(deflated.size())) &&
                         output.write(value, digestLength) && output.write(trailer, 4);
    return written ? kDecodeOk : kErrorWrite;
}

} // namespace codec
