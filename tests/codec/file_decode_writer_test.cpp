/*
 * Drives FileDecodeWriter against real files in a fresh temporary directory and checks what ends
 * up on disk and what the writer reports about it. A test usually calls beginDocument, then
 * openEntry, write and closeEntry for each entry, and ends with endDocument, clear or the writer's
 * destruction. The writer joins prefix and entry name into a path and passes the bytes to a
 * FileWriter that the fixture owns and that has to outlive it. The first group of tests covers
 * paths, names, links and file modes; the second covers temporaries renamed into place, selected
 * entries and the refusal to overwrite.
 */
#include "codec/file_decode_writer.h"

#include "codec/encoded_header.h"
#include "codec/preamble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace codec {
namespace {

// The writer never looks at the header; a fresh one stands in for every entry.
const SVCodecBase::EncodedHeader& anyHeader() {
    static const std::unique_ptr<SVCodecBase::EncodedHeader> header = createHeader(0x0103);
    return *header;
}

// Zero at kContentDigestId means a document without tags; the tests that need tags put 3 there in
// an array of their own.
const uint8_t kPreamble[30] = {};

// lstat looks at the name itself, so a dangling link counts as existing.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// A missing file and an empty one both give an empty string, so where that matters a test asks
// exists as well.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void putFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class FileDecodeWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so this must be an array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/tesmera_extract_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // The output folder lies one level down, so a file that escapes through ".." lands in
        // root, where the tests can look for it.
        out = root + "/out";
        ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
        // The writer puts nothing between prefix and name, so the slash belongs to the prefix.
        prefix = out + "/";
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    // One entry through the writer as the decoder drives it.
    bool extract(FileDecodeWriter& writer, const char* name, const std::string& bytes) {
        if (!writer.openEntry(name, anyHeader())) {
            return false;
        }
        const bool written =
            writer.write(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // closeEntry comes first in the expression: with written first, a failed write would skip
        // it and leave the entry open.
        return writer.closeEntry() && written;
    }

    std::string root;
    std::string out;
    std::string prefix;
    // Writers hold only a pointer to it; as a member it outlives the writers the tests create
    // locally.
    FileWriter sink;
};

TEST_F(FileDecodeWriterTest, ExtractsEachEntryUnderThePrefix) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    EXPECT_EQ(writer.entryPath(0), nullptr);
    ASSERT_TRUE(writer.beginDocument(kPreamble, 2));
    EXPECT_EQ(writer.entryPath(0), nullptr) << "no entry, nothing to launch";
    ASSERT_TRUE(extract(writer, "a.pdf", "%PDF"));
    EXPECT_EQ(sink.file(), nullptr) << "the sink lets go of a closed file";
    ASSERT_TRUE(extract(writer, "b.txt", ""));
    ASSERT_TRUE(writer.endDocument());

    EXPECT_EQ(contents(out + "/a.pdf"), "%PDF");
    EXPECT_TRUE(exists(out + "/b.txt"));
    EXPECT_EQ(contents(out + "/b.txt"), "");
    EXPECT_STREQ(writer.entryPath(0), (out + "/a.pdf").c_str());
    EXPECT_EQ(writer.entryPath(1), nullptr) << "only the first path is kept";
    EXPECT_EQ(writer.entryCount(), 2u);

    writer.clear();
    EXPECT_EQ(writer.entryPath(0), nullptr);
    EXPECT_EQ(writer.entryCount(), 0u);
    EXPECT_EQ(contents(out + "/a.pdf"), "%PDF") << "clearing never deletes files";
}

TEST_F(FileDecodeWriterTest, EmptyPrefixWritesIntoTheWorkingDirectory) {
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(out.c_str()), 0);
    FileDecodeWriter writer(&sink, "");
    ASSERT_TRUE(writer.beginDocument(kPreamble, 1));
    // The result is kept until the old working directory is back: an assertion that returned here
    // would leave later tests inside a folder that TearDown deletes.
    const bool extracted = extract(writer, "a.pdf", "here");
    ASSERT_EQ(chdir(previous), 0);
    ASSERT_TRUE(extracted);
    EXPECT_STREQ(writer.entryPath(0), "a.pdf");
    EXPECT_EQ(contents(out + "/a.pdf"), "here");
}

