// AES against FIPS 197 appendix C, the lazy one-direction schedule, and the
// AES-NI implementation against the table-driven one.
#include "security/cipher/aes_vanilla_cipher.h"
#include "security/cipher/cbc_cipher.h"
#include "test_bytes.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace security {
namespace {

using test::Bytes;
using test::fromHex;

// Runs known-answer and key-schedule checks on each AES implementation the processor supports,
// then checks the process-wide choice and compares the hardware code with the table code on random
// data. The parameterised tests take their implementation from GetParam, and SetUp skips what the
// processor cannot run. Ciphers come ready keyed from makeKeyed and are used directly or handed
// over to a CBCCipher, whose chain then carries on from call to call until its reset.
constexpr const char* kPlaintext = "00112233445566778899aabbccddeeff";

// The key is not stored: the tests rebuild it from keyLength, in bytes, with test::counting.
struct AesVector {
    uint32_t keyLength;
    const char* ciphertext;
};

// FIPS 197 appendix C.1, C.2 and C.3: key 00 01 02 ... of 16, 24 and 32 bytes.
constexpr AesVector kFips197Vectors[] = {
    {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {32, "8ea2b7ca516745bfeafc49904b496089"},
};

class AesImplementations : public testing::TestWithParam<AesImplementation> {
protected:
    // A skip in SetUp keeps the test body from running, so an implementation the processor lacks
    // is never constructed. The table code has no check because it needs no special instructions.
    void SetUp() override {
        if (GetParam() == AesImplementation::aesNi && !aesNiAvailable()) {
            GTEST_SKIP() << "processor has no AES-NI";
        }
        if (GetParam() == AesImplementation::vaes && !vaesAvailable()) {
            GTEST_SKIP() << "processor has no VAES with AVX2";
        }
        if (GetParam() == AesImplementation::armCe && !aesArmAvailable()) {
            GTEST_SKIP() << "processor or build has no ARMv8 AES instructions";
        }
    }
};

// The first check catches a constructor that settles for another implementation, which would leave
// the table code compared with itself. setKey gets only a pointer, so the length has to be set
// before it. The checks are EXPECT because gtest's ASSERT macros need a function returning void.
std::unique_ptr<AesVanillaCipher> makeKeyed(AesImplementation implementation, const Bytes& key) {
    auto aes = std::make_unique<AesVanillaCipher>(implementation);
    EXPECT_EQ(aes->implementation(), implementation);
    EXPECT_TRUE(aes->setKeyLength(static_cast<uint32_t>(key.size())));
    aes->setKey(key.data());
    return aes;
}

TEST_P(AesImplementations, Fips197AppendixCBothDirections) {
    const Bytes plain = fromHex(kPlaintext);
    for (const AesVector& v : kFips197Vectors) {
        SCOPED_TRACE(v.keyLength);
        const Bytes expected = fromHex(v.ciphertext);
        const auto aes = makeKeyed(GetParam(), test::counting(v.keyLength));
        Bytes out(16);
        ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, expected);
        // 16, 24 and 32 bytes give 6 + 4 = 10, 6 + 6 = 12 and 6 + 8 = 14 rounds.
        EXPECT_EQ(aes->rounds(), 6 + v.keyLength / 4);

        // A second cipher makes decryption the first operation on its key, so this does not depend
        // on a change of direction.
        const auto inverse = makeKeyed(GetParam(), test::counting(v.keyLength));
        ASSERT_TRUE(inverse->decrypt(expected.data(), out.data(), 16));
        EXPECT_EQ(out, plain);
    }
}

// The first block operation decides the schedule's direction; reset (and a
// change of direction) makes the next one build the schedule it needs.
TEST_P(AesImplementations, ScheduleFollowsTheDirectionOfUse) {
    const Bytes plain = fromHex(kPlaintext);
    const AesVector& v = kFips197Vectors[2];
    const Bytes cipherBytes = fromHex(v.ciphertext);
    const auto aes = makeKeyed(GetParam(), test::counting(32));
    Bytes out(16);

    ASSERT_TRUE(aes->decrypt(cipherBytes.data(), out.data(), 16));
    EXPECT_EQ(out, plain);
    // The key is not set again after this, so reset must drop the schedule but keep the key.
    aes->reset();
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, cipherBytes);
    // No reset: the direction change alone rebuilds rather than mixing schedules.
    ASSERT_TRUE(aes->decrypt(cipherBytes.data(), out.data(), 16));
    EXPECT_EQ(out, plain);
    // Switching back covers the other change of direction, from decryption to encryption, again
    // without a reset.
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, cipherBytes);
}

