// The block-parallel deflate: whatever the thread count, the stream is one
// valid zlib stream of the input (checked by zlib's inflate here and by
// Python's zlib where python3 is installed), the bytes do not depend on the
// thread count, and a continuous stream stays decodable entry by entry after
// an entry was taken back.
#include "writer_test_support.h"

#include "codec/memory_writer.h"
#include "writer/deflate_block.h"
#include "writer/deflate_workers.h"
#include "writer/document_writer.h"
#include "writer/entry_deflater.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace writer_test {
namespace {

// Test inputs are sized in multiples of this, so the cases stay on, just under and just over a
// block boundary if the writer's block size changes.
constexpr size_t kBlock = writer::kDeflateBlockSize;

// Joins compressible and incompressible bytes with the change wherever the caller puts it. With
// text = kBlock + 1000, the second block starts with 1000 bytes of text and goes on as noise, so
// one block holds both kinds.
Bytes textThenNoise(size_t text, size_t noise) {
    Bytes bytes = textBytes(text, 11);
    const Bytes tail = noiseBytes(noise, 5);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The label serves as test name suffix and, in the Python test, as file name and part of a shell
// command. It must therefore be unique and made of letters, digits and underscores only.
struct StreamCase {
    const char* label;
    Bytes input;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StreamCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.label;
}

// The list is built on the first call and lives until the program ends, so references to its cases
// stay valid. It covers no block at all, a partial block, exactly one, one plus a byte, and
// several: 5 * kBlock + 777 bytes make five full blocks and a sixth of 777 bytes.
const std::vector<StreamCase>& streamCases() {
    static const std::vector<StreamCase> cases = {
        {"empty", {}},
        {"one_byte", {'x'}},
        {"block_minus_one", textBytes(kBlock - 1)},
        {"one_block", textBytes(kBlock)},
        {"block_plus_one", textBytes(kBlock + 1)},
        {"several_blocks", textBytes(5 * kBlock + 777, 3)},
        {"incompressible_blocks", noiseBytes(3 * kBlock + 5)},
        {"text_then_noise_across_a_boundary", textThenNoise(kBlock + 1000, 2 * kBlock)},
    };
    return cases;
}

// A file holding bytes, positioned at its start.
std::FILE* fileWith(const Bytes& bytes) {
    // The file has no lasting name and vanishes when closed. The caller checks for null and closes
    // it.
    std::FILE* file = std::tmpfile();
    if (file != nullptr && !bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    }
    if (file != nullptr) {
        // The writes left the position at the end, where a reader would find nothing. The rewind
        // also is the repositioning that C requires between writing and reading the same stream.
        std::rewind(file);
    }
    return file;
}

// Returns everything in the file from its start, wherever the position was, and leaves the
// position at the end. The file must be open for reading as well as writing, as tmpfile's are.
Bytes contentsOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    Bytes bytes;
    uint8_t buffer[65536];
    size_t got;
    // A short read still delivers its bytes; only a read of zero ends the loop, so an empty file
    // gives empty Bytes.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// Keeps what the deflater reported next to the bytes it really wrote, so a test can hold one
// against the other.
struct Deflated {
    writer::DeflateResult result;
    Bytes stream;
};

// Deflates the input as a single entry through two temporary files. If either file is missing the
// test is marked failed and an empty stream comes back, because a function that returns a value
// cannot use the ASSERT macros.
Deflated deflateSeparate(const Bytes& input, unsigned threads) {
    std::FILE* in = fileWith(input);
    std::FILE* out = std::tmpfile();
    Deflated deflated;
    if (in == nullptr || out == nullptr) {
        ADD_FAILURE() << "no temporary file";
        return deflated;
    }
    // False asks for a stream that stands alone; checkContinuous passes true to let one stream run
    // over several entries.
    writer::EntryDeflater deflater(false, threads);
    // The last argument says that no entry follows, so the stream is finished with this one.
    deflated.result = deflater.deflateEntry(in, out, true);
    deflated.stream = contentsOf(out);
    std::fclose(in);
    std::fclose(out);
    return deflated;
}

// Feeds one piece to a running inflate and collects what comes out; status
// is the last inflate result.
int inflatePiece(z_stream& stream, const Bytes& piece, Bytes& output) {
    // zlib declares next_in without const by default, but inflate only reads from it, so the cast
    // does not endanger the piece.
    stream.next_in = const_cast<uint8_t*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    uint8_t buffer[16384];
    int status = Z_OK;
    // Output room can run out before the input does, or after it with bytes still held inside
    // inflate, so the loop goes on in both cases. A piece that yields 40000 bytes fills the buffer
    // twice and then takes 7232 of it, which leaves avail_out at 9152 and ends the loop once the
    // input is used up.
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_SYNC_FLUSH);
        output.insert(output.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (status == Z_OK && (stream.avail_in != 0 || stream.avail_out == 0));
    return status;
}

// The whole stream through zlib's inflate, which checks the Adler-32.
Bytes inflateWhole(const Bytes& stream, int& status) {
    // Zeroed fields matter here: null allocator pointers make zlib use its own, and inflateInit
    // reads next_in and avail_in.
    z_stream inflater{};
    EXPECT_EQ(inflateInit(&inflater), Z_OK);
    Bytes output;
    // Only Z_STREAM_END means that the end of the stream was reached and its check value matched.
    // Output from a cut-off stream can look right up to the cut, so callers test status as well as
    // the bytes.
    status = inflatePiece(inflater, stream, output);
    inflateEnd(&inflater);
    return output;
}

// Empty input gives 0, even if data() is null, since zlib returns its initial value for a null
// buffer.
uint32_t crcOf(const Bytes& bytes) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The parameterized tests run under the name Sizes/SeparateStream, apart from the plain tests of
// the suite SeparateStream below. A filter of SeparateStream.* therefore misses them.
class SeparateStream : public testing::TestWithParam<StreamCase> {};

TEST_P(SeparateStream, InflatesToTheInputAndIsTheSameOnOneAndEightThreads) {
    const Bytes& input = GetParam().input;
    const Deflated one = deflateSeparate(input, 1);
    const Deflated eight = deflateSeparate(input, 8);
    ASSERT_TRUE(one.result.ok);
    ASSERT_TRUE(eight.result.ok);
    EXPECT_EQ(one.result.inputBytes, input.size());
    EXPECT_EQ(one.result.inputCrc, crcOf(input));
    EXPECT_EQ(eight.result.inputCrc, crcOf(input));
    EXPECT_EQ(one.result.outputBytes, one.stream.size());
    // With equal streams, inflating just one of them below vouches for both.
    EXPECT_EQ(one.stream, eight.stream);

    int status = 0;
    const Bytes inflated = inflateWhole(eight.stream, status);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(inflated, input);
}

// The generator puts the label in the test's name, as in one_byte, in place of an index.
INSTANTIATE_TEST_SUITE_P(Sizes, SeparateStream, testing::ValuesIn(streamCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// Six blocks of text must come out smaller than one and a half blocks, while six blocks of noise
// may grow by at most one percent.
TEST(SeparateStream, CompressesTextAndStaysNearStoredSizeForNoise) {
    const Bytes text = textBytes(6 * kBlock);
    const Bytes noise = noiseBytes(6 * kBlock);
    EXPECT_LT(deflateSeparate(text, 8).stream.size(), text.size() / 4);
    // Incompressible blocks cost stored blocks' few bytes, not more.
    EXPECT_LT(deflateSeparate(noise, 8).stream.size(), noise.size() + noise.size() / 100);
}

// Each block is primed with the 32 KiB before it: noise that repeats every
// 20 000 bytes costs its first copy only, not a copy in every block.
TEST(SeparateStream, BlocksReferToTheBytesBeforeThem) {
    // The unit is shorter than deflate's 32 KiB window, so the previous copy, 20000 bytes back, is
    // always within reach of a match.
    const Bytes unit = noiseBytes(20000, 3);
    Bytes input;
    while (input.size() < 5 * kBlock) {
        input.insert(input.end(), unit.begin(), unit.end());
    }
    const Deflated deflated = deflateSeparate(input, 8);
    // The limit is 30000 bytes. Noise cannot shrink, so the first copy costs about 20000, and a
    // second copy stored anywhere in the stream would bring the total to about 40000.
    EXPECT_LT(deflated.stream.size(), unit.size() + unit.size() / 2);
}

// Python's zlib: a decoder that shares none of this code's block logic.
TEST(SeparateStream, PythonZlibDecompressesIt) {
    if (std::system("python3 -c 'import zlib' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with zlib is not installed";
    }
    TempDir dir;
    for (const StreamCase& c : streamCases()) {
        const std::string label = c.label;
        writeFile(dir / (label + ".in"), c.input);
        writeFile(dir / (label + ".z"), deflateSeparate(c.input, 4).stream);
        // The script exits with 0 only if the decompressed bytes equal the input. A difference
        // gives 3, and an exception from zlib another nonzero status, so both fail the check.
        const std::string command =
            "python3 -c 'import sys, zlib\n"
            "z = open(sys.argv[1], \"rb\").read(); i = open(sys.argv[2], \"rb\").read()\n"
            "sys.exit(0 if zlib.decompress(z) == i else 3)' " +
            (dir / (label + ".z")) + " " + (dir / (label + ".in"));
        EXPECT_EQ(std::system(command.c_str()), 0) << label;
    }
}

// A continuous stream over four entries, the third taken back (stored): the
// pieces of the others, fed to one inflate in order, give each entry's bytes
// whole by the end of its own piece, and the stream ends with a good check
// value.
void checkContinuous(unsigned threads) {
    // The lengths put entry ends inside blocks: the first entry ends 100 bytes into its third
    // block, and the undone one 3 bytes into its second.
    const Bytes first = textBytes(2 * kBlock + 100, 1);
    const Bytes second = textBytes(40000, 400);
    const Bytes undone = noiseBytes(kBlock + 3);
    // Starts with the undone entry's last bytes, which the reader never sees:
    // a block primed with them would refer to bytes the reader lacks.
    Bytes fourth(undone.end() - 20000, undone.end());
    const Bytes more = textBytes(kBlock + 9, 1);
    fourth.insert(fourth.end(), more.begin(), more.end());
    // Pointers, so that the loop below can tell the undone entry by its address rather than by its
    // position.
    const std::vector<const Bytes*> entries = {&first, &second, &undone, &fourth};

    // One deflater serves all four entries, since the history that a later entry may refer to is
    // kept in it between calls.
    writer::EntryDeflater deflater(true, threads);
    std::vector<Bytes> pieces;
    for (size_t index = 0; index < entries.size(); ++index) {
        std::FILE* in = fileWith(*entries[index]);
        std::FILE* out = std::tmpfile();
        ASSERT_NE(in, nullptr);
        ASSERT_NE(out, nullptr);
        const writer::DeflateResult result =
            deflater.deflateEntry(in, out, index + 1 == entries.size());
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.inputBytes, entries[index]->size());
        // The undo comes right after the entry's own deflate and before the next entry starts. Its
        // output is dropped with its file, so the fourth entry has to continue from the end of the
        // second.
        if (entries[index] == &undone) {
            deflater.undoEntry();
        } else {
            pieces.push_back(contentsOf(out));
        }
        std::fclose(in);
        std::fclose(out);
    }
    ASSERT_EQ(pieces.size(), 3u);

    // A single inflater takes all the pieces, because later ones may refer to bytes of earlier
    // entries and the check value covers the whole stream. Resetting it between entries would
    // break both.
    z_stream inflater{};
    ASSERT_EQ(inflateInit(&inflater), Z_OK);
    const std::vector<const Bytes*> kept = {&first, &second, &fourth};
    for (size_t index = 0; index < kept.size(); ++index) {
        Bytes output;
        const int status = inflatePiece(inflater, pieces[index], output);
        // The first two pieces must stop at Z_OK, with the stream still open; only the third
        // carries the end of the stream.
        EXPECT_EQ(status, index + 1 == kept.size() ? Z_STREAM_END : Z_OK) << index;
        EXPECT_EQ(output, *kept[index]) << "entry " << index;
    }
    inflateEnd(&inflater);
}

// A failed ASSERT inside checkContinuous leaves only that function, so anything added after the
// call would still run.
TEST(ContinuousStream, EntriesDecodePieceByPieceAfterAnUndoOnOneThread) {
    checkContinuous(1);
}

TEST(ContinuousStream, EntriesDecodePieceByPieceAfterAnUndoOnEightThreads) {
    checkContinuous(8);
}

// On Linux, /dev/full accepts the open and fails each write with a full-device error, so the
// failure arises while the entry is being deflated.
TEST(DeflateFailure, AnOutputThatRefusesBytesFailsWithoutAReadFailure) {
    const Bytes input = textBytes(4 * kBlock);
    std::FILE* in = fileWith(input);
    std::FILE* out = std::fopen("/dev/full", "wb");
    if (out == nullptr) {
        std::fclose(in);
        GTEST_SKIP() << "no /dev/full";
    }
    // Without a buffer the refusal shows at the write itself; with one, bytes could wait in memory
    // and fail only at a later flush. The call has to come before any other use of the stream.
    std::setvbuf(out, nullptr, _IONBF, 0);
    writer::EntryDeflater deflater(false, 8);
    const writer::DeflateResult result = deflater.deflateEntry(in, out, true);
    EXPECT_FALSE(result.ok);
    // The two flags together tell a refused output from an unreadable input, which the writer
    // reports differently.
    EXPECT_FALSE(result.readFailed);
    std::fclose(in);
    std::fclose(out);
}

// Workers given up (here on request, as when memory runs short) leave the
// blocks to the caller: waitFor says so rather than waiting for ever, and the
// block, compressed on the caller's thread, is the one a worker would have made.
TEST(DeflatePool, WithNoWorkerLeftTheCallerCompresses) {
    writer::DeflateWorkers pool(2, 6);
    if (pool.threads() != 2) {
        GTEST_SKIP() << "the system started " << pool.threads() << " threads";
    }
    writer::DeflateBlock byWorker;
    byWorker.input = textBytes(kBlock, 6);
    byWorker.finish = true;
    pool.submit(byWorker);
    ASSERT_TRUE(pool.waitFor(byWorker));
    EXPECT_FALSE(byWorker.output.empty());

    EXPECT_TRUE(pool.retireOne());
    EXPECT_TRUE(pool.retireOne());
    EXPECT_EQ(pool.serving(), 0u);
    EXPECT_FALSE(pool.retireOne());

    writer::DeflateBlock left;
    left.input = byWorker.input;
    left.finish = true;
    pool.submit(left);
    ASSERT_FALSE(pool.waitFor(left));
    EXPECT_TRUE(left.output.empty());
    writer::BlockCompressor(6).compress(left);
    EXPECT_EQ(left.output, byWorker.output);
    EXPECT_EQ(left.adler, byWorker.adler);
}

// Writes four inputs to a directory that lasts as long as this object, and keeps their bytes for
// comparison. The noise entry is the one that deflate cannot shrink, so it ends up stored while
// the other three are deflated.
struct WriterInputs {
    TempDir dir;
    Bytes big = textBytes(3 * kBlock + 17, 9);
    Bytes exact = textBytes(kBlock, 2);
    Bytes noise = noiseBytes(kBlock + 1);
    Bytes tail = textBytes(5000, 4);

    WriterInputs() {
        writeFile(dir / "big.txt", big);
        writeFile(dir / "exact.txt", exact);
        writeFile(dir / "noise.bin", noise);
        writeFile(dir / "tail.txt", tail);
    }
    // This order becomes the order of entries in the document, and the tests rely on it when they
    // index entries 0 to 3.
    std::vector<std::string> paths() const {
        return {dir / "big.txt", dir / "exact.txt", dir / "noise.bin", dir / "tail.txt"};
    }
};

// The whole document from a fixed random source: while entries are emitted
// beside the next one's deflate, the encoder must still see exactly the
// calls one thread makes.
Bytes documentWith(const WriterInputs& inputs, const char* layout, const char* threads) {
    // The document goes to the memory writer below, not to this path.
    std::vector<std::string> arguments = {"-out=" + (inputs.dir / "unused"),
                                          "-username=u",
                                          "-password=p",
                                          "-rounds=1",
                                          layout,
                                          threads};
    for (const std::string& path : inputs.paths()) {
        arguments.push_back(path);
    }
    // Pointers are taken only once the arguments are complete, as a later push_back could move the
    // strings and leave the pointers dangling. The first element stands in the program name's
    // place.
    std::vector<const char*> argv = {"w"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    writer::WriterOptions options;
    writer::DocumentPlan plan;
    std::string message;
    EXPECT_EQ(writer::parseWriterCommandLine(static_cast<int>(argv.size()), argv.data(), options,
                                             message),
              writer::ParseOutcome::run);
    EXPECT_TRUE(writer::planDocument(options, plan, message)) << message;
    writer::WriterCredentials credentials;
    EXPECT_TRUE(writer::obtainWriterCredentials(plan, credentials, message)) << message;
    // Constant bytes make two runs comparable: with real random data the documents would differ
    // even on the same number of threads.
    const codec::RandomSource random = [](uint8_t* buffer, size_t length) {
        std::fill(buffer, buffer + length, 0x5A);
    };
    codec::MemoryWriter memory(1 << 20);
    writer::WriteSummary summary;
    EXPECT_EQ(writer::writeDocument(plan, credentials, memory, inputs.dir.path(), random, summary,
                                    message),
              writer::WriteResult::ok)
        << message;
    // Guards the setup: three entries went through deflate, and the noise was stored, which takes
    // the path where an entry is taken back.
    EXPECT_EQ(summary.deflatedEntries, 3u);
    return Bytes(memory.data(), memory.data() + memory.size());
}

// Both documents come from the same WriterInputs, so paths and contents are equal and the thread
// count is the only difference.
TEST(ParallelWriter, DocumentsAreTheSameBytesOnOneAndEightThreads) {
    const WriterInputs inputs;
    for (const char* layout : {"-deflate", "-continuous"}) {
        const Bytes one = documentWith(inputs, layout, "-threads=1");
        EXPECT_EQ(one, documentWith(inputs, layout, "-threads=8")) << layout;
        writeFile(inputs.dir / "doc", one);
        // Decoding one document is enough, as the comparison above showed the other to be the same
        // bytes.
        const DecodedDocument document = decodeDocument(inputs.dir / "doc", "u", "p");
        ASSERT_EQ(document.result, 0) << layout;
        ASSERT_EQ(document.entries.size(), 4u);
        EXPECT_EQ(document.entries[0].bytes, inputs.big) << layout;
        EXPECT_EQ(document.entries[1].bytes, inputs.exact) << layout;
        EXPECT_EQ(document.entries[2].bytes, inputs.noise) << layout;
        EXPECT_EQ(document.entries[2].kind, codec::kKindStored);
        EXPECT_EQ(document.entries[3].bytes, inputs.tail) << layout;
    }
}

// While entry 1 is emitted beside entry 2's preparation, the failure reported
// is the one a single thread meets first: entry 1's refused output before
// entry 2's missing file, and entry 2's missing file when entry 1 fits.
TEST(ParallelWriter, TheEarlierEntrysFailureIsTheOneReported) {
    TempDir dir;
    writeFile(dir / "big.txt", textBytes(4 * kBlock, 6));
    struct Case {
        uint32_t outputCapacity;
        writer::WriteResult result;
        const char* message;
    };
    // In 4096 bytes there is no room for the first entry, so its write fails before the second
    // counts. With 1 << 20 bytes the first entry fits, and the missing file is the first failure
    // met.
    const Case cases[] = {
        {4096, writer::WriteResult::outputError, "Could not write the document"},
        {1 << 20, writer::WriteResult::inputError, "Could not open ["},
    };
    for (const Case& c : cases) {
        for (const unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::to_string(c.outputCapacity) + " bytes, threads " +
                         std::to_string(threads));
            writer::DocumentPlan plan;
            // The plan is filled in directly, without the command line or planDocument, so
            // entryCount must be kept equal to the number of entries by hand.
            plan.settings.kdfRounds = 1;
            plan.threads = threads;
            plan.entries = {{dir / "big.txt", "big.txt"}, {dir / "missing", "missing"}};
            plan.settings.entryCount = 2;
            writer::WriterCredentials credentials;
            std::string message;
            ASSERT_TRUE(writer::obtainWriterCredentials(plan, credentials, message)) << message;
            // The memory writer works in this buffer, so the buffer is declared first and outlives
            // it.
            std::vector<uint8_t> buffer(c.outputCapacity);
            codec::MemoryWriter memory(buffer.data(), c.outputCapacity);
            writer::WriteSummary summary;
            const codec::RandomSource random = [](uint8_t* bytes, size_t length) {
                std::fill(bytes, bytes + length, 0x11);
            };
            EXPECT_EQ(writer::writeDocument(plan, credentials, memory, dir.path(), random, summary,
                                            message),
                      c.result);
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

// Under an address-space limit the pool gets fewer threads than asked for,
// or none, and a worker that runs short of memory stops: the writer then
// deflates on the threads it has, down to one, and writes a good document
// wherever one thread would; it ends with status 5 only where one thread
// cannot run either, never with an uncaught exception.
TEST(ParallelWriter, AnAddressSpaceLimitCostsThreadsNotTheDocument) {
#if defined(TESMERA_TEST_SANITIZED)
    GTEST_SKIP() << "the sanitizers cannot run under an address-space limit";
#else
    TempDir dir;
    const Bytes first = textBytes(3 * kBlock + 5, 8);
    const Bytes second = textBytes(2 * kBlock, 12);
    writeFile(dir / "first.txt", first);
    writeFile(dir / "second.txt", second);
    const std::string errors = dir / "errors";
    // The writer's exit status under the limit, or -1 when a signal ended it.
    const auto writeUnder = [&](rlim_t megabytes, const char* threads) {
        ::unlink((dir / "doc").c_str());
        const pid_t child = ::fork();
        if (child == 0) {
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const struct rlimit limit = {megabytes << 20, megabytes << 20};
            ::setrlimit(RLIMIT_AS, &limit);
            const std::string out = "-out=" + (dir / "doc");
            const std::string a = dir / "first.txt";
            const std::string b = dir / "second.txt";
            ::execl(TESMERA_WRITERC, TESMERA_WRITERC, out.c_str(), "-username=u", "-password=p",
                    "-rounds=1", threads, a.c_str(), b.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
            return -1;
        }
        return WEXITSTATUS(status);
    };
    int written = 0;
    for (rlim_t megabytes = 8; megabytes <= 160; megabytes += 8) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        const int code = writeUnder(megabytes, "-threads=8");
        const Bytes said = readFile(errors);
        ASSERT_NE(code, -1) << std::string(said.begin(), said.end());
        if (code == 127) {
            continue; // too little to even load the program
        }
        if (code == 5) {
            EXPECT_EQ(std::string(said.begin(), said.end()), "tesmera-writerc: out of memory\n");
            EXPECT_EQ(writeUnder(megabytes, "-threads=1"), 5)
                << "out of memory on eight threads where one writes the document";
            continue;
        }
        ASSERT_EQ(code, 0);
        ++written;
        const DecodedDocument document = decodeDocument(dir / "doc", "u", "p");
        ASSERT_EQ(document.result, 0);
        ASSERT_EQ(document.entries.size(), 2u);
        EXPECT_EQ(document.entries[0].bytes, first);
        EXPECT_EQ(document.entries[1].bytes, second);
    }
    EXPECT_GT(written, 0);
#endif
}

#ifdef TESMERA_READERC
// The reader program extracts what the writer deflated on eight threads.
TEST(ParallelWriter, TheReaderProgramExtractsAnEightThreadDocument) {
    const WriterInputs inputs;
    for (const char* layout : {"-deflate", "-continuous"}) {
        const std::string doc = inputs.dir / (std::string("doc") + layout);
        std::vector<std::string> arguments = {"-out=" + doc, "-username=u", "-password=p",
                                              "-rounds=1",   layout,        "-threads=8"};
        for (const std::string& path : inputs.paths()) {
            arguments.push_back(path);
        }
        const RunResult run = runWriterWith(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("4 entries (3 deflated)"), std::string::npos) << run.out;
        const std::string out = inputs.dir / (std::string("out") + layout);
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        const std::string command = std::string(TESMERA_READERC) +
                                    " -username=u -password=p -outdir=" + out + " " + doc +
                                    " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << layout;
        EXPECT_TRUE(readFile(out + "/big.txt") == inputs.big) << layout;
        EXPECT_TRUE(readFile(out + "/exact.txt") == inputs.exact) << layout;
        EXPECT_TRUE(readFile(out + "/noise.bin") == inputs.noise) << layout;
        EXPECT_TRUE(readFile(out + "/tail.txt") == inputs.tail) << layout;
    }
}
#endif

} // namespace
} // namespace writer_test
