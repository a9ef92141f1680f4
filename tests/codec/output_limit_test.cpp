// An output that fills up (a file size limit standing in for a full disk):
// the real extraction writer and its FileWriter report it, and the decode ends
// with -13 rather than a tag mismatch or a crash. Each case runs in a child
// process, so the limit and the ignored SIGXFSZ never touch the test runner.
#include "codec_test_support.h"

#include "codec/file_decode_writer.h"
#include "codec/file_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace codec::test {
namespace {

constexpr rlim_t kFileSizeLimit = 10000;

// Runs body in a child under the file size limit, with SIGXFSZ ignored so an
// oversized write fails with EFBIG. The child's exit status is body's value
// (0 to 255); -1 when the child did not exit normally (a crash).
int runUnderFileSizeLimit(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{kFileSizeLimit, kFileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(254);
        }
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

off_t fileSize(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 ? status.st_size : -1;
}

class OutputLimit : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tesmera_limit_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        prefix = dir + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string dir;
    std::string prefix;
};

// The stream buffers what FileWriter writes, so the refusal shows at the flush;
// once the stream has failed, every later write fails too.
TEST_F(OutputLimit, FileWriterFailsOnceTheStreamHasFailed) {
    const std::string path = prefix + "plain";
    // 1 when the writes were taken, the flush failed and the next write failed.
    const int status = runUnderFileSizeLimit([&path] {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return 2;
        }
        FileWriter writer(file);
        const Bytes fits(kFileSizeLimit, 'f');
        const uint8_t extra = 'x';
        const bool first = writer.write(fits.data(), static_cast<uint32_t>(fits.size()));
        const bool second = writer.write(&extra, 1);
        const bool flushed = std::fflush(file) == 0;
        const bool third = writer.write(&extra, 1);
        std::fclose(file);
        return first && second && !flushed && !third ? 1 : 3;
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(fileSize(path), static_cast<off_t>(kFileSizeLimit));
}

struct LimitCase {
    const char* label;
    uint8_t contentDigestId;
    uint16_t kind;
    size_t contentSize;
};

TEST_F(OutputLimit, AnEntryLargerThanTheLimitEndsTheDecodeWithMinus13) {
    // An entry smaller than the file's 64 KiB buffer fails only in the final
    // flush at closeEntry; a larger one already fails in a write.
    const LimitCase cases[] = {
        {"tagged_stored", 3, kKindStored, 50000},
        {"tagged_deflated", 3, kKindDeflated, 50000},
        {"untagged_stored", 0, kKindStored, 50000},
        {"untagged_deflated", 0, kKindDeflated, 50000},
        {"tagged_stored_large", 3, kKindStored, 300000},
        {"tagged_deflated_large", 3, kKindDeflated, 300000},
        {"untagged_stored_large", 0, kKindStored, 300000},
    };
    for (const LimitCase& c : cases) {
        // Incompressible, so the deflated entry is as large as the stored one.
        const Bytes content = TestRandom(11).bytes(c.contentSize);
        SCOPED_TRACE(c.label);
        EncoderSettings settings;
        settings.contentDigestId = c.contentDigestId;
        const std::string name = std::string(c.label) + ".bin";
        const Bytes document = encodeDocument(settings, {{name, content, c.kind}});
        const int status = runUnderFileSizeLimit([&] {
            SliceReader reader(document);
            FileWriter sink;
            FileDecodeWriter writer(&sink, prefix.c_str());
            DocumentDecoder decoder(&reader, &writer);
            decoder.clock = &fixedClock;
            return -decode(decoder, "user", "secret", false);
        });
        EXPECT_EQ(status, -kErrorWrite);
        EXPECT_EQ(fileSize(prefix + name), static_cast<off_t>(kFileSizeLimit))
            << "the entry's file is kept, filled up to the limit";
    }
}

} // namespace
} // namespace codec::test