TEST_F(FileDecodeWriterTest, ManyEntriesKeepOnlyTheFirstPathAndTheOpenOne) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 0xFFFFFFFF));
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(
            extract(writer, std::string("e").append(std::to_string(i)).c_str(), std::to_string(i)));
    }
    ASSERT_TRUE(writer.openEntry("e65", anyHeader()));
    EXPECT_EQ(writer.entryCount(), 66u);
    EXPECT_STREQ(writer.entryPath(0), (prefix + "e0").c_str());
    // Entry 64 is closed and is not the first, so its path is gone; entry 65 is still open and has
    // one.
    EXPECT_EQ(writer.entryPath(64), nullptr);
    EXPECT_STREQ(writer.entryPath(65), (prefix + "e65").c_str());
    ASSERT_TRUE(writer.closeEntry());
    EXPECT_EQ(contents(prefix + "e64"), "64");
}

TEST_F(FileDecodeWriterTest, SecondEntryOfTheSameNameReplacesTheFirst) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 2));
    // The first content is the longer one, so bytes left over from it would show after "second".
    ASSERT_TRUE(extract(writer, "same", "first entry, longer"));
    ASSERT_TRUE(extract(writer, "same", "second"));
    EXPECT_EQ(contents(out + "/same"), "second");
    EXPECT_STREQ(writer.entryPath(0), (out + "/same").c_str());
    EXPECT_EQ(writer.entryCount(), 2u);
}

TEST_F(FileDecodeWriterTest, ExistingRegularFileIsReplaced) {
    putFile(out + "/a.pdf", "an older and longer file");
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 1));
    ASSERT_TRUE(extract(writer, "a.pdf", "new"));
    EXPECT_EQ(contents(out + "/a.pdf"), "new");
}

TEST_F(FileDecodeWriterTest, NamesThatLeaveTheDirectoryAreRefusedAndCreateNothing) {
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {"", false},    {".", false},    {"..", false}, {"../x", false},   {"/etc/x", false},
        {"a/b", false}, {"dir/", false}, {"...", true}, {".hidden", true}, {"a..b", true},
    };
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 0xFFFFFFFF));
    for (const Case& c : cases) {
        SCOPED_TRACE("name \"" + c.name + "\"");
        const bool opened = writer.openEntry(c.name.c_str(), anyHeader());
        EXPECT_EQ(opened, c.accepted);
        if (opened) {
            EXPECT_TRUE(writer.closeEntry());
            EXPECT_TRUE(exists(prefix + c.name));
        }
    }
    // Where "../x" would have landed, since out is a child of root.
    EXPECT_FALSE(exists(root + "/x"));
    // Only "...", ".hidden" and "a..b" were opened; a refused name takes no slot, so index 3 is
    // empty.
    EXPECT_EQ(writer.entryCount(), 3u);
    EXPECT_EQ(writer.entryPath(3), nullptr);
}

TEST_F(FileDecodeWriterTest, PathsOver1023CharactersAreRefused) {
    // A deep prefix, so that short entry names reach the limit.
    std::string deep = out;
    // Each level adds 51 characters, so the loop ends with a length between 960 and 1010. With
    // mkdtemp's pattern, out has 31 characters and 19 levels bring it to 1000; the prefix is then
    // 1001 long, and names of 22 and 23 characters give paths of 1023 and 1024. Several levels are
    // needed because a single path component is limited to 255 bytes on common file systems.
    while (deep.size() < 960) {
        deep += "/" + std::string(50, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0700), 0);
    }
    const std::string deepPrefix = deep + "/";
    const std::string longest(1023 - deepPrefix.size(), 'n');
    const std::string tooLong(1024 - deepPrefix.size(), 'n');
    FileDecodeWriter writer(&sink, deepPrefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 2));
    EXPECT_FALSE(writer.openEntry(tooLong.c_str(), anyHeader()));
    EXPECT_FALSE(exists(deepPrefix + tooLong));
    ASSERT_TRUE(extract(writer, longest.c_str(), "fits"));
    EXPECT_EQ(std::strlen(writer.entryPath(0)), 1023u);
    EXPECT_EQ(contents(deepPrefix + longest), "fits");
}

