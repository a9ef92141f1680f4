// One credential line from a descriptor: line ends, the 127-byte edge, the
// two rules for an over-long line, the read bound, zero bytes, and that
// nothing past the line is taken.
#include "cli/credential_line.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using cli::LineStatus;
using cli::LongLine;

// A pipe holding input, its writing end closed: a descriptor as standard
// input is when the credentials are piped in.
class InputPipe {
public:
    explicit InputPipe(const std::string& input) {
        int ends[2];
        if (::pipe(ends) != 0) {
            return;
        }
        (void)!::write(ends[1], input.data(), input.size()); // well within a pipe's buffer
        ::close(ends[1]);
        fd_ = ends[0];
    }
    ~InputPipe() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    int fd() const { return fd_; }
    std::string rest() const {
        std::string left;
        char buffer[256];
        ssize_t got;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            left.append(buffer, static_cast<size_t>(got));
        }
        return left;
    }

private:
    int fd_ = -1;
};

struct Read {
    LineStatus status;
    std::string line;
};

struct LineCase {
    const char* name;
    std::string input;
    LongLine rule;
    std::vector<Read> reads; // in order; the last is followed by the check of what is left
    std::string left;        // what the reads did not take
};

const std::string k127(127, 'a');

const LineCase kLineCases[] = {
    {"LineFeedAndCarriageReturnLineFeed",
     "alice\r\nsecret\nrest",
     LongLine::truncate,
     {{LineStatus::ok, "alice"}, {LineStatus::ok, "secret"}},
     "rest"},
    {"LastLineWithoutLineEnd",
     "alice\nsecret",
     LongLine::truncate,
     {{LineStatus::ok, "alice"}, {LineStatus::ok, "secret"}, {LineStatus::ended, ""}},
     ""},
    {"CarriageReturnBeforeTheEndOfInput",
     "secret\r",
     LongLine::refuse,
     {{LineStatus::ok, "secret"}},
     ""},
    {"InnerCarriageReturnStays", "a\rb\r\r\n", LongLine::refuse, {{LineStatus::ok, "a\rb\r"}}, ""},
    {"EmptyLineIsAnEmptyCredential",
     "\n\r\nx\n",
     LongLine::refuse,
     {{LineStatus::ok, ""}, {LineStatus::ok, ""}, {LineStatus::ok, "x"}},
     ""},
    {"NothingToRead", "", LongLine::truncate, {{LineStatus::ended, ""}}, ""},
    // The 127-byte edge: the line end does not count, with or without its CR.
    {"Exactly127WithCarriageReturnLineFeed",
     k127 + "\r\nnext\n",
     LongLine::refuse,
     {{LineStatus::ok, k127}, {LineStatus::ok, "next"}},
     ""},
    {"Exactly126WithCarriageReturnLineFeed",
     std::string(126, 'p') + "\r\n",
     LongLine::truncate,
     {{LineStatus::ok, std::string(126, 'p')}},
     ""},
    {"Exactly127WithoutLineEnd", k127, LongLine::refuse, {{LineStatus::ok, k127}}, ""},
    // Over-long: cut or refused, and consumed whole either way.
    {"LongLineIsCutAndItsRestDropped",
     k127 + "xyz\r\npw\n",
     LongLine::truncate,
     {{LineStatus::ok, k127}, {LineStatus::ok, "pw"}},
     ""},
    {"LongLineIsRefusedAndItsRestDropped",
     k127 + "x\npw\n",
     LongLine::refuse,
     {{LineStatus::tooLong, ""}, {LineStatus::ok, "pw"}},
     ""},
    {"LongLastLineIsRefused",
     std::string(3000, 'z'),
     LongLine::refuse,
     {{LineStatus::tooLong, ""}, {LineStatus::ended, ""}},
     ""},
    // The read bound: a line feed as the bound's last byte still ends a line;
    // without one among that many bytes, the input is read no further.
    {"LineEndAtTheReadBound",
     std::string(cli::kLineReadBound - 1, 'a') + "\npw\n",
     LongLine::truncate,
     {{LineStatus::ok, k127}, {LineStatus::ok, "pw"}},
     ""},
    {"NoLineEndWithinTheReadBoundIsRefusedCut",
     std::string(cli::kLineReadBound, 'x') + "\npw\n",
     LongLine::truncate,
     {{LineStatus::tooLong, ""}},
     "\npw\n"},
    {"NoLineEndWithinTheReadBoundIsRefused",
     std::string(cli::kLineReadBound + 10, 'x'),
     LongLine::refuse,
     {{LineStatus::tooLong, ""}},
     std::string(10, 'x')},
    {"CarriageReturnAfter127IsPartOfTheLine",
     k127 + "\rx\n",
     LongLine::refuse,
     {{LineStatus::tooLong, ""}},
     ""},
};

