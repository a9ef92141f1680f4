// The encrypted entry header: a run of whole cipher blocks whose first byte L
// sets its length T (the smallest multiple of the block size above L) and
// whose last bytes hold a fixed record with the entry's name, kind, content
// length and expiry, checked by a word holding ~T. A header with L = 0 is the
// one-block end marker 0, 1, ..., B - 1. All record integers are big-endian.
#pragma once

#include "codec/buffered_input.h"
#include "codec/decode_error.h"
#include "codec/plain_input.h"
#include "security/cipher/cipher.h"

#include <cstdint>
#include <memory>

namespace codec {

constexpr uint32_t kMaxHeaderLength = 256;
// Entry kinds.
constexpr uint16_t kKindStored = 0;
constexpr uint16_t kKindDeflated = 1;

// T for a length byte L and block size B: L + B - (L mod B).
constexpr uint32_t headerLength(uint8_t lengthByte, uint32_t blockSize) {
    return lengthByte + blockSize - lengthByte % blockSize;
}

namespace SVCodecBase {

// A view of one record; the bytes belong to the caller (attach).
class EncodedHeader {
public:
    // Offsets of the record's fields, the only difference between versions.
    struct Layout {
        uint32_t recordSize;
        uint32_t kind;
        uint32_t reserved1;
        uint32_t contentLength;
        uint32_t expiry;
        uint32_t reserved2;
        uint32_t name;
        uint32_t nameSize;
        uint32_t checkWord;
    };

    virtual ~EncodedHeader() = default;
    EncodedHeader(const EncodedHeader&) = delete;
    EncodedHeader& operator=(const EncodedHeader&) = delete;

    // Points at the last recordSize() of the totalLength bytes (totalLength >= recordSize()).
    virtual void attach(uint8_t* header, uint32_t totalLength);
    virtual uint32_t recordSize() const { return layout_.recordSize; }
    virtual void clear();
    // False when the text is longer than the name field; otherwise zero-padded.
    virtual bool setName(const char* name);
    // False unless bufferSize exceeds the name field; the copy stops at the
    // first zero byte or the end of the field and is zero-terminated.
    virtual bool getName(char* buffer, uint32_t bufferSize) const;
    // 0x7FFFFFFF ("never", as a time) is stored as 0xFFFFFFFF and read back as 0x7FFFFFFF.
    virtual void setExpiry(int32_t time);
    virtual int32_t getExpiry() const;
    virtual void setKind(uint16_t kind);
    virtual uint16_t getKind() const;
    virtual void setReserved1(uint32_t value);
    virtual void setContentLength(uint32_t value);
    virtual uint32_t getContentLength() const;
    virtual uint32_t getReserved2() const;
    virtual void setCheckWord(uint32_t value);
    virtual uint32_t getCheckWord() const;

    void setReserved2(uint32_t value);

protected:
    explicit EncodedHeader(const Layout& layout) : layout_(layout) {}

    uint8_t* record() const { return record_; }

private:
    const Layout& layout_;
    uint8_t* record_ = nullptr;
};

} // namespace SVCodecBase

// Format 0x0102: 72 bytes; kind, a zero word, a 34-byte name, the check word,
// then reserved1, contentLength, expiry, reserved2 and 12 unused bytes.
class EncodedHeader102 final : public SVCodecBase::EncodedHeader {
public:
    static constexpr uint32_t kRecordSize = 72;
    static constexpr uint32_t kNameSize = 34;
    EncodedHeader102();
    // Also clears the zero word after the kind.
    void setKind(uint16_t kind) override;
};

// Format 0x0103: 86 bytes; kind, reserved1, contentLength, expiry, reserved2,
// a 64-byte name and the check word.
class EncodedHeader103 final : public SVCodecBase::EncodedHeader {
public:
    static constexpr uint32_t kRecordSize = 86;
    static constexpr uint32_t kNameSize = 64;
    EncodedHeader103();
};

// 0x0103 and later read EncodedHeader103, older versions EncodedHeader102.
std::unique_ptr<SVCodecBase::EncodedHeader> createHeader(uint16_t version);

// One header at a time, decrypted into buffer. After parseHeader:
// - error 0, header attached to buffer, length T: an entry header;
// - error 0, no header, length B: the end marker;
// - error set, no header: the input ended, a bad end marker, or a record that
//   does not fit T;
// - error set (-4) and a header attached, length 0: the record was read but
//   its check word is wrong. Callers test error first.
// The header objects live inside the block so that parsing never allocates.
struct HeaderBlock {
    uint8_t buffer[kMaxHeaderLength] = {};
    SVCodecBase::EncodedHeader* header = nullptr;
    DecodeError error = kDecodeOk;
    uint32_t length = 0;

    EncodedHeader102 header102;
    EncodedHeader103 header103;

    // Forgets the current header (the record bytes stay in buffer).
    void discard() { header = nullptr; }
};

// Reads the next header decrypted (continuing the cipher's chain) and checks
// it: -14 when the input ends inside it, -4 for a bad end marker, a record
// that does not fit, or a wrong check word. The input has a cipher.
void parseHeader(HeaderBlock& block, uint16_t version, PlainInput& input);

// The same, decrypting with cipher on this thread.
void parseHeader(HeaderBlock& block, uint16_t version, BufferedInput& input,
                 security::Cipher& cipher);

} // namespace codec