// lstat again: a link to a regular file does not pass, which is what tells a replaced link from a
// followed one.
bool isRegularFile(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

TEST_F(FileDecodeWriterTest, SymbolicLinkInTheOutputDirectoryIsReplacedNotFollowed) {
    const std::string victim = root + "/victim";
    putFile(victim, "precious");
    // Three kinds of link: to an existing file, to a name not there yet, and to itself. Opening
    // them by following would overwrite the victim, create the missing file and fail with ELOOP.
    ASSERT_EQ(symlink(victim.c_str(), (out + "/a.pdf").c_str()), 0);
    ASSERT_EQ(symlink((root + "/created").c_str(), (out + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (out + "/loop").c_str()), 0);
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 3));
    ASSERT_TRUE(extract(writer, "a.pdf", "entry bytes"));
    ASSERT_TRUE(extract(writer, "dangling", "more"));
    ASSERT_TRUE(extract(writer, "loop", "looped"));

    EXPECT_EQ(contents(victim), "precious");
    EXPECT_TRUE(isRegularFile(victim));
    EXPECT_FALSE(exists(root + "/created"));
    const struct {
        const char* name;
        const char* bytes;
    } results[] = {{"a.pdf", "entry bytes"}, {"dangling", "more"}, {"loop", "looped"}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(isRegularFile(prefix + r.name)) << "the link itself is replaced";
        EXPECT_EQ(contents(prefix + r.name), r.bytes);
    }
    EXPECT_STREQ(writer.entryPath(0), (prefix + "a.pdf").c_str());
}

TEST_F(FileDecodeWriterTest, NewFilesGetTheCreateModeLessTheUmask) {
    putFile(root + "/target", "t");
    ASSERT_EQ(symlink((root + "/target").c_str(), (out + "/linked").c_str()), 0);
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {077, 0600}, {0, 0666}};
    // New files ask for 0666 and the umask clears bits from it: 0666 with 022 gives 0644, with 077
    // gives 0600.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const mode_t previous = umask(c.umask);
        FileDecodeWriter writer(&sink, prefix.c_str());
        const bool fresh = extract(writer, "fresh", "f");
        const bool replaced = extract(writer, "linked", "l");
        // The umask belongs to the whole process, so it goes back before any assertion can leave
        // the test.
        umask(previous);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(replaced);
        struct stat status;
        ASSERT_EQ(stat((prefix + "fresh").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        ASSERT_EQ(lstat((prefix + "linked").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode) << "the file that replaced the link";
        // The mode is given only when a file is created, so both names are cleared and the link is
        // made anew for the next round.
        unlink((prefix + "fresh").c_str());
        unlink((prefix + "linked").c_str());
        ASSERT_EQ(symlink((root + "/target").c_str(), (out + "/linked").c_str()), 0);
    }
    EXPECT_EQ(contents(root + "/target"), "t");
}

TEST_F(FileDecodeWriterTest, FifoOrDirectoryUnderTheNameIsRefusedWithoutBlocking) {
    // Opening a FIFO for writing normally waits for a reader, and there is none here: a writer
    // that did so would hang this test.
    ASSERT_EQ(mkfifo((out + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((out + "/sub").c_str(), 0700), 0);
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 2));
    EXPECT_FALSE(writer.openEntry("pipe", anyHeader()));
    EXPECT_FALSE(writer.openEntry("sub", anyHeader()));
    struct stat status;
    ASSERT_EQ(lstat((out + "/pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "only a link is ever removed";
    ASSERT_EQ(lstat((out + "/sub").c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(FileDecodeWriterTest, UnfinishedEntriesAreClosedByClear) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 3));
    ASSERT_TRUE(extract(writer, "one", "1"));
    ASSERT_TRUE(extract(writer, "two", "22"));
    ASSERT_TRUE(writer.openEntry("three", anyHeader()));
    ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t*>("33"), 2));
    // The decode fails here: no closeEntry for the third entry.
    EXPECT_EQ(writer.entryCount(), 3u);
    EXPECT_STREQ(writer.entryPath(2), (prefix + "three").c_str());
    // clear closes the open file, which also flushes the buffered "33"; outside atomic mode a
    // partial entry stays on disk.
    writer.clear();
    EXPECT_EQ(sink.file(), nullptr);
    EXPECT_FALSE(writer.write(reinterpret_cast<const uint8_t*>("x"), 1));
    EXPECT_EQ(contents(prefix + "one"), "1");
    EXPECT_EQ(contents(prefix + "two"), "22");
    EXPECT_EQ(contents(prefix + "three"), "33");
}

TEST_F(FileDecodeWriterTest, KeepOpenLeavesFilesOpenUntilCloseAll) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    writer.keepOpen = true;
    ASSERT_TRUE(writer.beginDocument(kPreamble, 1));
    ASSERT_TRUE(writer.openEntry("kept", anyHeader()));
    // Taken while the entry is open; the handle remains the writer's and closeAll closes it, so
    // the test must not call fclose.
    FILE* file = sink.file();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(writer.closeEntry());
    // Still open: a further write through the handle lands in the file.
    EXPECT_GE(std::fputs("late", file), 0);
    writer.closeAll();
    EXPECT_EQ(contents(prefix + "kept"), "late");
    EXPECT_STREQ(writer.entryPath(0), (prefix + "kept").c_str());
}

TEST_F(FileDecodeWriterTest, OpenEntryWithoutBeginDocumentStillWorks) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(extract(writer, "early", "e"));
    EXPECT_STREQ(writer.entryPath(0), (prefix + "early").c_str());
    EXPECT_EQ(contents(prefix + "early"), "e");
}

