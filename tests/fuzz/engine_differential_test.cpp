// The fast slice of the inflate engine differential: the decode corpus, the
// built-in tagged deflated documents and a few thousand random mutations of
// them must decode alike with ISA-L and zlib. The long run is the standalone driver's.
#include "engine_differential.h"
#include "fuzz_targets.h"

#include "codec/inflater.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

TEST(EngineDifferential, CorpusSeedsAndRandomCasesDecodeAlike) {
    if (!inflating::isalInflateAvailable()) {
        std::printf("[ engines  ] skipped: isa-l (not in this build)\n");
        GTEST_SKIP() << "ISA-L is not in this build";
    }
    std::printf("[ engines  ] ran: isa-l against zlib\n");
    std::vector<Bytes> seeds = taggedDeflatedSeeds();
    ASSERT_GE(seeds.size(), 5u);
    for (const Bytes& seed : seeds) {
        EXPECT_EQ(checkEngineDifferential(seed.data(), seed.size()), "");
    }
    for (const char* folder : {"decode", "plain_decode"}) {
        for (const auto& file :
             fs::directory_iterator(fs::path(TESMERA_FUZZ_CORPUS_DIR) / folder)) {
            std::ifstream in(file.path(), std::ios::binary);
            Bytes bytes(std::istreambuf_iterator<char>(in), {});
            if (std::string(folder) == "plain_decode") {
                transformStream(bytes, true);
                bytes.insert(bytes.begin(), 0);
            }
            EXPECT_EQ(checkEngineDifferential(bytes.data(), bytes.size()), "") << file.path();
            seeds.push_back(bytes);
        }
    }
    uint64_t random = 20261218;
    for (int n = 0; n < 3000; ++n) {
        const uint64_t before = random;
        ASSERT_EQ(runMutatedDocumentCase(seeds, random), "") << "random state " << before;
    }
}

} // namespace
} // namespace codec::fuzz
