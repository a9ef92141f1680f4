// PBKDF2 and its adapter over HMAC-SHA-256 and HMAC-Keccak-256.
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"
#include "security/kdf/pbkdf2.h"
#include "tests/security/digest/test_support.h"
#include "tests/security/digest/variant_environment.h"

#include <gtest/gtest.h>

#include <memory>

namespace security {
namespace {

using test::Bytes;
using test::fromHex;
using test::toHex;

using Sha256Kdf = PbKdf2<HMac<Sha2Digest>>;
using KeccakKdf = PbKdf2<HMac<KeccakF1600Digest>>;

Bytes field(const std::string& hex) {
    return hex == "-" ? Bytes{} : fromHex(hex);
}

std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::unique_ptr<KeyDerivationFunction> make(const std::string& prf, const std::string& form,
                                            const Bytes& salt, uint32_t iterations,
                                            uint32_t chained) {
    const uint32_t saltLength = static_cast<uint32_t>(salt.size());
    if (prf == "sha256" && form == "adapter") {
        return std::make_unique<PasswordKdfAdapter<Sha256Kdf>>(salt.data(), saltLength, iterations,
                                                               chained);
    }
    if (prf == "sha256") {
        return std::make_unique<Sha256Kdf>(salt.data(), saltLength, iterations, chained);
    }
    if (form == "adapter") {
        return std::make_unique<PasswordKdfAdapter<KeccakKdf>>(salt.data(), saltLength, iterations,
                                                               chained);
    }
    return std::make_unique<KeccakKdf>(salt.data(), saltLength, iterations, chained);
}

// data/kdf_vectors.txt from data/reference_kdf.py (Python's hmac and hashlib;
// the empty-user-name SHA-256 rows equal hashlib.pbkdf2_hmac). Rows cover the
// user-name prefix, chained 48-byte keys, two derives continuing the block
// sequence, unchained blocks, plain PbKdf2 keyed with the first input, and
// passwords longer than the pad.
TEST(PbKdf2, MatchesTheReference) {
    const auto rows = test::readVectorFile(KDF_TEST_DATA_DIR "/kdf_vectors.txt");
    size_t checked = 0;
    for (const auto& row : rows) {
        if (row[0] != "pbkdf2") {
            continue;
        }
        const Bytes user = field(row[3]), password = field(row[4]), salt = field(row[5]);
        auto kdf = make(row[1], row[2], salt, std::stoul(row[6]), std::stoul(row[7]));
        kdf->update(user.data(), static_cast<uint32_t>(user.size()));
        kdf->update(password.data(), static_cast<uint32_t>(password.size()));
        const auto lengths = splitCommas(row[8]);
        const auto outputs = splitCommas(row[9]);
        ASSERT_EQ(lengths.size(), outputs.size());
        for (size_t i = 0; i < lengths.size(); ++i) {
            Bytes key(std::stoul(lengths[i]) + 1, 0xee);
            kdf->derive(key.data(), static_cast<uint32_t>(key.size() - 1));
            EXPECT_EQ(key.back(), 0xee) << "wrote past the requested length";
            key.pop_back();
            EXPECT_EQ(toHex(key), outputs[i]) << row[1] << " " << row[2] << " user " << row[3]
                                              << " count " << row[6] << " derive " << i;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 14u) << "data file missing or truncated";
}

// The reference rows above only prove the precomputed-pad-state loop when the
// MACs really take it.
TEST(PbKdf2, BothMacsIterateFromPrecomputedPadStates) {
    EXPECT_TRUE(HMac<Sha2Digest>().hasPadStates());
    EXPECT_TRUE(HMac<KeccakF1600Digest>().hasPadStates());
    HMac<Sha2Digest> sha512Mac;
    ASSERT_TRUE(sha512Mac.setOutputLength(64));
    const uint8_t key[3] = {1, 2, 3};
    sha512Mac.setKey(key, 3);
    EXPECT_FALSE(sha512Mac.hasPadStates()) << "only the 32-byte engines have a fast loop";
}

const Bytes kSalt = fromHex("0b121920272e353c434a51585f666d747b828990979ea5acb3bac1c8cfd6dde4");

Bytes deriveWith(KeyDerivationFunction& kdf, const std::vector<Bytes>& inputs, uint32_t length) {
    for (const Bytes& input : inputs) {
        kdf.update(input.data(), static_cast<uint32_t>(input.size()));
    }
    Bytes key(length);
    kdf.derive(key.data(), length);
    return key;
}

// A MAC without pad states (HMAC-SHA-1) runs the iteration through
// reset/update/finish; value from hashlib.pbkdf2_hmac("sha1", ..., 50, 20).
TEST(PbKdf2, GenericIterationLoop) {
    PasswordKdfAdapter<PbKdf2<HMac<SHA1Digest>>> kdf(kSalt.data(), 32, 50, 1);
    EXPECT_EQ(toHex(deriveWith(kdf, {Bytes{}, test::fromText("password")}, 20)),
              "fd0cb15b71e6cc31c46366b62a26179885d27687");
}

// A single update is remembered but never used: the key is that of the empty
// password and no prefix, which is block 1 of PBKDF2 with an empty password.
TEST(PasswordKdfAdapter, OnlyOneUpdateDerivesWithTheEmptyKey) {
    PasswordKdfAdapter<Sha256Kdf> once(kSalt.data(), 32, 10, 1);
    PasswordKdfAdapter<Sha256Kdf> emptyBoth(kSalt.data(), 32, 10, 1);
    EXPECT_EQ(deriveWith(once, {test::fromText("alice")}, 32),
              deriveWith(emptyBoth, {Bytes{}, Bytes{}}, 32));
}

// Third and later updates are message bytes after the user name, so a user
// name fed in two pieces around the password gives the same key.
TEST(PasswordKdfAdapter, LaterUpdatesExtendTheBlockOneMessage) {
    PasswordKdfAdapter<Sha256Kdf> split(kSalt.data(), 32, 10, 1);
    PasswordKdfAdapter<Sha256Kdf> whole(kSalt.data(), 32, 10, 1);
    EXPECT_EQ(
        deriveWith(split, {test::fromText("al"), test::fromText("pw"), test::fromText("ice")}, 32),
        deriveWith(whole, {test::fromText("alice"), test::fromText("pw")}, 32));
}

// reset() clears the key: the next update installs one again. (The adapter's
// own counter is not touched, so later updates go straight to PbKdf2.)
TEST(PbKdf2, ResetStartsOverWithANewKey) {
    Sha256Kdf kdf(kSalt.data(), 32, 5, 1);
    const Bytes first = deriveWith(kdf, {test::fromText("one")}, 32);
    kdf.reset();
    const Bytes second = deriveWith(kdf, {test::fromText("two")}, 32);
    Sha256Kdf fresh(kSalt.data(), 32, 5, 1);
    EXPECT_EQ(second, deriveWith(fresh, {test::fromText("two")}, 32));
    EXPECT_NE(first, second);
}

TEST(PbKdf2, IterationCountMustBePositive) {
    for (int64_t count : {int64_t{0}, int64_t{-1}, int64_t{-1000}, int64_t{1} << 31}) {
        EXPECT_FALSE(Sha256Kdf::acceptsIterations(count)) << count;
    }
    for (int64_t count : {int64_t{1}, int64_t{1000}, int64_t{0x7fffffff}}) {
        EXPECT_TRUE(Sha256Kdf::acceptsIterations(count)) << count;
    }
    EXPECT_FALSE(Sha256Kdf(kSalt.data(), 32, 0, 1).valid());
    EXPECT_FALSE(KeccakKdf(kSalt.data(), 32, static_cast<uint32_t>(-25), 1).valid());
    EXPECT_TRUE(PasswordKdfAdapter<KeccakKdf>(kSalt.data(), 32, 1, 1).valid());
}

TEST(SaltBlock, HoldsLengthSaltAndRoomForTheIndex) {
    const SaltBlock block = makeSaltBlock(kSalt.data(), 32);
    uint32_t length;
    std::memcpy(&length, block.get(), 4);
    EXPECT_EQ(length, 32u);
    EXPECT_EQ(toHex(block.get() + kSaltBlockHeader, 32), toHex(kSalt));
    const SaltBlock empty = makeSaltBlock(nullptr, 0);
    std::memcpy(&length, empty.get(), 4);
    EXPECT_EQ(length, 0u);
}

} // namespace
} // namespace security
