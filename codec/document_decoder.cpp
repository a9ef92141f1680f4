// readPreamble and decodeWithKey: from the plain preamble to the last entry.
#include "codec/document_decoder.h"

#include "codec/copy_section.h"
#include "codec/decode_error.h"
#include "codec/encoded_header.h"
#include "codec/inflater.h"
#include "security/digest/digest.h"

#include <cstring>

namespace codec {
namespace {

constexpr uint32_t kUnstatedEntryCount = 0xFFFFFFFFu;
constexpr uint32_t kNameBufferSize = 65;
constexpr uint32_t kMaxBlockSize = 16;

bool hasExpired(int32_t expiry, int32_t now) { return expiry != 0 && now > expiry; }

// The entry loop. Each entry moves through: header parsed -> name read ->
// expiry tested -> opened -> content copied -> tag verified -> closed. The
// loop ends at the stated entry count or at an end marker.
class EntryLoop {
public:
    EntryLoop(DocumentDecoder& decoder, security::Digest* digest, int32_t now, bool ignoreExpiry)
        : decoder_(decoder), output_(*decoder.output), cipher_(*decoder.cipher), digest_(digest),
          observer_(decoder.observer), now_(now), ignoreExpiry_(ignoreExpiry),
          version_(hostVersion(decoder.preamble)),
          blockSize_(decoder.cipher->blockCipher()->blockSize()),
          inflater_(hostDocumentFlags(decoder.preamble) & kFlagContinuous,
                    chooseInflateEngine(digest != nullptr)) {}

    int run() {
        const uint16_t statedCount = hostEntryCount(decoder_.preamble);
        const uint32_t maxEntries = statedCount == 0 ? kUnstatedEntryCount : statedCount;
        if (!output_.beginDocument(decoder_.preamble, maxEntries)) {
            return kErrorBeginDocument;
        }
        for (uint32_t index = 0; index < maxEntries; ++index) {
            parseHeader(block_, version_, decoder_.input, cipher_);
            if (block_.error != kDecodeOk) {
                return headerError(index);
            }
            if (block_.header == nullptr) {
                break; // end marker
            }
            const int result = decodeEntry(index);
            if (result != kDecodeOk) {
                return result;
            }
            block_.discard();
            if (digest_ != nullptr && index + 1 < maxEntries) {
                digest_->reset();
                digest_->update(tag_, blockSize_); // chains the entries together
            }
        }
        return output_.endDocument() ? kDecodeOk : kErrorEndDocument;
    }

private:
    int headerError(uint32_t index) const {
        // A first header that fails its check is what a wrong key looks like.
        const bool wrongKey = index == 0 && block_.error == kErrorCorrupt;
        return wrongKey ? kErrorWrongCredentials : block_.error;
    }

    int decodeEntry(uint32_t index) {
        const SVCodecBase::EncodedHeader& header = *block_.header;
        char name[kNameBufferSize];
        if (!header.getName(name, sizeof name)) {
            return kErrorCorrupt;
        }
        if (observer_ != nullptr) {
            reportHeader(index, name);
        } else if (!ignoreExpiry_ && hasExpired(header.getExpiry(), now_)) {
            return kErrorExpired;
        }
        const uint16_t kind = header.getKind();
        if (kind > kKindDeflated) {
            return kErrorBadEntry;
        }
        if (!output_.openEntry(name, header)) {
            return kErrorWrite;
        }
        const int prepared = prepareInflater(kind);
        if (prepared != kDecodeOk) {
            return prepared;
        }
        const int copied = copySection(output_, header.getContentLength(), decoder_.input,
                                       inflater_, &cipher_, digest_, observer_);
        if (digest_ != nullptr) {
            // A refused write (disk full, file size limit) is the output's
            // failure, not the document's: no tag check may turn it into -4.
            if (copied == kErrorWrite) {
                return kErrorWrite;
            }
            // Read and checked even after any other failed copy: the tag then
            // comes from wherever the copy stopped. A failing entry stays open
            // in the writer.
            const int verified = verifyTag();
            if (verified != kDecodeOk) {
                return verified;
            }
        }
        if (!output_.closeEntry()) {
            return copied < 0 ? copied : kErrorWrite;
        }
        return copied < 0 ? copied : kDecodeOk;
    }

