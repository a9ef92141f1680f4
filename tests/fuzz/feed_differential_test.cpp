// The fast slice of the zlib feed differential; the long run is
// feed_differential_driver's.
#include "feed_differential.h"

#include <gtest/gtest.h>

namespace codec::fuzz {
namespace {

TEST(FeedDifferential, FailuresAtEveryPieceEdgeMatchTheStepwiseInflate) {
    EXPECT_EQ(runEdgeFeedCases(), "");
}

TEST(FeedDifferential, RandomStreamsAndCutsMatchTheStepwiseInflate) {
    uint64_t random = 20261219;
    for (int n = 0; n < 400; ++n) {
        const uint64_t before = random;
        ASSERT_EQ(runFeedCase(random), "") << "random state " << before;
    }
}

} // namespace
} // namespace codec::fuzz
