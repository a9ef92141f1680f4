// The pipeline's stages at different speeds: a writer that falls behind
// while the digest keeps up, and then the other way round. Every piece
// reaches both, in order, and the decode thread is never left waiting for a
// stage that sleeps (the test has a time limit for that).
#include "codec_test_support.h"

#include "codec/piece_pipeline.h"
#include "security/digest/digest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace codec::test {
namespace {

// Keeps every byte; pauses on each of the writes in [slowFrom, slowUntil).
class UnevenWriter final : public SVWriter {
public:
    UnevenWriter(uint32_t slowFrom, uint32_t slowUntil)
        : slowFrom_(slowFrom), slowUntil_(slowUntil) {}
    bool write(const uint8_t* data, uint32_t length) override {
        if (writes_ >= slowFrom_ && writes_ < slowUntil_) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ++writes_;
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    Bytes bytes;

private:
    uint32_t slowFrom_;
    uint32_t slowUntil_;
    uint32_t writes_ = 0;
};

TEST(PiecePipeline, StagesAtUnevenSpeedsTakeEveryPiece) {
    const Bytes input = TestRandom(11).bytes(8 * 1024 * 1024);
    struct Speeds {
        uint32_t slowFrom;
        uint32_t slowUntil;
    };
    // Pieces of 4096 bytes: 2048 in all.
    for (const Speeds speeds : {Speeds{0, 400}, Speeds{300, 700}, Speeds{1000, 2048}}) {
        for (int round = 0; round < 3; ++round) {
            UnevenWriter writer(speeds.slowFrom, speeds.slowUntil);
            security::Digest digest(3);
            {
                PiecePipeline pipeline(writer, &digest);
                for (size_t at = 0; at < input.size(); at += 4096) {
                    ASSERT_TRUE(pipeline.deliver(input.data() + at, 4096));
                }
                ASSERT_TRUE(pipeline.settle());
            }
            EXPECT_TRUE(writer.bytes == input) << speeds.slowFrom;
            Bytes value(32);
            digest.finish(value.data(), 32);
            EXPECT_EQ(value, sha256(input)) << speeds.slowFrom;
        }
    }
}

} // namespace
} // namespace codec::test
