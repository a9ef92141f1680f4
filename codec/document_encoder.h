// DocumentEncoder: writes encrypted documents, the mirror of the decoder, for
// the command-line writer. It streams: an entry's stored content and the bytes
// a reader will deliver from it (what the integrity tag covers: the content
// itself when stored, the inflated bytes when deflated) arrive in pieces of
// any size, so neither the encoder nor its caller holds an entry in memory.
// The caller states each entry's stored length up front (a writer that
// deflates can deflate to a temporary file first). The information block that
// may follow the entries is written by writeInfoBlock (codec/document_info.h).
//
// Results are 0 or a negative DecodeError code: -5 unknown cipher, -6 key
// length refused, -7 unknown content digest, -25 no usable key derivation,
// -13 the output refused bytes, -8 a call out of order or a content length
// that does not match what was written.
#pragma once

#include "codec/encoded_header.h"
#include "codec/format_ids.h"
#include "codec/preamble.h"
#include "codec/sv_stream.h"
#include "security/cipher/cipher.h"
#include "security/digest/digest.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace codec {

// Fills buffer with length random bytes (salt, header filler, padding).
using RandomSource = std::function<void(uint8_t* buffer, size_t length)>;

struct EncoderSettings {
    uint16_t version = kVersion103;
    uint16_t cipherId = kCipherAes;
    uint16_t keyBits = 256;
    uint16_t documentDigestId = kDigestSha256;
    uint16_t entryCount = 0; // 0: the entries end with an end marker
    uint32_t documentFlags = 0;
    uint8_t kdfKind = kKdfPbkdf2Sha256;
    uint16_t kdfRounds = 1;
    uint8_t contentDigestId = kDigestSha256; // kDigestNone: no integrity tags
    uint8_t reserved[8] = {};
    const uint8_t* salt = nullptr; // 32 bytes for 0x0103; null draws them from the random source
};

struct EntrySettings {
    std::string name;
    uint16_t kind = kKindStored;
    uint32_t contentLength = 0;    // stored bytes that follow the header, before padding
    int32_t expiry = kExpiryNever; // kExpiryNeverAsTime is stored as 0xFFFFFFFF
};

class DocumentEncoder {
public:
    DocumentEncoder(SVWriter& output, const EncoderSettings& settings, RandomSource random);
    virtual ~DocumentEncoder();
    DocumentEncoder(const DocumentEncoder&) = delete;
    DocumentEncoder& operator=(const DocumentEncoder&) = delete;

    // Writes the preamble (and salt) and keys the cipher from the credentials
    // through the document's key derivation; null texts are empty.
    int begin(const char* userName, const char* password);

    int beginEntry(const EntrySettings& entry);
    // Stored content, at most the entry's contentLength in all.
    int writeContent(const uint8_t* data, uint32_t length);
    // Bytes the reader delivers for this entry, in order. It touches only the
    // integrity digest, so within an entry it may run on another thread beside
    // writeContent (the two joined before endEntry).
    void addDelivered(const uint8_t* data, uint32_t length);
    // Pads the content and writes the entry's integrity tag.
    int endEntry();
    // The one-block end marker 0, 1, ..., B - 1.
    int writeEndMarker();

    const uint8_t* storedPreamble() const { return preamble_; }
    const uint8_t* salt() const { return salt_; }
    uint32_t blockSize() const;

protected:
    // The same as begin with a ready key of the cipher's key length.
    int beginWithKey(const uint8_t* key, uint32_t keyLength);
    // The computed tag of the last entry ended; the next entry's digest chains from it.
    const uint8_t* computedTag() const { return tag_; }

    // Where an encoder that writes deliberately damaged documents (the tests'
    // fixture encoder) departs from a sound one; the defaults write what the
    // decoder accepts.
    virtual uint32_t checkWordFor(uint32_t headerLength) { return ~headerLength; }
    virtual void storedTagFor(const uint8_t* computed, uint8_t* stored, uint32_t blockSize);
    virtual void endMarkerFor(uint8_t* marker, uint32_t blockSize);

private:
    enum class State { Fresh, Ready, InEntry, Failed };

    bool emit(const uint8_t* data, uint32_t length);
    int encryptAndEmit(uint8_t* data, uint32_t length);
    int writeHeader(const EntrySettings& entry);
    void buildPreamble(const EncoderSettings& settings);

    SVWriter& output_;
    RandomSource random_;
    State state_ = State::Fresh;
    uint8_t preamble_[kPreambleSize] = {};
    uint8_t salt_[kSaltSize] = {};
    std::unique_ptr<security::Cipher> cipher_;
    std::unique_ptr<security::Digest> digest_;
    int setupError_ = 0;

    uint8_t header_[kMaxHeaderLength] = {};
    uint32_t headerLength_ = 0;
    uint32_t contentLength_ = 0;
    uint32_t contentWritten_ = 0;
    uint8_t pending_[16] = {};
    uint32_t pendingLength_ = 0;
    uint8_t tag_[16] = {};
    uint8_t work_[4096];
};

} // namespace codec