TEST_P(AesImplementations, NewKeyAfterUseIsScheduledAfresh) {
    const Bytes plain = fromHex(kPlaintext);
    // This first encryption only forces a 32-byte key's schedule into being; its output is not
    // compared. The 16-byte key then follows without a reset, so a leftover schedule or round
    // count would give the wrong ciphertext below.
    const auto aes = makeKeyed(GetParam(), Bytes(32, 0xff));
    Bytes out(16);
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    ASSERT_TRUE(aes->setKeyLength(16));
    const Bytes key = test::counting(16);
    aes->setKey(key.data());
    ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
    EXPECT_EQ(out, fromHex(kFips197Vectors[0].ciphertext));
}

// Lengths that pass setKeyLength but have no AES schedule give no rounds and
// leave the block as it is.
TEST_P(AesImplementations, KeyLengthsWithoutScheduleLeaveBlocksUnchanged) {
    const Bytes plain = fromHex(kPlaintext);
    // Values between the three real key sizes. The usual formula would give 20 bytes 6 + 5 = 11
    // rounds and, by integer division, 17 bytes 10 rounds, so the expected 0 shows that such
    // lengths are told apart rather than rounded down.
    for (const uint32_t length : {17u, 20u, 23u, 25u, 31u}) {
        SCOPED_TRACE(length);
        const auto aes = makeKeyed(GetParam(), test::counting(length));
        Bytes out(16);
        ASSERT_TRUE(aes->encrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, plain);
        EXPECT_EQ(aes->rounds(), 0u);
        aes->reset();
        ASSERT_TRUE(aes->decrypt(plain.data(), out.data(), 16));
        EXPECT_EQ(out, plain);

        // Through CBC from a zero chain the unchanged block comes out with its
        // 4-byte groups reversed (little-endian words in, big-endian out).
        CBCCipher mode(makeKeyed(GetParam(), test::counting(length)));
        const Bytes twoBlocks = test::counting(32, 0x40);
        Bytes decrypted(32);
        ASSERT_TRUE(mode.decrypt(twoBlocks.data(), decrypted.data(), 32));
        // Only the first block is compared: the second is also XORed with the first block of
        // input, so it is not a plain reversal.
        EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + 16),
                  test::reverseGroupsOfFour(Bytes(twoBlocks.begin(), twoBlocks.begin() + 16)));
    }
}

// The empty first argument leaves the suite without an instance prefix. The lambda names each
// instance, and gtest does not accept a hyphen there, hence AesNi rather than aes-ni.
INSTANTIATE_TEST_SUITE_P(, AesImplementations,
                         testing::Values(AesImplementation::table, AesImplementation::aesNi,
                                         AesImplementation::vaes, AesImplementation::armCe),
                         [](const testing::TestParamInfo<AesImplementation>& info) {
                             // With no default label, compilers that warn about unhandled
                             // enumerators can point out a newly added one. The table case breaks
                             // out so that the final return covers every path.
                             switch (info.param) {
                             case AesImplementation::vaes:
                                 return "Vaes";
                             case AesImplementation::aesNi:
                                 return "AesNi";
                             case AesImplementation::armCe:
                                 return "ArmCe";
                             case AesImplementation::table:
                                 break;
                             }
                             return "Table";
                         });

TEST(AesImplementationChoice, NameMatchesTheDefault) {
    const std::string name = aesImplementationName();
    const AesImplementation chosen = defaultAesImplementation();
    EXPECT_EQ(name, chosen == AesImplementation::vaes    ? "vaes"
                    : chosen == AesImplementation::aesNi ? "aes-ni"
                    : chosen == AesImplementation::armCe ? "arm-ce"
                                                         : "table");
    if (!aesNiAvailable() && !aesArmAvailable()) {
        EXPECT_EQ(name, "table");
    }
    // The check applies only while the variable is absent; any value, not just 1, turns it off.
    if (aesArmAvailable() && std::getenv("TESMERA_DISABLE_AESNI") == nullptr) {
        EXPECT_EQ(name, "arm-ce");
    }
    // Only the negative is tested, since a processor with VAES may still run other code when the
    // environment disables it.
    if (!vaesAvailable()) {
        EXPECT_NE(name, "vaes");
    }
    EXPECT_EQ(AesVanillaCipher().implementation(), defaultAesImplementation());
}