void PrintTo(const LineCase& row, std::ostream* out) {
    *out << row.name;
}

class CredentialLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CredentialLine, ReadsWholeLines) {
    const LineCase& row = GetParam();
    const InputPipe input(row.input);
    ASSERT_GE(input.fd(), 0);
    cli::SecretBuffer<cli::kCredentialSize> line;
    for (size_t index = 0; index < row.reads.size(); ++index) {
        std::memset(line.data(), '#', cli::kCredentialSize - 1); // stale bytes must go
        EXPECT_EQ(cli::readCredentialLine(input.fd(), line, row.rule), row.reads[index].status)
            << "read " << index;
        EXPECT_EQ(std::string(line.c_str()), row.reads[index].line) << "read " << index;
    }
    EXPECT_EQ(input.rest(), row.left);
}

INSTANTIATE_TEST_SUITE_P(Lines, CredentialLine, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A zero byte is stored as read, unless the caller refuses it; the line is
// consumed either way.
TEST(CredentialLineZeroByte, KeptOrRefused) {
    const std::string input("p\0x\nnext\n", 9);
    {
        const InputPipe pipe(input);
        cli::SecretBuffer<cli::kCredentialSize> line;
        EXPECT_EQ(cli::readCredentialLine(pipe.fd(), line, LongLine::refuse), LineStatus::ok);
        EXPECT_EQ(std::string(line.data(), 3), std::string("p\0x", 3));
        EXPECT_EQ(pipe.rest(), "next\n");
    }
    const InputPipe pipe(input);
    cli::SecretBuffer<cli::kCredentialSize> line;
    EXPECT_EQ(cli::readCredentialLine(pipe.fd(), line, LongLine::refuse, cli::ZeroByte::refused),
              LineStatus::holdsZeroByte);
    EXPECT_EQ(std::string(line.data(), 3), std::string(3, '\0'));
    EXPECT_EQ(pipe.rest(), "next\n");
}

// The end of input and a refused line set errno themselves: a caller that
// prints it never shows what an earlier call left there.
TEST(CredentialLineErrors, TheEndAndTheBoundSetTheirOwnErrno) {
    cli::SecretBuffer<cli::kCredentialSize> line;
    {
        const InputPipe empty("");
        errno = ENOTTY;
        EXPECT_EQ(cli::readCredentialLine(empty.fd(), line, LongLine::truncate), LineStatus::ended);
        EXPECT_EQ(errno, 0);
    }
    const InputPipe endless(std::string(cli::kLineReadBound, 'x'));
    errno = 0;
    EXPECT_EQ(cli::readCredentialLine(endless.fd(), line, LongLine::truncate), LineStatus::tooLong);
    EXPECT_EQ(errno, EMSGSIZE);
}

TEST(CredentialLineErrors, AReadErrorFailsWithItsErrno) {
    cli::SecretBuffer<cli::kCredentialSize> line;
    errno = 0;
    EXPECT_EQ(cli::readCredentialLine(-1, line, LongLine::truncate), LineStatus::failed);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
