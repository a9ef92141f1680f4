// CBC encryption through each AES implementation this processor has: random
// keys, IVs and messages of 0 to 40 blocks, encrypted in two calls split at a
// varying block, in place and into a separate buffer, give the table code's
// bytes and decrypt back to the message.
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "tests/security/cipher/test_bytes.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>

#include <memory>

namespace security {
namespace {

using test::Bytes;

// Compares CBC encryption by the available hardware AES implementations with the table code. The
// test first collects what the processor supports, then for each random message takes the table
// code's output as the reference. The helper encrypted builds a new mode around a cipher from
// keyed for each run, so no chain or schedule carries over between runs. The reference is finally
// decrypted, which ties it to the message and not just to the other outputs.
std::unique_ptr<AesVanillaCipher> keyed(AesImplementation implementation, const Bytes& key) {
    auto aes = std::make_unique<AesVanillaCipher>(implementation);
    EXPECT_TRUE(aes->setKeyLength(static_cast<uint32_t>(key.size())));
    aes->setKey(key.data());
    return aes;
}

Bytes encrypted(AesImplementation implementation, const Bytes& key, const Bytes& iv,
                const Bytes& message, uint32_t split, bool inPlace) {
    CBCCipher mode(keyed(implementation, key));
    mode.reset(iv.data(), 16);
    // In place, the output starts as a copy of the message and is also the input. Otherwise the
    // 0xEE fill makes bytes left unwritten show up in the comparison.
    Bytes out = inPlace ? message : Bytes(message.size(), 0xEE);
    const uint8_t* in = inPlace ? out.data() : message.data();
    const uint32_t length = static_cast<uint32_t>(message.size());
    EXPECT_TRUE(mode.encrypt(in, out.data(), split));
    // No reset in between: this call must continue from the last ciphertext block of the first
    // one.
    EXPECT_TRUE(mode.encrypt(in + split, out.data() + split, length - split));
    return out;
}

TEST(CbcEncryptChained, EveryImplementationGivesTheTableBytes) {
    std::vector<AesImplementation> fast;
    // A missing implementation is only printed, because GTEST_SKIP would end the test for the
    // others too.
    if (aesNiAvailable()) {
        fast.push_back(AesImplementation::aesNi);
    } else {
        std::printf("AES-NI skipped: processor has none\n");
    }
    if (vaesAvailable()) {
        fast.push_back(AesImplementation::vaes);
    } else {
        std::printf("VAES skipped: processor has no VAES with AVX2\n");
    }
    if (aesArmAvailable()) {
        fast.push_back(AesImplementation::armCe);
    } else {
        std::printf("ARMv8 AES skipped: processor or build has none\n");
    }
    // With an empty list the loop would compare no hardware code, so a skip is reported rather
    // than a pass.
    if (fast.empty()) {
        GTEST_SKIP() << "only the table code on this processor";
    }
    test_support::TestRandom random(20261218);
    for (const uint32_t keyLength : {16u, 24u, 32u}) {
        for (uint32_t blocks = 0; blocks <= 40; ++blocks) {
            SCOPED_TRACE(testing::Message() << keyLength << " bytes, " << blocks << " blocks");
            const Bytes key = random.bytes(keyLength);
            const Bytes iv = random.bytes(16);
            const Bytes message = random.bytes(16 * blocks);
            // 40 blocks split into 22 and 18, 9 into 5 and 4; a single block gives an empty first
            // call.
            const uint32_t split = 16 * (blocks * 5 / 9);
            const Bytes expected =
                encrypted(AesImplementation::table, key, iv, message, split, false);
            for (const AesImplementation implementation : fast) {
                EXPECT_EQ(encrypted(implementation, key, iv, message, split, true), expected);
                EXPECT_EQ(encrypted(implementation, key, iv, message, split, false), expected);
            }
            // Decrypts in one call what was encrypted in two, so a chain lost at the split in the
            // table code would show here.
            CBCCipher mode(keyed(AesImplementation::table, key));
            mode.reset(iv.data(), 16);
            Bytes back = expected;
            ASSERT_TRUE(mode.decrypt(back.data(), back.data(), 16 * blocks));
            EXPECT_EQ(back, message);
        }
    }
}

} // namespace
} // namespace security
