// Every input in corpus/ (seeds and the inputs that once broke a rule) and a
// fixed set of mutations of them pass the hostile-input checks: a decode code
// from the decoder's table, a consistent call order, the same result whatever
// the reader's block size, and a well-formed string table.
#include "feed_differential.h"
#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// One check paired with the corpus folder that feeds it. The check returns empty text when the
// input kept the rules and a description of the problem otherwise. Two targets may share a folder:
// plain_extraction runs over the plain_decode inputs. The label ends up in the test name, so it
// must be unique and hold only letters, digits and underscores.
struct Target {
    const char* label;
    const char* folder;
    std::string (*check)(const uint8_t*, size_t);
};

// GoogleTest finds this overload through the argument's namespace and prints the label instead of
// a dump of the struct's bytes.
void PrintTo(const Target& target, std::ostream* out) {
    *out << target.label;
}

// Keep decode at index 0 and plain_decode at index 1: the PlainCorpus test picks both by position.
// New targets go at the end.
const Target kTargets[] = {
    {"decode", "decode", &checkDecode},
    {"plain_decode", "plain_decode", &checkPlainDecode},
    {"plain_extraction", "plain_decode", &checkPlainExtraction},
    {"document_info", "document_info", &checkDocumentInfo},
    {"document_strings", "document_strings", &checkDocumentStrings},
    {"header_section", "header_section", &checkHeaderSection},
    {"inflate_feed", "inflate_feed", &checkInflateFeed},
};

// Mutations per corpus input.
constexpr int kMutationsPerInput = 160;

struct Input {
    std::string name;
    Bytes bytes;
};

// A missing folder gives an empty list instead of the exception directory_iterator would throw, so
// the parameterized tests can fail with their own assertion.
std::vector<Input> corpusOf(const Target& target) {
    std::vector<Input> inputs;
    const fs::path dir = fs::path(TESMERA_FUZZ_CORPUS_DIR) / target.folder;
    if (!fs::is_directory(dir)) {
        return inputs;
    }
    for (const auto& item : fs::directory_iterator(dir)) {
        std::ifstream in(item.path(), std::ios::binary);
        inputs.push_back(
            {item.path().filename().string(),
             Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    // Directory order is unspecified. The mutation test draws from one generator across all
    // inputs, so without this sort the same file could get different mutations on another machine.
    std::sort(inputs.begin(), inputs.end(),
              [](const Input& a, const Input& b) { return a.name < b.name; });
    return inputs;
}

// splitmix64: the same mutations on every run and every machine.
class Mutator {
public:
    explicit Mutator(uint64_t seed) : state_(seed) {}

    void mutate(Bytes& bytes) {
        // One to three rounds, each working on the size the round before it left.
        const int rounds = 1 + static_cast<int>(below(3));
        for (int i = 0; i < rounds; ++i) {
            mutateOnce(bytes);
        }
    }

private:
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A bound of 0 gives 0 without a draw, which avoids a division by zero; otherwise the result
    // is 0 to bound - 1.
    size_t below(size_t bound) { return bound == 0 ? 0 : static_cast<size_t>(next() % bound); }

    // Lengths, counts and sizes the format cares about.
    uint32_t interestingWord() {
        static const uint32_t kWords[] = {
            0,    1,    3,     4,     15,    16,    17,         255,        2047,       2048,
            2049, 4096, 51200, 51201, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
        return kWords[below(std::size(kWords))];
    }

    void mutateOnce(Bytes& bytes) {
        const size_t size = bytes.size();
        switch (below(7)) {
        case 0: // flip one bit
            if (size != 0) {
                bytes[below(size)] ^= static_cast<uint8_t>(1u << below(8));
            }
            break;
        case 1: // one byte to an edge value
            if (size != 0) {
                static const uint8_t kBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, '\\', '/'};
                bytes[below(size)] = kBytes[below(std::size(kBytes))];
            }
            break;
        case 2: // truncate
            // The bound is size + 1, so the new length runs from 0 (emptied) to size (unchanged)
            // and resize never grows the input.
            bytes.resize(below(size + 1));
            break;
        case 3: { // insert random bytes
            // Here size + 1 allows an insertion after the last byte, and also into an empty input,
            // where the position can only be 0. One to 16 bytes go in.
            const size_t at = below(size + 1);
            Bytes extra(1 + below(16));
            for (uint8_t& b : extra) {
                b = static_cast<uint8_t>(next());
            }
            bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), extra.begin(), extra.end());
            break;
        }
        case 4: { // erase a range
            if (size == 0) {
                break;
            }
            const size_t at = below(size);
            // The position is at most size - 1, so at least one byte can go, and the range never
            // passes the end. With size 100 and position 90, the count is 1 to 10; far from the
            // end it is at most 64.
            const size_t count = 1 + below(std::min<size_t>(size - at, 64));
            bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at),
                        bytes.begin() + static_cast<ptrdiff_t>(at + count));
            break;
        }
        case 5: { // a big-endian length field, anywhere
            if (size < 4) {
                break;
            }
            // There are size - 3 places where four bytes fit: with size 4 only position 0, with
            // size 10 positions 0 to 6.
            const size_t at = below(size - 3);
            const uint32_t word = interestingWord();
            for (int i = 0; i < 4; ++i) {
                bytes[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
            }
            break;
        }
        default: { // a 16-bit field
            if (size < 2) {
                break;
            }
            const size_t at = below(size - 1);
            // Only the low 16 bits are written, so 51200 becomes C8 00, while 65536 becomes 00 00
            // and 0xFFFFFFFF becomes FF FF.
            const uint32_t word = interestingWord();
            bytes[at] = static_cast<uint8_t>(word >> 8);
            bytes[at + 1] = static_cast<uint8_t>(word);
            break;
        }
        }
    }

    uint64_t state_;
};

