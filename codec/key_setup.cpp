// decode and createKdf: from the user's credentials to the cipher key.
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "security/common/secure_wipe.h"
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha2_digest.h"
#include "security/kdf/pbkdf2.h"
#include "security/kdf/simple_kdf.h"

#include <cstring>

namespace codec {
namespace {

enum KdfKind : uint8_t {
    kKdfSelectedSimple = 0, // SimpleKdf when the digest selector is SHA-1
    kKdfSimpleSha1 = 2,
    kKdfPbkdf2Keccak = 3,
    kKdfPbkdf2Sha256 = 4,
};

constexpr uint32_t kSimpleKdfDigest = 2; // SHA-1
constexpr uint32_t kChainedBlocks = 1;
constexpr uint32_t kMaxKeyLength = 64;

std::unique_ptr<security::KeyDerivationFunction> createSimpleKdf(uint32_t keyLength) {
    auto kdf = std::make_unique<security::SimpleKdf>(kSimpleKdfDigest, keyLength);
    if (!kdf->valid()) {
        return nullptr;
    }
    return kdf;
}

template <typename Mac>
std::unique_ptr<security::KeyDerivationFunction> createPbkdf2(const uint8_t* salt,
                                                              int64_t iterations) {
    if (salt == nullptr) {
        return nullptr; // format 0x0102 has no salt to give it
    }
    // The salt's first byte, signed, adjusts the count.
    const int64_t count = iterations + static_cast<int8_t>(salt[0]);
    if (count <= 0 || count > INT32_MAX) {
        return nullptr;
    }
    using Kdf = security::PasswordKdfAdapter<security::PbKdf2<Mac>>;
    return std::make_unique<Kdf>(salt, kSaltSize, static_cast<uint32_t>(count), kChainedBlocks);
}

uint32_t textLength(const char* text) {
    return text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
}

const uint8_t* textBytes(const char* text) {
    return reinterpret_cast<const uint8_t*>(text == nullptr ? "" : text);
}

} // namespace

std::unique_ptr<security::KeyDerivationFunction> createKdf(const uint8_t* salt, uint8_t kdfKind,
                                                           int64_t iterations,
                                                           uint16_t digestSelector,
                                                           uint32_t keyLength) {
    switch (kdfKind) {
    case kKdfSelectedSimple:
        if (digestSelector != kSimpleKdfDigest) {
            return nullptr;
        }
        return createSimpleKdf(keyLength);
    case kKdfSimpleSha1:
        return createSimpleKdf(keyLength);
    case kKdfPbkdf2Keccak:
        return createPbkdf2<security::HMac<security::KeccakF1600Digest>>(salt, iterations);
    case kKdfPbkdf2Sha256:
        return createPbkdf2<security::HMac<security::Sha2Digest>>(salt, iterations);
    default:
        return nullptr;
    }
}

int decode(DocumentDecoder& decoder, const char* userName, const char* password,
           bool ignoreExpiry) {
    const int preamble = readPreamble(decoder);
    if (preamble != kDecodeOk) {
        return preamble;
    }
    const uint32_t keyLength = decoder.cipher->blockCipher()->keyLength();
    if (keyLength > kMaxKeyLength) {
        return kErrorKeyLength;
    }
    const bool hasSalt = storedVersion(decoder.preamble) == kVersion103;
    auto kdf = createKdf(hasSalt ? decoder.documentSalt : nullptr, kdfKind(decoder.preamble),
                         int64_t{storedKdfRounds(decoder.preamble)} * 1000,
                         storedDocumentDigestId(decoder.preamble), keyLength);
    if (kdf == nullptr) {
        return kErrorKeyDerivation;
    }
    kdf->update(textBytes(userName), textLength(userName));
    kdf->update(textBytes(password), textLength(password));
    uint8_t key[kMaxKeyLength];
    kdf->derive(key, keyLength);
    kdf.reset();
    const int result = decodeWithKey(decoder, key, keyLength, ignoreExpiry);
    security::secureWipe(key, sizeof key);
    return result;
}

} // namespace codec
