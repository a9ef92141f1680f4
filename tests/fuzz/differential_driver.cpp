// Runs the inflate engine differential over files and random cases, for as
// many cases as asked, and counts where the engines disagree. Long runs go in
// the background, several processes with different seeds:
//   engine_differential_driver <seed> <cases> [document files...]
// Each file holds a credential selector byte and a document (the decode
// corpus format); files are checked as they are, then serve as mutation seeds
// beside the built-in tagged deflated documents. Disagreeing random cases are
// noted as differential-<seed>-<n>.state (the random state before the case)
// in $TESMERA_DIFFERENTIAL_STATES, or else in differential-states under the
// build folder, never in the folder the driver was started from. Exit status
// 1 when any disagreed.
#include "engine_differential.h"

#include "codec/inflater.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path stateFolder() {
    const char* chosen = std::getenv("TESMERA_DIFFERENTIAL_STATES");
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    return TESMERA_DIFFERENTIAL_STATE_DIR;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seed> <cases> [document files...]\n", argv[0]);
        return 2;
    }
    if (!inflating::isalInflateAvailable()) {
        std::printf("ISA-L is not in this build: nothing to compare\n");
        return 0;
    }
    uint64_t random = std::strtoull(argv[1], nullptr, 10) * 0x9E3779B97F4A7C15ull + 1;
    const unsigned long long cases = std::strtoull(argv[2], nullptr, 10);
    std::vector<Bytes> seeds = codec::fuzz::taggedDeflatedSeeds();
    unsigned long long checked = 0;
    unsigned long long differed = 0;
    std::map<int, unsigned long long> codes; // decode code -> documents
    auto record = [&](const std::string& problem, const char* what) {
        ++checked;
        ++codes[codec::fuzz::lastDecodeCode()];
        if (problem.empty()) {
            return;
        }
        ++differed;
        if (differed <= 20) {
            std::printf("differs (%s): %s\n", what, problem.c_str());
        }
    };
    for (int i = 3; i < argc; ++i) {
        const Bytes file = readFile(argv[i]);
        record(codec::fuzz::checkEngineDifferential(file.data(), file.size()), argv[i]);
        if (!file.empty()) {
            seeds.push_back(file);
        }
    }
    // Every fourth case is a damaged stream behind a matching tag.
    unsigned long long streamCases = 0;
    unsigned long long streamDiffered = 0;
    const std::filesystem::path states = stateFolder();
    for (unsigned long long n = 0; n < cases; ++n) {
        const uint64_t before = random;
        const bool streamCase = n % 4 == 3;
        const std::string problem = streamCase ? codec::fuzz::runDamagedStreamCase(random)
                                               : codec::fuzz::runMutatedDocumentCase(seeds, random);
        streamCases += streamCase;
        streamDiffered += streamCase && !problem.empty();
        if (!problem.empty()) {
            std::filesystem::create_directories(states);
            const std::string name =
                "differential-" + std::string(argv[1]) + "-" + std::to_string(n) + ".state";
            std::ofstream(states / name) << before << "\n" << problem << "\n";
        }
        record(problem, "random case");
    }
    std::printf("seed %s: %llu documents, %llu differed; by decode code:", argv[1], checked,
                differed);
    for (const auto& [code, count] : codes) {
        std::printf(" %d:%llu", code, count);
    }
    std::printf(" (1: not compared)\n");
    std::printf("seed %s: of those, %llu damaged streams behind a matching tag, %llu differed\n",
                argv[1], streamCases, streamDiffered);
    if (differed != 0) {
        std::printf("seed %s: random states of the differing cases in %s\n", argv[1],
                    states.c_str());
    }
    return differed == 0 ? 0 : 1;
}
