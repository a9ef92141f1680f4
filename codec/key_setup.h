// From the user's credentials to the cipher key: the key derivation a
// preamble names, and the derived key in a buffer that wipes itself.
#pragma once

#include "codec/decode_error.h"
#include "security/kdf/key_derivation_function.h"

#include <cstdint>
#include <memory>

namespace codec {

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
DecodeError deriveDocumentKey(const uint8_t* storedPreamble, const uint8_t* salt,
                              const char* userName, const char* password, uint32_t keyLength,
                              DocumentKey& key);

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
