// createKdf and deriveDocumentKey turn the credentials into the cipher key;
// decode runs them between readPreamble and decodeWithKey.
#include "codec/key_setup.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/format_ids.h"
#include "security/common/secure_wipe.h"
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha2_digest.h"
#include "security/kdf/pbkdf2.h"
#include "security/kdf/simple_kdf.h"

#include <cstring>

namespace codec {
namespace {

constexpr uint32_t kSimpleKdfDigest = kDigestSha1;
constexpr uint32_t kChainedBlocks = 1;

// Null when valid() rejects the digest and key length, which deriveDocumentKey turns into
// kErrorKeyDerivation.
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
    // With iterations 10000, a first salt byte of 0xF0 counts as -16 and gives 9984. With
    // iterations 0 the byte alone decides: 0x05 gives 5, while 0x80 gives -128 and is refused. The
    // upper bound keeps the cast to uint32_t below lossless.
    if (count <= 0 || count > INT32_MAX) {
        return nullptr;
    }
    using Kdf = security::PasswordKdfAdapter<security::PbKdf2<Mac>>;
    return std::make_unique<Kdf>(salt, kSaltSize, static_cast<uint32_t>(count), kChainedBlocks);
}

uint32_t textLength(const char* text) {
    return text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
}

// Never null, so update() gets a valid pointer even when textLength reports 0 for a null text.
const uint8_t* textBytes(const char* text) {
    return reinterpret_cast<const uint8_t*>(text == nullptr ? "" : text);
}

} // namespace

std::unique_ptr<security::KeyDerivationFunction> createKdf(const uint8_t* salt, uint8_t kdfKind,
                                                           int64_t iterations,
                                                           uint16_t digestSelector,
                                                           uint32_t keyLength) {
    // Only kKdfSelectedSimple looks at digestSelector; the other kinds fix their own digest and
    // ignore it.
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

DocumentKey::~DocumentKey() {
    // Wipes the whole array, not just length bytes: length is still 0 if derive() throws after
    // writing part of the key.
    security::secureWipe(bytes, sizeof bytes);
}

DecodeError deriveDocumentKey(const uint8_t* storedPreamble, const uint8_t* salt,
                              const char* userName, const char* password, uint32_t keyLength,
                              DocumentKey& key) {
    // Must come before derive(), which writes keyLength bytes into the fixed array in key.
    if (keyLength > kMaxDocumentKeyLength) {
        return kErrorKeyLength;
    }
    const bool hasSalt = storedVersion(storedPreamble) == kVersion103;
    // Other versions pass a null salt, so a PBKDF2 kind there ends in kErrorKeyDerivation. The
    // rounds are stored in thousands, 10 meaning 10000, and are widened first so that the product
    // cannot overflow 32 bits.
    auto kdf = createKdf(hasSalt ? salt : nullptr, kdfKind(storedPreamble),
                         int64_t{storedKdfRounds(storedPreamble)} * 1000,
                         storedDocumentDigestId(storedPreamble), keyLength);
    if (kdf == nullptr) {
        return kErrorKeyDerivation;
    }
    // The order is part of the format: password before user name would derive a different key.
    kdf->update(textBytes(userName), textLength(userName));
    kdf->update(textBytes(password), textLength(password));
    kdf->derive(key.bytes, keyLength);
    key.length = keyLength;
    return kDecodeOk;
}

DecodeError decode(DocumentDecoder& decoder, const char* userName, const char* password,
                   bool ignoreExpiry) {
    // Has to succeed first, since the preamble, the salt and the cipher that sets the key length
    // are all read from the decoder below.
    const DecodeError preamble = readPreamble(decoder);
    if (preamble != kDecodeOk) {
        return preamble;
    }
    DocumentKey key;
    const DecodeError derived =
        deriveDocumentKey(decoder.preamble, decoder.documentSalt, userName, password,
                          decoder.cipher->blockCipher()->keyLength(), key);
    if (derived != kDecodeOk) {
        return derived;
    }
    // key stays in scope until this call returns, so the bytes lent here are wiped only after
    // decoding.
    return decodeWithKey(decoder, key.bytes, key.length, ignoreExpiry);
}

} // namespace codec
