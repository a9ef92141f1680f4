// DocumentEncoder: writes encrypted documents, the mirror of the decoder, for
// the command-line writer and for tests. It streams: an entry's stored content
// and the bytes a reader will deliver from it (what the integrity tag covers:
// the content itself when stored, the inflated bytes when deflated) arrive in
// pieces of any size, so neither the encoder nor its caller holds an entry in
// memory. The caller states each entry's stored length up front (a writer that
// deflates can deflate to a temporary file first). Every field can be set to
// any value, including damaged ones, so tests can build broken documents.
//
// Results are 0 or a negative DecodeError code: -5 unknown cipher, -6 key
// length refused, -7 unknown content digest, -25 no usable key derivation,
// -13 the output refused bytes, -8 a call out of order or a content length
// that does not match what was written.
#pragma once

#include "codec/encoded_header.h"
#include "codec/preamble.h"
#include "codec/sv_stream.h"
#include "security/cipher/cipher.h"
#include "security/digest/digest.h"

#include <zlib.h>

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
    uint16_t cipherId = security::kCipherAes;
    uint16_t keyBits = 256;
    uint16_t documentDigestId = 3;
    uint16_t entryCount = 0; // 0: the entries end with an end marker
    uint32_t documentFlags = 0;
    uint8_t kdfKind = 4;
    uint16_t kdfRounds = 1;
    uint8_t contentDigestId = 3; // 0: no integrity tags
    uint8_t reserved[8] = {};
    const uint8_t* salt = nullptr; // 32 bytes for 0x0103; null draws them from the random source
};

struct EntrySettings {
    std::string name;
    uint16_t kind = kKindStored;
    uint32_t contentLength = 0; // stored bytes that follow the header, before padding
    int32_t expiry = 0;         // 0 never; 0x7FFFFFFF is stored as 0xFFFFFFFF
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint8_t lengthByte = 0;    // L; 0 picks the record size. A T below it writes no record.
    uint32_t checkWordXor = 0; // non-zero damages the check word
};

class DocumentEncoder {
public:
    DocumentEncoder(SVWriter& output, const EncoderSettings& settings, RandomSource random);
    ~DocumentEncoder();
    DocumentEncoder(const DocumentEncoder&) = delete;
    DocumentEncoder& operator=(const DocumentEncoder&) = delete;

    // Writes the preamble (and salt) and keys the cipher from the credentials
    // through the document's key derivation; null texts are empty.
    int begin(const char* userName, const char* password);
    // The same with a ready key of the cipher's key length.
    int beginWithKey(const uint8_t* key, uint32_t keyLength);

    int beginEntry(const EntrySettings& entry);
    // Stored content, at most the entry's contentLength in all.
    int writeContent(const uint8_t* data, uint32_t length);
    // Bytes the reader delivers for this entry, in order. It touches only the
    // integrity digest, so within an entry it may run on another thread beside
    // writeContent (the two joined before endEntry).
    void addDelivered(const uint8_t* data, uint32_t length);
    // Pads the content and writes the tag (tagOverride: blockSize() bytes
    // written instead of the computed tag; the chain continues from the computed one).
    int endEntry(const uint8_t* tagOverride = nullptr);
    // The one-block end marker; markerOverride replaces its plaintext.
    int writeEndMarker(const uint8_t* markerOverride = nullptr);

    // A whole entry from memory. Stored: data is the content. Deflated: data is
    // deflated here (zlib format); in a continuous document all deflated
    // entries share one stream, finished by the entry with endsStream.
    int addEntry(EntrySettings entry, const uint8_t* data, uint32_t length,
                 bool endsStream = true);

    const uint8_t* storedPreamble() const { return preamble_; }
    const uint8_t* salt() const { return salt_; }
    uint32_t blockSize() const;
    // The computed tag of the last entry ended.
    const uint8_t* lastTag() const { return tag_; }

private:
    enum class State { Fresh, Ready, InEntry, Failed };

    bool emit(const uint8_t* data, uint32_t length);
    int encryptAndEmit(uint8_t* data, uint32_t length);
    int writeHeader(const EntrySettings& entry);
    int deflateEntry(const uint8_t* data, uint32_t length, bool endsStream,
                     std::vector<uint8_t>& deflated);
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

    z_stream deflater_{};
    bool deflaterReady_ = false;
    bool deflaterEnded_ = false;
};

// The document-information block: the named strings a document words its
// prompts with, as a record list deflated and protected by digestId over the
// stored preamble and the list.
struct InfoString {
    std::string name;
    std::string value;
    bool binary = false;
};

// The inflated list: word (name length, 0x100 for binary), name, value length,
// value (text escaped: backslash doubled, bytes 0x00, 0x0A, 0x0D and other
// control bytes as a backslash and the byte plus 0x60), then a zero word.
std::vector<uint8_t> encodeInfoList(const std::vector<InfoString>& strings);
// Writes deflate(list) | digest | N (big-endian), N = deflated size + digest size.
int writeInfoBlock(SVWriter& output, const uint8_t* storedPreamble, uint16_t digestId,
                   const uint8_t* list, uint32_t listLength);

} // namespace codec