// The switch is read once per process, so it is checked in a freshly started
// copy of this test binary (the "threadsafe" death-test style re-executes it).
TEST(AesImplementationChoice, EnvironmentForcesTheTableCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the child starts, so that it inherits the value. This process may already have
    // made its choice, which is why the result is not checked here.
    setenv("TESMERA_DISABLE_AESNI", "1", 1);
    // The child reports through its exit code: 0 only if the choice, its name and a
    // default-constructed cipher all agree on the table code.
    EXPECT_EXIT(
        {
            const bool table = defaultAesImplementation() == AesImplementation::table &&
                               std::string(aesImplementationName()) == "table" &&
                               AesVanillaCipher().implementation() == AesImplementation::table;
            std::exit(table ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Removed so that child processes started by later tests do not inherit it.
    unsetenv("TESMERA_DISABLE_AESNI");
}

// Random keys, IVs and messages of 0 to 40 blocks: AES-NI or ARMv8 CBC (eight
// blocks in flight plus the tail) and single blocks give the bytes of the
// table code, for every key size and for calls split at block boundaries.
TEST(AesImplementationChoice, HardwareAesMatchesTableOnRandomData) {
    // Falls to aesNi even when neither is available, but the skip below returns before the value
    // is used.
    const AesImplementation hardware =
        aesArmAvailable() ? AesImplementation::armCe : AesImplementation::aesNi;
    if (!aesNiAvailable() && !aesArmAvailable()) {
        GTEST_SKIP() << "processor has no AES instructions";
    }
    // The fixed seed repeats the same data on each run, so a failure can be reproduced.
    test_support::TestRandom random(20261218);
    for (const uint32_t keyLength : {16u, 24u, 32u}) {
        for (uint32_t blocks = 0; blocks <= 40; ++blocks) {
            SCOPED_TRACE(testing::Message() << keyLength << " bytes, " << blocks << " blocks");
            const Bytes key = random.bytes(keyLength);
            const Bytes iv = random.bytes(16);
            const Bytes message = random.bytes(16 * blocks);
            const uint32_t length = 16 * blocks;

            Bytes results[2];
            for (const AesImplementation implementation : {AesImplementation::table, hardware}) {
                CBCCipher mode(makeKeyed(implementation, key));
                mode.reset(iv.data(), 16);
                Bytes out = message;
                // 40 blocks split into 13 and 27: one group of eight plus 5, then three groups
                // plus 3. Below 3 blocks the first call has length 0 and must still succeed.
                const uint32_t first = 16 * (blocks / 3);
                ASSERT_TRUE(mode.decrypt(out.data(), out.data(), first));
                ASSERT_TRUE(mode.decrypt(out.data() + first, out.data() + first, length - first));
                // The comparison serves as the index: table goes to 0, hardware to 1.
                results[implementation == hardware] = out;

                // Decryption has moved the chain on, so encryption must start again from the IV to
                // give back the message.
                mode.reset(iv.data(), 16);
                Bytes roundTrip(length);
                ASSERT_TRUE(mode.encrypt(out.data(), roundTrip.data(), length));
                EXPECT_EQ(roundTrip, message);
            }
            EXPECT_EQ(results[0], results[1]);

            // Here the cipher is called without a mode, so blocks are not chained and a difference
            // points at the block code itself.
            Bytes table(length);
            Bytes fast(length);
            ASSERT_TRUE(makeKeyed(AesImplementation::table, key)
                            ->encrypt(message.data(), table.data(), length));
            ASSERT_TRUE(makeKeyed(hardware, key)->encrypt(message.data(), fast.data(), length));
            EXPECT_EQ(table, fast);
        }
    }
}

} // namespace
} // namespace security
