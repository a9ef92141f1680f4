// The long run of the zlib feed differential, by hand:
//   feed_differential_driver <seed> <cases>
// Prints every case that differs with the random state that rebuilds it, and
// ends with status 1 when there was one.
#include "feed_differential.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <seed> <cases>\n", argv[0]);
        return 2;
    }
    uint64_t random = std::strtoull(argv[1], nullptr, 10) | 1;
    const long cases = std::strtol(argv[2], nullptr, 10);
    long differing = 0;
    const std::string edges = codec::fuzz::runEdgeFeedCases();
    if (!edges.empty()) {
        std::printf("edge cases: %s\n", edges.c_str());
        ++differing;
    }
    for (long n = 0; n < cases; ++n) {
        const uint64_t before = random;
        const std::string problem = codec::fuzz::runFeedCase(random);
        if (!problem.empty()) {
            std::printf("state %llu: %s\n", static_cast<unsigned long long>(before),
                        problem.c_str());
            ++differing;
        }
    }
    std::printf("%ld cases, %ld differing\n", cases, differing);
    return differing == 0 ? 0 : 1;
}
