// readPreamble and decodeWithKey: from the plain preamble to the last entry.
#include "codec/document_decoder.h"

#include "codec/copy_section.h"
#include "codec/decode_error.h"
#include "codec/encoded_header.h"
#include "codec/format_ids.h"
#include "codec/inflater.h"
#include "codec/piece_pipeline.h"
#include "security/common/constant_time.h"
#include "security/digest/digest.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

namespace codec {
namespace {

constexpr uint32_t kUnstatedEntryCount = 0xFFFFFFFFu;
constexpr uint32_t kNameBufferSize = 65;
constexpr uint32_t kMaxBlockSize = 16;

bool hasExpired(int32_t expiry, int64_t now) {
    return !neverExpires(expiry) && now > expiry;
}

// AES defines a key schedule for 16, 24 and 32 key bytes only; the lengths in
// between pass the block cipher's bounds check but would give a cipher that
// passes blocks through unchanged, which every check of the document would
// then accept whatever the credentials.
bool hasKeySchedule(uint16_t cipherId, uint32_t keyLength) {
    if (cipherId != kCipherAes) {
        return true;
    }
    return keyLength == 16 || keyLength == 24 || keyLength == 32;
}

// The entry loop. Each entry moves through: header parsed -> name read ->
// expiry tested -> opened -> content copied -> tag verified -> closed. The
// loop ends at the stated entry count or at an end marker; with integrity
// tags every entry's digest starts from the tag of the one before.
class EntryLoop {
public:
    EntryLoop(DocumentDecoder& decoder, security::Digest* digest, int64_t now, bool ignoreExpiry)
        : decoder_(decoder), output_(*decoder.output), digest_(digest), observer_(decoder.observer),
          now_(now), ignoreExpiry_(ignoreExpiry), version_(hostVersion(decoder.preamble)),
          blockSize_(decoder.cipher->blockCipher()->blockSize()),
          inflater_(hostDocumentFlags(decoder.preamble) & kFlagContinuous,
                    chooseInflateEngine(digest != nullptr)),
          threading_(threadingFor(decoder)), plain_(decoder.input, decoder.cipher.get()) {}

    DecodeError run() {
        const uint16_t statedCount = hostEntryCount(decoder_.preamble);
        const uint32_t maxEntries = statedCount == 0 ? kUnstatedEntryCount : statedCount;
        if (!output_.beginDocument(decoder_.preamble, maxEntries)) {
            return kErrorBeginDocument;
        }
        for (uint32_t index = 0; index < maxEntries; ++index) {
            parseHeader(block_, version_, plain_);
            if (block_.error == kDecodeOk && block_.header != nullptr && index > 0 &&
                !output_.nextHeaderChecked()) {
                return fail(index - 1, DecodeStage::close, kErrorWrite); // the entry before
            }
            name_.clear();
            if (block_.error != kDecodeOk) {
                const bool truncated = block_.error == kErrorTruncated;
                return fail(index, truncated ? DecodeStage::truncated : DecodeStage::header,
                            headerError(index));
            }
            if (block_.header == nullptr) {
                break; // end marker
            }
            const DecodeError result = decodeEntry(index);
            if (result != kDecodeOk) {
                return fail(index, stage_, result);
            }
            block_.discard();
            if (digest_ != nullptr && index + 1 < maxEntries) {
                digest_->reset();
                digest_->update(tag_, blockSize_); // chains the entries together
            }
        }
        if (!output_.endDocument()) {
            return fail(-1, DecodeStage::finish, kErrorEndDocument);
        }
        return kDecodeOk;
    }

private:
    // Records the first failure in the decoder's detail, if it has one.
    DecodeError fail(int64_t index, DecodeStage stage, DecodeError code) const {
        DecodeDetail* detail = decoder_.detail;
        if (detail != nullptr && detail->stage == DecodeStage::none) {
            detail->stage = stage;
            detail->entryIndex = index;
            detail->entryName = name_;
            detail->expiry = expiry_;
        }
        return code;
    }

    // The stage a failed copy stands for.
    static DecodeStage copyStage(DecodeError code) {
        switch (code) {
        case kErrorWrite:
            return DecodeStage::write;
        case kErrorTruncated:
            return DecodeStage::truncated;
        case kErrorOutOfMemory:
            return DecodeStage::memory;
        default:
            return DecodeStage::inflate;
        }
    }

    DecodeError headerError(uint32_t index) const {
        // A first header that fails its check is what a wrong key looks like.
        const bool wrongKey = index == 0 && block_.error == kErrorCorrupt;
        return wrongKey ? kErrorWrongCredentials : block_.error;
    }

