// A derived document key leaves nothing behind: the key is placed in storage
// the test keeps, derived, destroyed, and then only the raw bytes are read.
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/key_setup.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace codec {
namespace {

TEST(DocumentKeyWipe, DerivedKeyBytesAreZeroAfterDestruction) {
    struct Case {
        const char* label;
        uint8_t kdfKind;
        uint32_t keyLength;
    };
    const Case cases[] = {{"simple_sha1", 2, 20}, {"pbkdf2_sha256", 4, 32}, {"longest", 2, 64}};
    uint8_t salt[kSaltSize];
    for (uint32_t i = 0; i < kSaltSize; ++i) {
        salt[i] = static_cast<uint8_t>(3 * i + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t preamble[kPreambleSize] = {};
        security::storeBigEndian16(preamble + preamble_offset::kVersion, kVersion103);
        security::storeBigEndian16(preamble + preamble_offset::kDocumentDigestId, 3);
        security::storeBigEndian16(preamble + preamble_offset::kKdfRounds, 2);
        preamble[preamble_offset::kKdfKind] = c.kdfKind;

        // The key lives in a local buffer through placement new, so the memory stays readable once
        // the key itself is gone. A byte array promises no stricter alignment of its own, hence
        // the alignas.
        alignas(DocumentKey) std::byte storage[sizeof(DocumentKey)];
        auto* key = new (storage) DocumentKey;
        ASSERT_EQ(deriveDocumentKey(preamble, salt, "user", "secret", c.keyLength, *key),
                  kDecodeOk);
        ASSERT_EQ(key->length, c.keyLength);
        const auto* raw = reinterpret_cast<const uint8_t*>(storage);
        const size_t at = offsetof(DocumentKey, bytes);
        // Makes sure that the derivation wrote something here; otherwise the check for zeros below
        // would pass on a field that was never filled.
        ASSERT_TRUE(std::any_of(raw + at, raw + at + c.keyLength, [](uint8_t b) { return b; }));
        key->~DocumentKey();
        // Checks the whole field up to kMaxDocumentKeyLength and not just the derived part, so
        // with a 20-byte key the bytes after the first 20 have to be zero as well.
        EXPECT_TRUE(std::all_of(raw + at, raw + at + kMaxDocumentKeyLength,
                                [](uint8_t b) { return b == 0; }));
    }
}

} // namespace
} // namespace codec
