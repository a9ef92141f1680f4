// The VAES CBC decryption (sixteen blocks in flight, the tail on AES-NI)
// against the table code, and its place in the run-time choice.
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "tests/security/cipher/test_bytes.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace security {
namespace {

using test::Bytes;

std::unique_ptr<AesVanillaCipher> keyed(AesImplementation implementation, const Bytes& key) {
    auto aes = std::make_unique<AesVanillaCipher>(implementation);
    EXPECT_EQ(aes->implementation(), implementation);
    EXPECT_TRUE(aes->setKeyLength(static_cast<uint32_t>(key.size())));
    aes->setKey(key.data());
    return aes;
}

// Random keys, IVs and messages of 0 to 70 blocks (none, one or more whole
// groups of sixteen, every tail length), decrypted in place in two calls
// split at a varying block: the same bytes as the table code.
TEST(AesVaes, MatchesTableOnRandomDataSplitAndInPlace) {
    if (!vaesAvailable()) {
        GTEST_SKIP() << "VAES skipped: processor has no VAES with AVX2";
    }
    test_support::TestRandom random(20261218);
    for (const uint32_t keyLength : {16u, 24u, 32u}) {
        for (uint32_t blocks = 0; blocks <= 70; ++blocks) {
            SCOPED_TRACE(testing::Message() << keyLength << " bytes, " << blocks << " blocks");
            const Bytes key = random.bytes(keyLength);
            const Bytes iv = random.bytes(16);
            const Bytes message = random.bytes(16 * blocks);
            const uint32_t length = 16 * blocks;
            const uint32_t first = 16 * (blocks * 7 / 11);
            Bytes results[2];
            for (const AesImplementation implementation :
                 {AesImplementation::table, AesImplementation::vaes}) {
                CBCCipher mode(keyed(implementation, key));
                mode.reset(iv.data(), 16);
                Bytes out = message;
                ASSERT_TRUE(mode.decrypt(out.data(), out.data(), first));
                ASSERT_TRUE(mode.decrypt(out.data() + first, out.data() + first, length - first));
                results[implementation == AesImplementation::vaes] = out;
            }
            EXPECT_EQ(results[0], results[1]);
        }
    }
}

// Separate buffers: nothing written past the output, nothing read but the input.
TEST(AesVaes, SeparateOutputBufferGetsExactlyTheMessage) {
    if (!vaesAvailable()) {
        GTEST_SKIP() << "VAES skipped: processor has no VAES with AVX2";
    }
    const Bytes key(32, 0x5a);
    const Bytes iv(16, 0xa5);
    Bytes ciphertext(16 * 33);
    for (size_t i = 0; i < ciphertext.size(); ++i)
        ciphertext[i] = static_cast<uint8_t>(i * 13);
    Bytes expected(ciphertext.size());
    CBCCipher table(keyed(AesImplementation::table, key));
    table.reset(iv.data(), 16);
    ASSERT_TRUE(table.decrypt(ciphertext.data(), expected.data(), 16 * 33));

    Bytes out(ciphertext.size() + 16, 0xee);
    CBCCipher vaes(keyed(AesImplementation::vaes, key));
    vaes.reset(iv.data(), 16);
    ASSERT_TRUE(vaes.decrypt(ciphertext.data(), out.data(), 16 * 33));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16 * 33), expected);
    EXPECT_EQ(Bytes(out.begin() + 16 * 33, out.end()), Bytes(16, 0xee));
}

bool environmentSets(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

// Read as the program starts: other tests change the environment later.
const std::string kDefaultExpected = environmentSets("TESMERA_DISABLE_AESNI")  ? "table"
                                     : environmentSets("TESMERA_DISABLE_VAES") ? "aes-ni"
                                                                               : "vaes";

// A processor with VAES runs it by default (it passed its known answer at the
// first choice); TESMERA_DISABLE_VAES=1 stops at AES-NI. Checked in a freshly
// started copy of this binary, as the environment is read once.
TEST(AesVaes, DefaultAndEnvironmentSwitch) {
    if (!vaesAvailable()) {
        GTEST_SKIP() << "VAES skipped: processor has no VAES with AVX2";
    }
    EXPECT_EQ(std::string(aesImplementationName()), kDefaultExpected);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setenv("TESMERA_DISABLE_VAES", "1", 1);
    EXPECT_EXIT(
        {
            const bool aesNi = defaultAesImplementation() == AesImplementation::aesNi &&
                               std::string(aesImplementationName()) == "aes-ni";
            std::exit(aesNi ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    unsetenv("TESMERA_DISABLE_VAES");
}

} // namespace
} // namespace security
