// HMAC over SHA-256 (RFC 4231) and over Keccak-256.
#include "security/digest/hmac.h"
#include "security/digest/keccak_digest.h"
#include "security/digest/sha2_digest.h"
#include "tests/security/digest/test_support.h"

#include <gtest/gtest.h>

namespace security {
namespace {

using test::Bytes;
using test::fromHex;
using test::fromText;
using test::toHex;

template <typename D>
std::string mac(const Bytes* key, const Bytes& message, uint32_t outLength = 0) {
    HMac<D> hmac;
    if (key != nullptr) {
        hmac.setKey(key->data(), static_cast<uint32_t>(key->size()));
    }
    hmac.update(message.data(), static_cast<uint32_t>(message.size()));
    uint8_t out[64];
    hmac.finish(out, outLength);
    return toHex(out, outLength == 0 ? 32 : outLength);
}

struct MacCase {
    Bytes key;
    Bytes message;
    uint32_t outLength;
    const char* expected;
};

// RFC 4231, test cases 1 to 7 (case 5 truncated to 128 bits; 6 and 7 with a
// 131-byte key, hashed first).
TEST(HMacSha256, Rfc4231) {
    const MacCase cases[] = {
        {Bytes(20, 0x0b), fromText("Hi There"), 0,
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {fromText("Jefe"), fromText("what do ya want for nothing?"), 0,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), 0,
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd), 0,
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(20, 0x0c), fromText("Test With Truncation"), 16, "a3b6167473100ee06e0c796c2955552b"},
        {Bytes(131, 0xaa), fromText("Test Using Larger Than Block-Size Key - Hash Key First"), 0,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa),
         fromText("This is a test using a larger than block-size key and a larger than block-size "
                  "data. The key needs to be hashed before being used by the HMAC algorithm."),
         0, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const MacCase& c : cases) {
        EXPECT_EQ(mac<Sha2Digest>(&c.key, c.message, c.outLength), c.expected);
    }
}

Bytes boundaryKey(size_t length) {
    Bytes key(length);
    for (size_t i = 0; i < length; ++i) {
        key[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return key;
}

// Values from Python's hmac module: a 64-byte key is used directly, a 65-byte
// key is hashed first; with no key the MAC is that of the empty key.
TEST(HMacSha256, KeyLengthBoundaryAndEmptyKey) {
    const Bytes k64 = boundaryKey(64), k65 = boundaryKey(65), none;
    EXPECT_EQ(mac<Sha2Digest>(&k64, fromText("boundary")),
              "530a2f26fce5d5ea288a015df6ff0f64b33acc2751b91109215b7c37128bc12b");
    EXPECT_EQ(mac<Sha2Digest>(&k65, fromText("boundary")),
              "e0da292fc0034d49ddb418ac99b9d77922568ed8dc6e046354310c6fe919f6f4");
    const std::string emptyKeyMac =
        "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad";
    EXPECT_EQ(mac<Sha2Digest>(nullptr, {}), emptyKeyMac);
    EXPECT_EQ(mac<Sha2Digest>(&none, {}), emptyKeyMac);
}

template <typename D> Bytes hashOf(const Bytes& data) {
    D digest;
    digest.update(data.data(), static_cast<uint32_t>(data.size()));
    Bytes out(32);
    digest.finish(out.data(), 0);
    return out;
}

// Keys are used directly up to the pad length (so a shorter key equals its
// zero-extension to the pad length) and hashed above it (so a longer key
// equals its hash as the key). For Keccak-256 the pad length is the rate, 136.
template <typename D> void checkKeyBoundary(size_t padLength) {
    const Bytes message = fromText("key boundary");
    const Bytes atPad = boundaryKey(padLength);
    Bytes shortKey(atPad.begin(), atPad.end() - 9);
    Bytes zeroExtended = shortKey;
    zeroExtended.resize(padLength, 0);
    EXPECT_EQ(mac<D>(&shortKey, message), mac<D>(&zeroExtended, message));

    const Bytes hashedAtPad = hashOf<D>(atPad);
    EXPECT_NE(mac<D>(&atPad, message), mac<D>(&hashedAtPad, message)) << "pad-length key hashed";

    const Bytes abovePad = boundaryKey(padLength + 1);
    const Bytes hashedAbove = hashOf<D>(abovePad);
    EXPECT_EQ(mac<D>(&abovePad, message), mac<D>(&hashedAbove, message));
}

TEST(HMac, KeysUpToThePadLengthAreUsedDirectly) {
    EXPECT_EQ(HMac<Sha2Digest>().padLength(), 64u);
    EXPECT_EQ(HMac<KeccakF1600Digest>().padLength(), 136u);
    checkKeyBoundary<Sha2Digest>(64);
    checkKeyBoundary<KeccakF1600Digest>(136);
}

TEST(HMac, SecondKeyReplacesTheFirstAndResetSeparatesMessages) {
    const Bytes first = fromText("first key"), second = fromText("Jefe");
    HMac<Sha2Digest> hmac;
    hmac.setKey(first.data(), static_cast<uint32_t>(first.size()));
    hmac.setKey(second.data(), static_cast<uint32_t>(second.size()));
    const Bytes message = fromText("what do ya want for nothing?");
    uint8_t out[32];
    for (int round = 0; round < 2; ++round) {
        hmac.update(message.data(), static_cast<uint32_t>(message.size()));
        hmac.finish(out, 0);
        EXPECT_EQ(toHex(out, 32),
                  "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
        hmac.reset();
    }
}

} // namespace
} // namespace security