TEST_F(FileDecodeWriterTest, BeginDocumentForgetsThePreviousDocument) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    ASSERT_TRUE(writer.beginDocument(kPreamble, 1));
    ASSERT_TRUE(extract(writer, "old", "o"));
    ASSERT_TRUE(writer.beginDocument(kPreamble, 1));
    EXPECT_EQ(writer.entryPath(0), nullptr);
    ASSERT_TRUE(extract(writer, "new", "n"));
    EXPECT_STREQ(writer.entryPath(0), (prefix + "new").c_str());
    EXPECT_TRUE(exists(prefix + "old"));
}

} // namespace
} // namespace codec

namespace codec {
namespace {

// Hidden names are included, so a temporary left behind shows up; the list is sorted because
// directory order is unspecified.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// With tags, closeEntry follows the tag check: the entry goes into place
// there. Without, the decode may still fail the closed entry, so it goes into
// place only at the next header or the end; a writer cleared before that
// removes the temporary and leaves the old file. An unnamed temporary gets a
// hidden name only on its way into place; a named one has it from the start.
TEST_F(FileDecodeWriterTest, AtomicRenamesOnlyWhatTheDecodeGotPast) {
    uint8_t tagged[30] = {};
    tagged[preamble_offset::kContentDigestId] = 3;
    // Files from the earlier rounds stay, so a.txt exists from the second round on; b.txt is set
    // back to "old" each time.
    for (const bool unnamed : {true, false}) {
        for (const bool withTags : {true, false}) {
            SCOPED_TRACE(std::string(unnamed ? "O_TMPFILE" : "named") +
                         (withTags ? ", tags" : ", no tags"));
            putFile(out + "/b.txt", "old");
            // Declared outside the writer's block because the callback refers to it and has to
            // find it alive for as long as the writer exists.
            std::vector<std::string> temporaries;
            {
                FileDecodeWriter writer(&sink, prefix.c_str());
                writer.atomic = true;
                writer.unnamedTemporaries = unnamed;
                writer.onTemporaryFile = [&](const char* path) {
                    if (path != nullptr) {
                        temporaries.emplace_back(path);
                    }
                };
                ASSERT_TRUE(writer.beginDocument(withTags ? tagged : kPreamble, 2));
                ASSERT_TRUE(extract(writer, "a.txt", "first"));
                // Opening b.txt counts as the next header: without tags this is what puts a.txt
                // into place, although nextHeaderChecked is not called.
                ASSERT_TRUE(extract(writer, "b.txt", "second"));
                if (unnamed) {
                    EXPECT_EQ(namesIn(out).size(), 2u) << "no temporary has a name";
                }
                EXPECT_EQ(contents(out + "/b.txt"), withTags ? "second" : "old");
            } // cleared without endDocument: the decode failed after b.txt
            // Without tags an unnamed b.txt is dropped before it ever gets a name, so only a.txt
            // reports one; the other three combinations report both.
            const size_t named = unnamed && !withTags ? 1 : 2;
            ASSERT_EQ(temporaries.size(), named);
            EXPECT_EQ(temporaries[0].substr(0, prefix.size() + 9), prefix + ".tesmera-");
            EXPECT_EQ(namesIn(out), (std::vector<std::string>{"a.txt", "b.txt"}));
            EXPECT_EQ(contents(out + "/a.txt"), "first");
            EXPECT_EQ(contents(out + "/b.txt"), withTags ? "second" : "old");
        }
    }
}

// Without tags the closed entry goes into place once the next header has
// passed its check, before that entry can fail its expiry or kind test.
TEST_F(FileDecodeWriterTest, AtomicEntryWithoutTagsGoesIntoPlaceAtTheNextHeader) {
    FileDecodeWriter writer(&sink, prefix.c_str());
    writer.atomic = true;
    ASSERT_TRUE(writer.beginDocument(kPreamble, 3));
    ASSERT_TRUE(extract(writer, "a.txt", "first"));
    EXPECT_FALSE(exists(out + "/a.txt"));
    ASSERT_TRUE(writer.nextHeaderChecked());
    EXPECT_EQ(contents(out + "/a.txt"), "first");
    ASSERT_TRUE(writer.nextHeaderChecked()) << "nothing pending: nothing to do";
}

// A temporary that cannot be renamed into place keeps the verified bytes, and
// the failure names it; the clear that follows leaves it alone.
TEST_F(FileDecodeWriterTest, FailedRenameKeepsAndNamesTheVerifiedTemporary) {
    uint8_t tagged[30] = {};
    tagged[preamble_offset::kContentDigestId] = 3;
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "O_TMPFILE" : "named");
        // Copied out because the failure belongs to the writer, which is gone when the kept file
        // is read.
        std::string kept;
        {
            FileDecodeWriter writer(&sink, prefix.c_str());
            writer.atomic = true;
            writer.unnamedTemporaries = unnamed;
            ASSERT_TRUE(writer.beginDocument(tagged, 1));
            ASSERT_TRUE(writer.openEntry("x", anyHeader()));
            ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t*>("verified"), 8));
            // A folder appears under the entry's name: rename cannot replace it.
            ASSERT_EQ(mkdir((out + "/x").c_str(), 0700), 0);
            putFile(out + "/x/inside", "");
            EXPECT_FALSE(writer.closeEntry());
            EXPECT_EQ(writer.failure().problem, ExtractionProblem::rename);
            // path is the place the entry was meant for; keptPath is where its bytes are now.
            EXPECT_EQ(writer.failure().path, out + "/x");
            kept = writer.failure().keptPath;
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept.substr(0, prefix.size() + 9), prefix + ".tesmera-");
        }
        EXPECT_EQ(contents(kept), "verified");
        // All three are removed so that the second round can create its own folder x; rmdir takes
        // only an empty one.
        ASSERT_EQ(unlink(kept.c_str()), 0);
        ASSERT_EQ(unlink((out + "/x/inside").c_str()), 0);
        ASSERT_EQ(rmdir((out + "/x").c_str()), 0);
    }
}

