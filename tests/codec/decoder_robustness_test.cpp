// Damaged documents never crash the decoder: every flipped bit and every
// truncation of encoder-made documents ends in one of the decode codes, and
// with integrity tags no single flipped bit goes unnoticed.
#include "codec_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace codec::test {
namespace {

// The gaps are part of the check: a decode that ends in -2, -9 or anything from -17 to -24 fails
// both tests.
const std::set<int> kDecodeCodes = {0,   -1,  -3,  -4,  -5,  -6,  -7,  -8,
                                    -10, -11, -12, -13, -14, -15, -16, -25};

struct Sample {
    const char* label;
    EncoderSettings settings;
    // Decides whether a flip has to be noticed. It is set by hand, so it must stay false for
    // settings whose contentDigestId is kDigestNone.
    bool tagged;
};

std::vector<Sample> samples() {
    EncoderSettings aes;
    aes.kdfKind = codec::kKdfSimpleSha1; // cheap key derivation: thousands of decodes follow
    // The copies are taken after kdfKind is set, so all samples share the cheap derivation.
    EncoderSettings tdes102 = aes;
    tdes102.version = kVersion102;
    tdes102.cipherId = codec::kCipherTripleDes;
    tdes102.keyBits = 192;
    tdes102.contentDigestId = codec::kDigestSha1;
    EncoderSettings continuousNoTags = aes;
    continuousNoTags.documentFlags = kFlagContinuous;
    continuousNoTags.contentDigestId = codec::kDigestNone;
    return {{"aes_v103", aes, true},
            {"tdes_v102", tdes102, true},
            {"continuous_untagged", continuousNoTags, false}};
}

Bytes sampleDocument(const EncoderSettings& settings) {
    TestRandom random(5);
    Bytes text(900);
    for (size_t i = 0; i < text.size(); ++i) {
        // The modulus leaves out the literal's terminating zero; 900 is 112 times 8 plus 4, so the
        // text ends in "tesm".
        text[i] = static_cast<uint8_t>("tesmera "[i % 8]);
    }
    return encodeDocument(settings, {{"one.txt", text, kKindDeflated, 0},
                                     {"two.bin", random.bytes(300), kKindStored, 0},
                                     {"three.txt", text, kKindDeflated, 0}});
}

TEST(DecoderRobustness, EveryFlippedBitEndsInADecodeCode) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.label);
        const Bytes good = sampleDocument(sample.settings);
        for (size_t position = 0; position < good.size(); ++position) {
            Bytes damaged = good;
            // One bit is flipped per byte and its number follows the position, so byte 10 gets
            // mask 4 and eight neighbouring bytes cover all eight bits.
            damaged[position] ^= static_cast<uint8_t>(1u << (position % 8));
            DecodeRun run;
            // Block sizes run from 1 to 97; 97 shares no factor with 8, so a block size is not
            // tied to one bit number.
            decodeInto(run, damaged, {}, false, 1 + position % 97);
            ASSERT_TRUE(kDecodeCodes.count(run.result)) << position << " gave " << run.result;
            if (sample.tagged) {
                ASSERT_NE(run.result, kDecodeOk) << "undetected flip at " << position;
            }
            ASSERT_EQ(run.writer.strayWrites, 0);
        }
    }
}

TEST(DecoderRobustness, EveryTruncationEndsInADecodeCode) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.label);
        const Bytes good = sampleDocument(sample.settings);
        // Starts with an empty document and stops one byte before the full one, which would
        // decode.
        for (size_t keep = 0; keep < good.size(); ++keep) {
            DecodeRun run;
            decodeInto(run, Bytes(good.begin(), good.begin() + keep));
            ASSERT_TRUE(kDecodeCodes.count(run.result)) << keep << " gave " << run.result;
            ASSERT_NE(run.result, kDecodeOk) << keep;
        }
    }
}

} // namespace
} // namespace codec::test
