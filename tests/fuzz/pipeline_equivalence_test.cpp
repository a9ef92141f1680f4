// The pipelined decode against the one-thread decode: every fixture (intact,
// damaged at spread positions, truncated, and behind writers that refuse at
// chosen byte counts), every fuzz-corpus input with mutations of it, and every
// reference document decode with the same result and failure detail, the same
// writer calls with the same bytes in the same order, and the same files on disk.
#include "fuzz_targets.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/encoded_header.h"
#include "codec/file_decode_writer.h"
#include "codec/file_writer.h"
#include "codec/format_ids.h"
#include "codec/memory_reader.h"
#include "codec/piece_pipeline.h"
#include "tests/support/document_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Both decodes of a pair read this one moment through fixedNow, so a check that depends on the
// time cannot come out differently just because the second decode ran later.
constexpr std::time_t kNow = 1700000000;
// Follows the convention of std::time: the time is returned, and also stored through the pointer
// when that is not null.
std::time_t fixedNow(std::time_t* out) {
    if (out != nullptr) {
        *out = kNow;
    }
    return kNow;
}

// The largest 64-bit value: no document here can bring the written total past it, so a writer
// given this limit refuses nothing.
constexpr uint64_t kNoLimit = ~uint64_t{0};

// Every call in order, each write with its bytes; refuses the write that
// would pass refuseAfter bytes in all, and keeps count of later attempts.
// With cheapWrites it says its writes are not worth a thread, so that the
// pipelined decode writes on the decode thread.
class RecordingWriter final : public SVDecodeWriter {
public:
    RecordingWriter(uint64_t refuseAfter, bool cheapWrites)
        : refuseAfter_(refuseAfter), cheapWrites_(cheapWrites) {}

    bool writesWorthAThread() const override { return !cheapWrites_; }

    bool beginDocument(const uint8_t*, uint32_t maxEntryCount) override {
        events.push_back("begin " + std::to_string(maxEntryCount));
        return true;
    }
    // The name is copied into the event string, so the record does not depend on how long the
    // decoder keeps the name in memory.
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader&) override {
        events.push_back(std::string("open ") + name);
        return true;
    }
    bool write(const uint8_t* data, uint32_t length) override {
        // The sum is done in 64 bits, and a write that lands exactly on the limit still passes:
        // with refuseAfter 4096 a first write of 4096 bytes is accepted, with 4095 it is refused.
        // A refused write adds nothing to written_.
        if (written_ + length > refuseAfter_) {
            events.push_back("refused " + std::to_string(length));
            return false;
        }
        written_ += length;
        // Building the string with an explicit length keeps zero bytes in the data. One event per
        // call also means that the same bytes cut into different pieces compare as different.
        events.push_back("write " + std::string(reinterpret_cast<const char*>(data), length));
        return true;
    }
    bool closeEntry() override {
        events.push_back("close");
        return true;
    }
    bool endDocument() override {
        events.push_back("end");
        return true;
    }

    std::vector<std::string> events;

private:
    uint64_t refuseAfter_;
    bool cheapWrites_;
    uint64_t written_ = 0;
};

// Holds a reference and two borrowed pointers, no copies. The document and the credential strings
// must outlive every decode that is given the job.
struct Job {
    const Bytes& document;
    const char* userName;
    const char* password;
};

struct Recorded {
    int result = 0;
    std::vector<std::string> events;
    std::string detail; // where the decode failed, as its detail records it
};

// Runs one decode with its own reader, writer and decoder, so nothing carries over from one run to
// the next and any difference comes from the threading or writer arguments.
Recorded decodeRecorded(const Job& job, DecodeThreading threading, uint64_t refuseAfter,
                        bool cheapWrites = false) {
    MemoryReader reader(job.document.data(), static_cast<uint32_t>(job.document.size()));
    RecordingWriter writer(refuseAfter, cheapWrites);
    DocumentDecoder decoder(&reader, &writer);
    decoder.clock = &fixedNow;
    decoder.threading = threading;
    // The decoder is handed only the address, so the detail is declared in this scope, where it is
    // still alive when it is read after the decode.
    DecodeDetail detail;
    decoder.detail = &detail;
    Recorded recorded;
    recorded.result = decode(decoder, job.userName, job.password, false);
    // The events can be moved out because decode has returned and the writer is not used again.
    recorded.events = std::move(writer.events);
    // Flattens the detail into one string, such as "2 entry 1 noise.bin", so that a single
    // comparison covers stage, entry index and entry name, and a failing test prints all three.
    recorded.detail = std::to_string(static_cast<int>(detail.stage)) + " entry " +
                      std::to_string(detail.entryIndex) + " " + detail.entryName;
    return recorded;
}

