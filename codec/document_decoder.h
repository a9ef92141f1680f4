// DocumentDecoder and the decode: preamble checks, key derivation from the
// user's credentials, and the entry loop that decrypts, inflates, verifies and
// writes every entry. Results are 0 or a negative DecodeError code.
#pragma once

#include "codec/buffered_input.h"
#include "codec/decode_detail.h"
#include "codec/preamble.h"
#include "codec/sealvane_curator.h"
#include "codec/sv_stream.h"
#include "security/cipher/cipher.h"
#include "security/kdf/key_derivation_function.h"

#include <cstdint>
#include <ctime>
#include <memory>

namespace codec {

struct DocumentDecoder {
    // source is positioned at the document's first byte; everything is borrowed.
    DocumentDecoder(SVReader* source, SVDecodeWriter* output,
                    SealvaneCuratorBase* observer = nullptr)
        : input(source), output(output), observer(observer) {}

    uint8_t documentSalt[kSaltSize] = {};
    BufferedInput input;
    SVDecodeWriter* output;
    SealvaneCuratorBase* observer;
    std::unique_ptr<security::Cipher> cipher;
    // As stored (big-endian) until the decode has digested it, then host order.
    uint8_t preamble[kPreambleSize] = {};
    // The calendar clock the expiry test reads once per decode.
    std::time_t (*clock)(std::time_t*) = &std::time;
    // When set, a failed entry loop records there which entry failed and how.
    DecodeDetail* detail = nullptr;
};

// Reads and checks the preamble (and the 0x0103 salt) and creates the cipher
// with the document's key length. Codes in the order checked: -14 (fewer than
// 30 bytes), -1, -3, -5, -6, -14 (salt).
int readPreamble(DocumentDecoder& decoder);

// The whole decode: readPreamble, the key from userName then password (null is
// the empty text) through the document's key derivation, then decodeWithKey.
int decode(DocumentDecoder& decoder, const char* userName, const char* password,
           bool ignoreExpiry);

// Decodes with a ready key of the cipher's key length, after readPreamble.
int decodeWithKey(DocumentDecoder& decoder, const uint8_t* key, uint32_t keyLength,
                  bool ignoreExpiry);

constexpr uint32_t kMaxDocumentKeyLength = 64;

// A derived cipher key. Its bytes are wiped when it goes out of scope, also
// when an exception (running out of memory) unwinds past it.
struct DocumentKey {
    DocumentKey() = default;
    ~DocumentKey();
    DocumentKey(const DocumentKey&) = delete;
    DocumentKey& operator=(const DocumentKey&) = delete;

    uint8_t bytes[kMaxDocumentKeyLength] = {};
    uint32_t length = 0;
};

// keyLength key bytes from the user name, then the password (null is the
// empty text), through the key derivation the stored (big-endian) preamble
// names; salt is the document salt, used only by format 0x0103. Returns 0,
// -6 for a key longer than kMaxDocumentKeyLength, or -25 when the preamble
// names no usable key derivation.
int deriveDocumentKey(const uint8_t* storedPreamble, const uint8_t* salt, const char* userName,
                      const char* password, uint32_t keyLength, DocumentKey& key);

// The key derivation a preamble names, or none: kinds 0 (digest selector 2
// only) and 2 are SimpleKdf over SHA-1 with keyLength bytes; 3 and 4 are
// PBKDF2 (RFC 8018) with HMAC-Keccak-256 and HMAC-SHA-256 over the 32-byte salt,
// iterations plus the salt's first byte read as signed. Kinds 3 and 4 need a
// salt and a resulting iteration count above 0.
std::unique_ptr<security::KeyDerivationFunction> createKdf(const uint8_t* salt, uint8_t kdfKind,
                                                           int64_t iterations,
                                                           uint16_t digestSelector,
                                                           uint32_t keyLength);

} // namespace codec
