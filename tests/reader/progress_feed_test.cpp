// -progressfd=N: progress lines on a descriptor of the caller's, with standard
// output left exactly as it is without the option.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

constexpr int kFeedFd = 7;

struct FeedLine {
    unsigned long long done;
    unsigned long long total;
};

// Every line must read "progress <done> <total>"; anything else fails the test.
std::vector<FeedLine> parseFeed(const std::string& feed) {
    std::vector<FeedLine> lines;
    std::istringstream in(feed);
    std::string line;
    while (std::getline(in, line)) {
        FeedLine parsed{};
        char rest = 0;
        const int fields =
            std::sscanf(line.c_str(), "progress %llu %llu%c", &parsed.done, &parsed.total, &rest);
        EXPECT_EQ(fields, 2) << "malformed line: " << line;
        lines.push_back(parsed);
    }
    EXPECT_TRUE(feed.empty() || feed.back() == '\n') << feed;
    return lines;
}

class ProgressFeed : public ::testing::Test {
protected:
    ProgressFeed() { ::mkdir(directory_.file("out").c_str(), 0700); }

    // Three entries, one of them 3 MiB deflated, so that the feed has blocks to count.
    std::string document() {
        DocumentRecipe recipe;
        std::string big(3u << 20, '\0');
        for (size_t i = 0; i < big.size(); ++i) {
            big[i] = static_cast<char>((i * 7919u) >> 5);
        }
        recipe.entries = {{"a.txt", "first\n"}, {"big.bin", big, true}, {"c.txt", "last\n"}};
        const std::string path = directory_.file("doc.emd");
        writeFile(path, buildDocument(recipe));
        return path;
    }

    // The reader with `arguments`, descriptor kFeedFd opened on `feedPath` as
    // `openFlags` asks (no feed file: nothing there).
    Outcome run(const std::vector<std::string>& arguments, const std::string& feedPath = "",
                int openFlags = O_WRONLY | O_CREAT | O_TRUNC) {
        std::vector<std::string> argv = {TESMERA_READER_BINARY};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runInChild(
            [&] {
                if (!feedPath.empty()) {
                    const int fd = ::open(feedPath.c_str(), openFlags, 0600);
                    if (fd < 0 || ::dup2(fd, kFeedFd) < 0) {
                        return 126;
                    }
                    ::close(fd);
                }
                return execProgram(argv);
            },
            options);
    }

    TemporaryDirectory directory_;
};

// Extraction, -test and a wrong password: the same report with the feed as
// without it, and a feed that counts from 0 up to what was read.
TEST_F(ProgressFeed, CountsUpToTheDocumentAndLeavesStandardOutputAlone) {
    const std::string path = document();
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const auto size = static_cast<unsigned long long>(info.st_size);
    const std::string feedPath = directory_.file("feed");
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool readsAll;
    } kRuns[] = {
        {"extract", {"-username=alice", "-password=secret", "-outdir=out"}, true},
        {"test", {"-test", "-username=alice", "-password=secret"}, true},
        {"list json", {"-listformat=json", "-username=alice", "-password=secret"}, true},
        {"wrong password", {"-username=alice", "-password=wrong", "-outdir=out"}, false},
    };
    for (const auto& run_ : kRuns) {
        SCOPED_TRACE(run_.name);
        std::vector<std::string> plain = run_.arguments;
        plain.push_back(path);
        std::vector<std::string> fed = plain;
        fed.insert(fed.begin(), "-progressfd=" + std::to_string(kFeedFd));
        const Outcome without = run(plain);
        const Outcome with = run(fed, feedPath);
        EXPECT_EQ(with.out, without.out);
        EXPECT_EQ(with.err, without.err);
        EXPECT_EQ(with.exitStatus, without.exitStatus);
        EXPECT_EQ(with.exitStatus, run_.readsAll ? 0 : 241);

        const std::vector<FeedLine> lines = parseFeed(readFile(feedPath));
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front().done, 0u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].total, size);
            EXPECT_LE(lines[i].done, size);
            if (i > 0) {
                EXPECT_GT(lines[i].done, lines[i - 1].done);
            }
        }
        if (run_.readsAll) {
            EXPECT_EQ(lines.back().done, size);
        }
    }
    EXPECT_EQ(readFile(directory_.file("out/c.txt")), "last\n");
}

// A viewer started after the decode must not hold the feed open: the caller
// waits for its end.
TEST_F(ProgressFeed, TheViewerDoesNotInheritTheDescriptor) {
    const std::string path = document();
    const std::string viewer = directory_.file("viewer.sh");
    writeFile(viewer,
              "#!/bin/sh\nif [ -e /dev/fd/7 ]; then echo open; else echo closed; fi > "
              "\"$(dirname \"$1\")/../seen\"\n",
              true);
    const Outcome outcome = run({"-progressfd=7", "-username=alice", "-password=secret",
                                 "-outdir=out", "-synchronous", "-openwith=" + viewer, path},
                                directory_.file("feed"));
    EXPECT_EQ(outcome.exitStatus, 0) << outcome.out;
    EXPECT_EQ(readFile(directory_.file("seen")), "closed\n");
}

// A caller that went away (the pipe's reading end closed) ends the feed, not the decode.
TEST_F(ProgressFeed, AClosedPipeDoesNotEndTheDecode) {
    const std::string path = document();
    std::vector<std::string> argv = {TESMERA_READER_BINARY, "-progressfd=7", "-username=alice",
                                     "-password=secret",    "-outdir=out",   path};
    RunOptions options;
    options.workingDirectory = directory_.path();
    const Outcome outcome = runInChild(
        [&] {
            int fds[2];
            if (::pipe(fds) != 0 || ::dup2(fds[1], kFeedFd) < 0) {
                return 126;
            }
            ::close(fds[0]);
            ::close(fds[1]);
            return execProgram(argv);
        },
        options);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(readFile(directory_.file("out/c.txt")), "last\n");
}

// Refused before anything is read: no number, standard input or output, a
// descriptor that is not open, or one open only for reading.
TEST_F(ProgressFeed, RefusesWhatIsNoDescriptorForWriting) {
    const std::string path = document();
    const std::string readable = directory_.file("readable");
    writeFile(readable, "");
    const struct {
        const char* option;
        int openFlags; // descriptor 7 on `readable` with these flags; -1: not open
    } kRefused[] = {
        {"-progressfd", -1},         {"-progressfd=", -1},
        {"-progressfd=x", -1},       {"-progressfd=7x", -1},
        {"-progressfd=-7", -1},      {"-progressfd=0", -1},
        {"-progressfd=1", -1},       {"-progressfd=7", -1},
        {"-progressfd=7", O_RDONLY}, {"-progressfd=99999999999", -1},
    };
    for (const auto& refused : kRefused) {
        SCOPED_TRACE(std::string(refused.option) + " flags " + std::to_string(refused.openFlags));
        const std::vector<std::string> arguments = {refused.option, "-username=alice",
                                                    "-password=secret", "-outdir=out", path};
        const Outcome outcome =
            refused.openFlags < 0 ? run(arguments) : run(arguments, readable, refused.openFlags);
        EXPECT_EQ(outcome.exitStatus, 255);
        EXPECT_EQ(outcome.out, "");
        EXPECT_NE(outcome.err.find(std::string("tesmera-readerc: ") + refused.option),
                  std::string::npos)
            << outcome.err;
    }
    EXPECT_FALSE(fileExists(directory_.file("out/a.txt")));
}

} // namespace
} // namespace reader_test