// The map orders files by name, so comparing two extractions does not depend on the order in which
// a directory lists them.
struct Extracted {
    int result = 0;
    std::map<std::string, Bytes> files;
};

Extracted decodeToFiles(const Job& job, DecodeThreading threading) {
    // Each call extracts into its own directory, so files left by one decode cannot be mistaken
    // for the output of the other.
    test_support::TempDir dir("tesmera-pipeline");
    Extracted extracted;
    {
        MemoryReader reader(job.document.data(), static_cast<uint32_t>(job.document.size()));
        // Declared before the writer that points to it, so it is destroyed after it and is still
        // there when the writer's destructor closes files.
        FileWriter sink;
        // A named string, because c_str() must stay valid for as long as the writer may use the
        // prefix. The slash at the end puts the files inside the directory.
        const std::string prefix = dir.path() + "/";
        FileDecodeWriter writer(&sink, prefix.c_str());
        DocumentDecoder decoder(&reader, &writer);
        decoder.clock = &fixedNow;
        decoder.threading = threading;
        extracted.result = decode(decoder, job.userName, job.password, false);
    } // the writer closes what a failure left open
    for (const std::string& name : dir.names()) {
        std::ifstream in(dir / name, std::ios::binary);
        // A file without content still gets a map entry, so an empty file made by only one of the
        // decodes counts as a difference.
        extracted.files[name] =
            Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return extracted;
}

// Both ways through the recording writer (with each refusal limit, writing on
// a stage thread and on the decode thread) and through the extraction writer:
// results, failure details, writer calls and files agree.
void expectSameBothWays(const Job& job, const std::string& label,
                        const std::vector<uint64_t>& refusals = {kNoLimit}) {
    // For each limit the one-thread decode runs once and serves as the reference for two pipelined
    // runs. One limit therefore costs three recorded decodes, and the two extractions below are
    // added once per job, whatever the number of limits.
    for (const uint64_t limit : refusals) {
        const Recorded one = decodeRecorded(job, DecodeThreading::kOneThread, limit);
        for (const bool cheapWrites : {false, true}) {
            const Recorded piped =
                decodeRecorded(job, DecodeThreading::kPipelined, limit, cheapWrites);
            const std::string where = label + ", refusing after " + std::to_string(limit) +
                                      (cheapWrites ? ", writing inline" : "");
            EXPECT_EQ(one.result, piped.result) << where;
            EXPECT_EQ(one.detail, piped.detail) << where;
            // Compared inside EXPECT_TRUE, so a failure prints the label only. EXPECT_EQ would
            // print the event lists, which contain the written data.
            EXPECT_TRUE(one.events == piped.events) << where << ": the writer calls differ";
        }
    }
    const Extracted one = decodeToFiles(job, DecodeThreading::kOneThread);
    const Extracted piped = decodeToFiles(job, DecodeThreading::kPipelined);
    EXPECT_EQ(one.result, piped.result) << label << ", extracted";
    EXPECT_TRUE(one.files == piped.files) << label << ": the extracted files differ";
}

// The positions a damage pass flips or cuts at: spread over the document,
// after the preamble, plus the last byte.
std::vector<size_t> spreadPositions(size_t size, size_t count) {
    std::vector<size_t> positions;
    constexpr size_t kFirst = 40;
    // A document of 40 bytes or less gets no positions, so the caller's loop does nothing. This
    // also keeps the two subtractions below from wrapping around on a small or zero size.
    if (size <= kFirst) {
        return positions;
    }
    for (size_t i = 0; i < count; ++i) {
        // Multiplying before dividing keeps the spacing even: size 1040 and count 4 give 40, 290,
        // 540 and 790, then 1039 as the last byte. Very short documents repeat positions, which
        // costs time but changes no result.
        positions.push_back(kFirst + (size - kFirst) * i / count);
    }
    positions.push_back(size - 1);
    return positions;
}

// Only the user name and password of the credentials job are used; the bytes to damage come from
// the document parameter.
void expectSameWhenDamaged(const Bytes& document, const Job& credentials, const std::string& label,
                           size_t positions) {
    for (const size_t at : spreadPositions(document.size(), positions)) {
        // A fresh copy for each position, so every run has exactly one damaged byte and the label
        // names it.
        Bytes flipped = document;
        // XOR with a value other than zero always changes the byte, whatever it was.
        flipped[at] ^= 0x21;
        expectSameBothWays({flipped, credentials.userName, credentials.password},
                           label + " flipped at " + std::to_string(at));
        // Keeps the bytes before the position and drops the rest, so the last position gives a
        // document that lacks just its final byte.
        const Bytes cut(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(at));
        expectSameBothWays({cut, credentials.userName, credentials.password},
                           label + " cut at " + std::to_string(at));
    }
}

Bytes compressible(size_t size) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        // Repeats a 26-character line and adds a shift of 0 to 4 that changes every 4099 bytes. At
        // i = 4099 the index is 17, a 't', and the shift is 1, so the byte is 'u'. The data
        // deflates well without being one pattern from end to end.
        bytes[i] = static_cast<uint8_t>("BT /F1 12 Tf (text) Tj ET\n"[i % 26] + (i / 4099) % 5);
    }
    return bytes;
}