    void reportHeader(uint32_t index, const char* name) const {
        if (index == 0) {
            observer_->onEntryHeader(name, block_.buffer, block_.header->recordSize(), blockSize_);
            return;
        }
        observer_->onEntryHeader(name, block_.buffer + 1, blockSize_, 0);
    }

    int prepareInflater(uint16_t kind) {
        if (kind == kKindDeflated) {
            return inflater_.beginDeflatedEntry();
        }
        inflater_.beginStoredEntry();
        return kDecodeOk;
    }

    int verifyTag() {
        digest_->update(block_.buffer, block_.length);
        uint8_t stored[kMaxBlockSize];
        if (decoder_.input.read(stored, blockSize_) != blockSize_) {
            return kErrorTruncated;
        }
        cipher_.decrypt(stored, stored, blockSize_);
        digest_->finish(tag_, blockSize_);
        return std::memcmp(stored, tag_, blockSize_) == 0 ? kDecodeOk : kErrorCorrupt;
    }

    DocumentDecoder& decoder_;
    SVDecodeWriter& output_;
    security::Cipher& cipher_;
    security::Digest* digest_;
    SealvaneCuratorBase* observer_;
    const int32_t now_;
    const bool ignoreExpiry_;
    const uint16_t version_;
    const uint32_t blockSize_;
    Inflater inflater_;
    HeaderBlock block_;
    uint8_t tag_[kMaxBlockSize] = {};
};

} // namespace

int readPreamble(DocumentDecoder& decoder) {
    // A short record leaves fields undefined, so it fails before any of them is read.
    if (decoder.input.read(decoder.preamble, kPreambleSize) != kPreambleSize) {
        return kErrorTruncated;
    }
    if (!hasMagic(decoder.preamble)) {
        return kErrorNotDocument;
    }
    const uint16_t version = storedVersion(decoder.preamble);
    if (!isKnownVersion(version)) {
        return kErrorVersion;
    }
    decoder.cipher = security::createCipher(storedCipherId(decoder.preamble));
    security::BlockCipher* blockCipher = decoder.cipher->blockCipher();
    if (blockCipher == nullptr) {
        return kErrorUnknownCipher;
    }
    if (!blockCipher->setKeyLength(storedKeyBits(decoder.preamble) / 8)) {
        return kErrorKeyLength;
    }
    if (version == kVersion103 &&
        decoder.input.read(decoder.documentSalt, kSaltSize) != kSaltSize) {
        return kErrorTruncated;
    }
    return kDecodeOk;
}

int decodeWithKey(DocumentDecoder& decoder, const uint8_t* key, uint32_t keyLength,
                  bool ignoreExpiry) {
    if (decoder.cipher == nullptr || decoder.cipher->blockCipher() == nullptr) {
        return kErrorUnknownCipher; // readPreamble did not succeed
    }
    security::BlockCipher& blockCipher = *decoder.cipher->blockCipher();
    if (keyLength != blockCipher.keyLength()) {
        return kErrorKeyLength;
    }
    const uint8_t digestId = contentDigestId(decoder.preamble);
    std::unique_ptr<security::Digest> digest;
    if (digestId != 0) {
        digest = std::make_unique<security::Digest>(digestId);
        if (!digest->hasImplementation()) {
            return kErrorUnknownDigest;
        }
        digest->update(decoder.preamble, kPreambleSize); // as stored
    }
    convertPreamble(decoder.preamble);
    if (decoder.observer != nullptr) {
        std::memcpy(decoder.observer->preamble, decoder.preamble, kPreambleSize);
    }
    // One time for every entry; compared as signed 32-bit like the stored expiry.
    const int32_t now = static_cast<int32_t>(decoder.clock(nullptr));
    blockCipher.setKey(key);
    if (hostVersion(decoder.preamble) == kVersion103) {
        if (decoder.observer != nullptr) {
            decoder.observer->onSalt(decoder.documentSalt, kSaltSize);
        }
        if (digest != nullptr) {
            digest->update(decoder.documentSalt, kSaltSize);
        }
        decoder.cipher->reset(decoder.documentSalt, blockCipher.blockSize());
    }
    EntryLoop loop(decoder, digest.get(), now, ignoreExpiry);
    return loop.run();
}

} // namespace codec