    // One entry in the pipeline's order: name, expiry test (or the observer in
    // its place), open, copy and tag check, close. A failing tag leaves the
    // entry open in the writer, which closes it when it is cleared.
    DecodeError decodeEntry(uint32_t index) {
        char name[kNameBufferSize];
        expiry_ = 0;
        if (!block_.header->getName(name, sizeof name)) {
            stage_ = DecodeStage::name;
            return kErrorCorrupt;
        }
        name_ = name;
        DecodeError result = checkExpiryOrReport(index, name);
        if (result == kDecodeOk) {
            result = openEntry(name);
        }
        if (result != kDecodeOk) {
            return result;
        }
        const DecodeError copied = copyContent();
        // A failed copy is what went wrong, even when the tag check then fails too.
        stage_ = copied != kDecodeOk ? copyStage(copied) : DecodeStage::tag;
        const DecodeError verified = verifyEntryTag(copied);
        if (verified != kDecodeOk) {
            if (copied == kDecodeOk && verified == kErrorTruncated) {
                stage_ = DecodeStage::truncated;
            }
            return verified;
        }
        if (copied == kDecodeOk) {
            stage_ = DecodeStage::close;
            reportStreamEndedEarly(index);
        }
        return closeEntry(copied);
    }

    // Only the deflate stream's own end (its Adler-32 trailer) vouches for
    // the content of an independent deflated entry in a document without
    // tags; a stream that stops short of it still decodes.
    void reportStreamEndedEarly(uint32_t index) const {
        const bool unverified =
            deflated_ && digest_ == nullptr && !inflater_.continuous() && !inflater_.streamEnded();
        if (unverified && decoder_.onStreamEndedEarly) {
            decoder_.onStreamEndedEarly(index, name_.c_str());
        }
    }

    // With an observer attached its header hook runs instead of the expiry test.
    DecodeError checkExpiryOrReport(uint32_t index, const char* name) {
        if (observer_ != nullptr) {
            reportHeader(index, name);
            return kDecodeOk;
        }
        const int32_t expiry = block_.header->getExpiry();
        if (ignoreExpiry_ || !hasExpired(expiry, now_)) {
            return kDecodeOk;
        }
        stage_ = DecodeStage::expired;
        expiry_ = expiry;
        return kErrorExpired;
    }

    void reportHeader(uint32_t index, const char* name) const {
        if (index == 0) {
            observer_->onEntryHeader(name, block_.buffer, block_.header->recordSize(), blockSize_);
            return;
        }
        observer_->onEntryHeader(name, block_.buffer + 1, blockSize_, 0);
    }

    // The kind is checked before the writer sees the entry; the inflater is
    // set for it once the entry is open.
    DecodeError openEntry(const char* name) {
        const SVCodecBase::EncodedHeader& header = *block_.header;
        const uint16_t kind = header.getKind();
        if (kind > kKindDeflated) {
            stage_ = DecodeStage::kind;
            return kErrorBadEntry;
        }
        if (!output_.openEntry(name, header)) {
            stage_ = DecodeStage::open;
            return kErrorWrite;
        }
        deflated_ = kind == kKindDeflated;
        if (kind == kKindDeflated) {
            stage_ = DecodeStage::memory; // only a failing start of inflate returns
            return static_cast<DecodeError>(inflater_.beginDeflatedEntry());
        }
        inflater_.beginStoredEntry();
        return kDecodeOk;
    }

    // An observer sees every step on the decode thread, in order: it keeps the
    // decode on one thread.
    static DecodeThreading threadingFor(const DocumentDecoder& decoder) {
        if (decoder.observer != nullptr) {
            return DecodeThreading::kOneThread;
        }
        if (decoder.threading != DecodeThreading::kAutomatic) {
            return decoder.threading;
        }
        return threadingFromEnvironment();
    }

    // The threads start at the first entry large enough to pay for them and
    // serve every entry after it: reading and decryption ahead of the entry
    // loop (from a document that can be read ahead), and the pipeline of
    // the writer and the digest (when either has work for a thread). Where
    // no thread can be started the decode simply goes on without it.
    PiecePipeline* pipelineFor(uint32_t contentLength) {
        if (threadsStarted_ || !pipelinePays(threading_, contentLength, inflater_.active())) {
            return pipeline_.get();
        }
        threadsStarted_ = true;
        if (decoder_.input.readableAhead()) {
            try {
                plain_.readAhead();
            } catch (const std::exception&) { // no thread or no memory for the slots
            }
        }
        if (PiecePipeline::worthStarting(output_, digest_)) {
            try {
                pipeline_ = std::make_unique<PiecePipeline>(output_, digest_);
            } catch (const std::exception&) { // no thread or no memory for the ring
            }
        }
        return pipeline_.get();
    }