struct FixtureCase {
    const char* label;
    uint16_t cipherId;
    uint16_t keyBits;
    uint8_t contentDigestId;
    uint32_t flags;
};

// Between them the rows cover both ciphers, two AES key sizes, two content digests and none, and
// the continuous flag on and off. The exception test below uses the first row, so reordering
// changes what it decodes.
const FixtureCase kFixtures[] = {
    {"aes256_sha256_tags", kCipherAes, 256, kDigestSha256, 0},
    {"aes128_sha1_tags_continuous", kCipherAes, 128, kDigestSha1, kFlagContinuous},
    {"tdes_no_tags", kCipherTripleDes, 192, kDigestNone, 0},
};

test_support::DocumentFixture fixtureFor(const FixtureCase& c) {
    test_support::DocumentFixture fixture;
    fixture.settings.cipherId = c.cipherId;
    fixture.settings.keyBits = c.keyBits;
    fixture.settings.contentDigestId = c.contentDigestId;
    fixture.settings.documentFlags = c.flags;
    // The same starting number for every call keeps the contents the same from run to run, so a
    // failure at a labelled position can be reproduced. Both random entries draw from this one
    // generator in list order.
    test_support::TestRandom random(2026);
    // The entries mix deflated and stored content, sizes that are not round, and an empty entry
    // between full ones, which has to be opened and closed without any content.
    fixture.entries = {
        {"first.pdf", compressible(300000), kKindDeflated},
        {"noise.bin", random.bytes(70001), kKindStored},
        {"empty.txt", {}, kKindStored},
        {"second.pdf", compressible(9000), kKindDeflated},
        {"tail.bin", random.bytes(5000), kKindStored},
    };
    return fixture;
}

TEST(PipelineEquivalence, FixturesDecodeAlikeIntactDamagedTruncatedAndRefused) {
    for (const FixtureCase& c : kFixtures) {
        const test_support::DocumentFixture fixture = fixtureFor(c);
        const Bytes document = test_support::buildDocument(fixture);
        const Job job{document, fixture.credentials.userName, fixture.credentials.password};
        // The first two entries hold 300000 and 70001 bytes, so counted in entry content the limit
        // 300000 falls on the end of the first, and 370000 one byte before the end of the second.
        // Limit 0 refuses the first write that has any bytes.
        expectSameBothWays(job, c.label, {kNoLimit, 0, 1, 4095, 4096, 70000, 300000, 370000});
        // 24 positions and the last byte, each once flipped and once cut, make 50 damaged
        // documents per fixture, and each of them is decoded five times.
        expectSameWhenDamaged(document, job, c.label, 24);
    }
}

// A file that cannot be opened comes back as an empty vector, not as an error, so callers must
// decide what empty means.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A directory that does not exist gives an empty list. Sorting is needed because
// directory_iterator promises no order, and the tests should visit files in the same order on
// every machine.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& item : fs::directory_iterator(dir)) {
            files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Corpus decode inputs: byte 0 picks the credentials; plain_decode inputs are