class CorpusRegression : public testing::TestWithParam<Target> {};

TEST_P(CorpusRegression, EveryCorpusInputKeepsTheRules) {
    const Target& target = GetParam();
    const std::vector<Input> corpus = corpusOf(target);
    // Without this an empty or missing folder would pass, since the loop below would have nothing
    // to check.
    ASSERT_FALSE(corpus.empty()) << "no corpus under " << TESMERA_FUZZ_CORPUS_DIR << "/"
                                 << target.folder;
    for (const Input& input : corpus) {
        // EXPECT lets the loop go on, so one run names every corpus input that breaks a rule.
        EXPECT_EQ(target.check(input.bytes.data(), input.bytes.size()), "") << input.name;
    }
}

TEST_P(CorpusRegression, MutatedCorpusInputsKeepTheRules) {
    const Target& target = GetParam();
    const std::vector<Input> corpus = corpusOf(target);
    ASSERT_FALSE(corpus.empty());
    // The seed is fixed, but the generator runs on from input to input. Mutation 5 of the third
    // file therefore depends on all draws made for the first two, and a new file changes the
    // mutations of those sorted after it.
    Mutator mutator(0x7E5E7A);
    for (const Input& input : corpus) {
        for (int i = 0; i < kMutationsPerInput; ++i) {
            Bytes mutated = input.bytes;
            mutator.mutate(mutated);
            const std::string problem = target.check(mutated.data(), mutated.size());
            // ASSERT stops this target at its first failing mutation; the file name and index say
            // which one to replay.
            ASSERT_EQ(problem, "") << input.name << ", mutation " << i;
        }
    }
}

// The plain seeds are only worth fuzzing if encrypting them gives back the
// documents the decoder accepts.
TEST(PlainCorpus, EncryptedPlainSeedsAreTheirDocumentSeeds) {
    const std::vector<Input> plain = corpusOf(kTargets[1]);
    const std::vector<Input> documents = corpusOf(kTargets[0]);
    size_t matched = 0;
    for (const Input& seed : plain) {
        // Seeds are paired by file name across the two folders, and a plain seed with no document
        // of that name is skipped.
        const auto twin = std::find_if(documents.begin(), documents.end(),
                                       [&](const Input& d) { return d.name == seed.name; });
        if (twin == documents.end()) {
            continue;
        }
        Bytes encrypted = seed.bytes;
        ASSERT_TRUE(transformStream(encrypted, true)) << seed.name;
        // A document input starts with a selector byte that is not part of the document, so the
        // comparison begins at its second byte.
        EXPECT_EQ(encrypted, Bytes(twin->bytes.begin() + 1, twin->bytes.end())) << seed.name;
        ++matched;
    }
    // If no names matched, the loop would compare nothing and still pass; this demands at least
    // one pair.
    EXPECT_GT(matched, 0u);
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusRegression, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& info) {
                             // The label becomes the suffix, as in
                             // Targets/CorpusRegression.EveryCorpusInputKeepsTheRules/decode,
                             // which a test filter can select.
                             return std::string(info.param.label);
                         });

} // namespace
} // namespace codec::fuzz