TEST_F(FileDecodeWriterTest, SelectionAndNoOverwrite) {
    putFile(out + "/keep.txt", "mine");
    FileDecodeWriter writer(&sink, prefix.c_str());
    writer.noOverwrite = true;
    writer.selectEntries({"keep.txt", "new.txt", "absent.txt"});
    ASSERT_TRUE(writer.beginDocument(kPreamble, 3));
    // An entry outside the selection reports success at each step, so the decode goes on, but it
    // creates no file.
    ASSERT_TRUE(extract(writer, "skipped.txt", "dropped"));
    ASSERT_TRUE(extract(writer, "new.txt", "fresh"));
    // Selected but already on disk: openEntry fails and extract stops there, so "theirs" is never
    // written.
    EXPECT_FALSE(extract(writer, "keep.txt", "theirs"));
    EXPECT_EQ(writer.failure().problem, ExtractionProblem::exists);
    EXPECT_EQ(writer.failure().path, out + "/keep.txt");
    EXPECT_EQ(contents(out + "/keep.txt"), "mine");
    EXPECT_EQ(namesIn(out), (std::vector<std::string>{"keep.txt", "new.txt"}));
    EXPECT_STREQ(writer.entryPath(0), (out + "/new.txt").c_str()) << "skipped entries get no slot";
    // keep.txt was refused, yet it counts as met; only a name that never came up in the document
    // is reported.
    EXPECT_EQ(writer.unmatchedSelection(), std::vector<std::string>{"absent.txt"});
}

} // namespace
} // namespace codec