// encrypted with pair 0 first, as the fuzz checks do.
TEST(PipelineEquivalence, FuzzCorpusInputsAndTheirMutationsDecodeAlike) {
    const fs::path corpus(TESMERA_FUZZ_CORPUS_DIR);
    // Counts only inputs that were decoded, so a corpus whose files were all passed over ends in a
    // skip, not in a pass that checked nothing.
    size_t inputs = 0;
    for (const fs::path& path : filesIn(corpus / "decode")) {
        const Bytes input = readFile(path);
        // The first byte is read and cut off below, so an empty file has to be passed over here.
        if (input.empty()) {
            continue;
        }
        // The remainder turns any first byte into a valid index, so every non-empty input has
        // credentials.
        const Credentials& pair = kCredentials[input[0] % kCredentialCount];
        const Bytes document(input.begin() + 1, input.end());
        if (derivationTooCostly(document.data(), document.size())) {
            continue;
        }
        ++inputs;
        const Job job{document, pair.userName, pair.password};
        expectSameBothWays(job, path.filename().string(), {kNoLimit, 0, 100, 5000});
        expectSameWhenDamaged(document, job, path.filename().string(), 12);
    }
    for (const fs::path& path : filesIn(corpus / "plain_decode")) {
        Bytes document = readFile(path);
        if (derivationTooCostly(document.data(), document.size())) {
            continue;
        }
        // Changes the buffer in place, so from here on the document is the encrypted form. The job
        // below must use pair 0 to match.
        transformStream(document, true);
        ++inputs;
        const Job job{document, kCredentials[0].userName, kCredentials[0].password};
        expectSameBothWays(job, path.filename().string(), {kNoLimit, 0, 100, 5000});
        expectSameWhenDamaged(document, job, path.filename().string(), 12);
    }
    if (inputs == 0) {
        GTEST_SKIP() << "no corpus inputs under " << corpus;
    }
}

