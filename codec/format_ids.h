// The document format's vocabulary: the numbers a preamble and an entry header
// carry for key derivations, digests, ciphers and "never expires". Every layer
// that writes or reads those numbers names them from here.
#pragma once

#include "security/cipher/cipher.h"

#include <cstdint>

namespace codec {

// Preamble byte 18: how the cipher key is derived from the credentials.
enum KdfKind : uint8_t {
    kKdfSelectedSimple = 0, // SimpleKdf over SHA-1, only when the document digest id is SHA-1
    kKdfSimpleSha1 = 2,     // SimpleKdf over SHA-1
    kKdfPbkdf2Keccak = 3,   // PBKDF2 with HMAC-Keccak-256 over the salt
    kKdfPbkdf2Sha256 = 4,   // PBKDF2 with HMAC-SHA-256 over the salt
};

// Digest ids of the document digest (offset 8) and the content digest
// (offset 21); kDigestNone only as a content digest: no integrity tags.
enum DigestId : uint8_t {
    kDigestNone = 0,
    kDigestSha1 = 2,
    kDigestSha256 = 3,
    kDigestSha512 = 4,
    kDigestKeccak256 = 7,
};

// Cipher ids (offset 6), the ones the cipher factory knows.
constexpr uint16_t kCipherTripleDes = security::kCipherTripleDes;
constexpr uint16_t kCipherAes = security::kCipherAes;

// An entry's expiry time: 0 means never, and so does the latest 32-bit time,
// which a header stores as 0xFFFFFFFF.
constexpr int32_t kExpiryNever = 0;
constexpr int32_t kExpiryNeverAsTime = 0x7FFFFFFF;

constexpr bool neverExpires(int64_t expiry) {
    return expiry == kExpiryNever || expiry == kExpiryNeverAsTime;
}

} // namespace codec