    // Every piece has reached the writer and the digest when this returns. A
    // refused write ended the one-thread copy at once, before any later fault
    // of the entry could show: it is the copy's result whatever came after.
    DecodeError copyContent() {
        const uint32_t contentLength = block_.header->getContentLength();
        PiecePipeline* pipeline = pipelineFor(contentLength);
        const int copied =
            copySection(output_, contentLength, plain_, inflater_, digest_, observer_, pipeline);
        if (pipeline != nullptr && !pipeline->settle()) {
            return kErrorWrite;
        }
        return copied < 0 ? static_cast<DecodeError>(copied) : kDecodeOk;
    }

    // Without integrity tags there is nothing to check. A refused write (disk
    // full, file size limit) is the output's failure, not the document's: no
    // tag check may turn it into -4. After any other failed copy the tag is
    // still read and checked, from wherever the copy stopped.
    DecodeError verifyEntryTag(DecodeError copied) {
        if (digest_ == nullptr) {
            return kDecodeOk;
        }
        if (copied == kErrorWrite) {
            return kErrorWrite;
        }
        digest_->update(block_.buffer, block_.length);
        uint8_t stored[kMaxBlockSize];
        if (plain_.read(stored, blockSize_) != blockSize_) {
            return kErrorTruncated;
        }
        digest_->finish(tag_, blockSize_);
        return security::constantTimeEqual(stored, tag_, blockSize_) ? kDecodeOk : kErrorCorrupt;
    }

    // The entry is closed also after a failed copy that passed its tag check
    // (or had none); the copy's failure then is the result.
    DecodeError closeEntry(DecodeError copied) {
        const bool closed = output_.closeEntry();
        if (copied != kDecodeOk) {
            return copied;
        }
        return closed ? kDecodeOk : kErrorWrite;
    }

    DocumentDecoder& decoder_;
    SVDecodeWriter& output_;
    security::Digest* digest_;
    SealvaneCuratorBase* observer_;
    const int64_t now_;
    const bool ignoreExpiry_;
    const uint16_t version_;
    const uint32_t blockSize_;
    Inflater inflater_;
    DecodeThreading threading_;
    bool threadsStarted_ = false;
    // The entry stream, decrypted (on a thread of its own once the threads
    // have started).
    PlainInput plain_;
    // Declared after everything its threads use, so it is joined first.
    std::unique_ptr<PiecePipeline> pipeline_;
    HeaderBlock block_;
    uint8_t tag_[kMaxBlockSize] = {};
    // The entry being decoded and, once it fails, how (for the decoder's detail).
    std::string name_;
    int32_t expiry_ = 0;
    bool deflated_ = false; // the open entry's kind
    DecodeStage stage_ = DecodeStage::none;
};

} // namespace

DecodeError readPreamble(DocumentDecoder& decoder) {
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
    const uint32_t keyLength = storedKeyBits(decoder.preamble) / 8;
    if (!blockCipher->setKeyLength(keyLength) ||
        !hasKeySchedule(storedCipherId(decoder.preamble), keyLength)) {
        return kErrorKeyLength;
    }
    if (version == kVersion103 &&
        decoder.input.read(decoder.documentSalt, kSaltSize) != kSaltSize) {
        return kErrorTruncated;
    }
    return kDecodeOk;
}

namespace {

DecodeError decodeEntries(DocumentDecoder& decoder, const uint8_t* key, uint32_t keyLength,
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
    if (digestId != kDigestNone) {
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
    // One time for every entry.
    const int64_t now = static_cast<int64_t>(decoder.clock(nullptr));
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

} // namespace

// Running out of memory anywhere in the decode (the entry loop's buffers, an
// engine, the writer's records) is the decode's -16.
DecodeError decodeWithKey(DocumentDecoder& decoder, const uint8_t* key, uint32_t keyLength,
                          bool ignoreExpiry) {
    try {
        return decodeEntries(decoder, key, keyLength, ignoreExpiry);
    } catch (const std::bad_alloc&) {
        DecodeDetail* detail = decoder.detail;
        if (detail != nullptr && detail->stage == DecodeStage::none) {
            detail->stage = DecodeStage::memory;
        }
        return kErrorOutOfMemory;
    }
}

} // namespace codec