// The credentials of a reference document: its case's -username= and
// -password= arguments in the manifest (any others decode alike too).
std::map<std::string, std::pair<std::string, std::string>> goldenCredentials(const fs::path& dir) {
    std::ifstream in(dir / "manifest.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::pair<std::string, std::string>> found;
    // Returns the text between the key and the next quote, but only if the key occurs before
    // until. Without that bound, a case that has no password would take the one of the case after
    // it. A key that is absent gives an empty string.
    const auto valueAfter = [&text](size_t from, size_t until, const std::string& key) {
        const size_t at = text.find(key, from);
        if (at == std::string::npos || at >= until) {
            return std::string();
        }
        const size_t start = at + key.size();
        // If no closing quote follows, the count becomes very large and substr stops at the end of
        // the text.
        return text.substr(start, text.find('"', start) - start);
    };
    for (size_t at = text.find("\"document\": \""); at != std::string::npos;) {
        // Searching from at + 1 steps past the current match; starting at the match itself would
        // find it again for ever.
        const size_t next = text.find("\"document\": \"", at + 1);
        const size_t until = next == std::string::npos ? text.size() : next;
        const std::string document = valueAfter(at, until, "\"document\": \"");
        // Several cases may name the same document; the first one supplies the credentials and
        // later ones are ignored.
        if (found.count(document) == 0) {
            found[document] = {valueAfter(at, until, "\"-username="),
                               valueAfter(at, until, "\"-password=")};
        }
        at = next;
    }
    return found;
}

TEST(PipelineEquivalence, ReferenceDocumentsDecodeAlike) {
    const fs::path dir(TESMERA_GOLDEN_DIR);
    if (!fs::exists(dir / "manifest.json")) {
        GTEST_SKIP() << "no reference documents under " << dir;
    }
    const auto credentials = goldenCredentials(dir);
    // A manifest that is present but yields no documents is a failure, whereas an absent manifest
    // only skips the test.
    ASSERT_FALSE(credentials.empty());
    for (const auto& [name, pair] : credentials) {
        const Bytes document = readFile(dir / name);
        // Without this an unreadable file would pass, since both decodes would fail alike on no
        // input.
        ASSERT_FALSE(document.empty()) << name;
        // The pointers lead into the strings of the credentials map, which stays unchanged until
        // the loop is over.
        const Job job{document, pair.first.c_str(), pair.second.c_str()};
        expectSameBothWays(job, name, {kNoLimit, 0, 1000});
        expectSameWhenDamaged(document, job, name, 8);
    }
}

// A writer that throws at its third write: the exception comes out of decode
// on the calling thread, whichever way the decode runs.
class ThrowingWriter final : public SVDecodeWriter {
public:
    bool beginDocument(const uint8_t*, uint32_t) override { return true; }
    bool openEntry(const char*, const SVCodecBase::EncodedHeader&) override { return true; }
    bool write(const uint8_t*, uint32_t) override {
        // The count goes up before the throw, so it stands at 3 afterwards and any later write
        // would raise it further.
        if (++writes == 3) {
            throw std::runtime_error("refused by throwing");
        }
        return true;
    }
    bool closeEntry() override { return true; }
    bool endDocument() override { return true; }
    int writes = 0;
};

TEST(PipelineEquivalence, AnExceptionFromTheWriterReachesTheCaller) {
    const test_support::DocumentFixture fixture = fixtureFor(kFixtures[0]);
    const Bytes document = test_support::buildDocument(fixture);
    for (const DecodeThreading threading :
         {DecodeThreading::kOneThread, DecodeThreading::kPipelined}) {
        MemoryReader reader(document.data(), static_cast<uint32_t>(document.size()));
        ThrowingWriter writer;
        DocumentDecoder decoder(&reader, &writer);
        decoder.clock = &fixedNow;
        decoder.threading = threading;
        EXPECT_THROW(
            decode(decoder, fixture.credentials.userName, fixture.credentials.password, false),
            std::runtime_error);
        // Exactly 3 shows that the throwing write was reached and that no other write followed it.
        EXPECT_EQ(writer.writes, 3);
    }
}

struct ThreadsSetting {
    const char* value; // null: unset
    DecodeThreading expected;
};

TEST(PipelineEquivalence, ThreadsSettingChoosesTheDecode) {
    // Only a complete positive number counts: 1 selects the one-thread decode and the larger
    // values the pipelined one. Zero, an empty value, words, trailing characters and a negative
    // number all fall back to automatic.
    const ThreadsSetting settings[] = {
        {nullptr, DecodeThreading::kAutomatic}, {"1", DecodeThreading::kOneThread},
        {"2", DecodeThreading::kPipelined},     {"16", DecodeThreading::kPipelined},
        {"0", DecodeThreading::kAutomatic},     {"", DecodeThreading::kAutomatic},
        {"two", DecodeThreading::kAutomatic},   {"1x", DecodeThreading::kAutomatic},
        {"-1", DecodeThreading::kAutomatic},
    };
    const char* saved = std::getenv("TESMERA_THREADS");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards saved serves only to tell unset from empty.
    const std::string kept = saved == nullptr ? "" : saved;
    for (const ThreadsSetting& setting : settings) {
        if (setting.value == nullptr) {
            unsetenv("TESMERA_THREADS");
        } else {
            setenv("TESMERA_THREADS", setting.value, 1);
        }
        // A failed EXPECT lets the test go on, so the variable is still restored below; an ASSERT
        // would return with the last setting in place.
        EXPECT_EQ(threadingFromEnvironment(), setting.expected)
            << (setting.value == nullptr ? "unset" : setting.value);
    }
    if (saved == nullptr) {
        unsetenv("TESMERA_THREADS");
    } else {
        setenv("TESMERA_THREADS", kept.c_str(), 1);
    }
    for (const bool deflated : {false, true}) {
        const uint32_t threshold = deflated ? kDeflatedPipelineThreshold : kPipelineThreshold;
        // The threshold itself already pays and one less does not. An explicit setting overrides
        // the size in both directions: pipelined even at 0, one thread even at the largest size.
        EXPECT_FALSE(pipelinePays(DecodeThreading::kAutomatic, threshold - 1, deflated));
        EXPECT_TRUE(pipelinePays(DecodeThreading::kAutomatic, threshold, deflated));
        EXPECT_TRUE(pipelinePays(DecodeThreading::kPipelined, 0, deflated));
        EXPECT_FALSE(pipelinePays(DecodeThreading::kOneThread, UINT32_MAX, deflated));
    }
}

} // namespace
} // namespace codec::fuzz
