// The reader binary where a file already sits under an entry's name: the
// document being read, a hard-linked file, an executable, another user's file
// in a sticky folder. The entry always gets a new file or fails with -13.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reader_test {
namespace {

constexpr int kWriteRefusedStatus = 256 - 13;
constexpr const char* kWriteRefusedReport =
    "Decoding error code : -13\nCannot write files to disk\n";

class ExistingFiles : public ::testing::Test {
protected:
    std::string document(const std::string& path, const std::string& entryName,
                         const std::string& content) {
        DocumentRecipe recipe;
        recipe.entries = {{entryName, content}};
        const std::string bytes = buildDocument(recipe);
        writeFile(path, bytes);
        return bytes;
    }

    Outcome run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(),
                         {TESMERA_READER_BINARY, "-username=alice", "-password=secret"});
        RunOptions options;
        options.workingDirectory = directory_.path();
        return runProgram(arguments, options);
    }

    struct stat statOf(const std::string& path) {
        struct stat status = {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        return status;
    }

    TemporaryDirectory directory_;
};

// The document's own bytes must survive an entry that carries its name: in the
// working directory, and as a hard link to it in the output folder.
TEST_F(ExistingFiles, TheDocumentBeingReadIsNeverReplaced) {
    const std::string own = directory_.file("report.pdf");
    const std::string ownBytes = document(own, "report.pdf", "plaintext of the report\n");
    Outcome outcome = run({"report.pdf"});
    EXPECT_EQ(outcome.exitStatus, kWriteRefusedStatus);
    EXPECT_EQ(outcome.out, kWriteRefusedReport);
    EXPECT_EQ(readFile(own), ownBytes);

    ASSERT_EQ(::mkdir(directory_.file("out").c_str(), 0700), 0);
    const std::string linked = directory_.file("out/copy.pdf");
    const std::string linkedBytes = document(directory_.file("doc.emd"), "copy.pdf", "text\n");
    ASSERT_EQ(::link(directory_.file("doc.emd").c_str(), linked.c_str()), 0);
    outcome = run({"-outdir=out", "doc.emd"});
    EXPECT_EQ(outcome.exitStatus, kWriteRefusedStatus);
    EXPECT_EQ(outcome.out, kWriteRefusedReport);
    EXPECT_EQ(readFile(directory_.file("doc.emd")), linkedBytes);
    EXPECT_EQ(readFile(linked), linkedBytes);
}

TEST_F(ExistingFiles, AHardLinkedTwinKeepsItsBytes) {
    ASSERT_EQ(::mkdir(directory_.file("work").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(directory_.file("backup").c_str(), 0700), 0);
    writeFile(directory_.file("work/a.txt"), "the old version\n");
    ASSERT_EQ(
        ::link(directory_.file("work/a.txt").c_str(), directory_.file("backup/a.txt").c_str()), 0);
    document(directory_.file("doc.emd"), "a.txt", "the new version\n");
    const Outcome outcome = run({"-outdir=work", "doc.emd"});
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(directory_.file("work/a.txt")), "the new version\n");
    EXPECT_EQ(readFile(directory_.file("backup/a.txt")), "the old version\n");
    EXPECT_EQ(statOf(directory_.file("work/a.txt")).st_nlink, 1u);
}

TEST_F(ExistingFiles, AnExecutableUnderTheNameLosesItsExecuteBit) {
    writeFile(directory_.file("view.sh"), "#!/bin/sh\nexit 0\n", true);
    document(directory_.file("doc.emd"), "view.sh", "#!/bin/sh\necho document bytes ran\n");
    const mode_t mask = ::umask(022);
    const Outcome outcome = run({"doc.emd"});
    ::umask(mask);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(directory_.file("view.sh")), "#!/bin/sh\necho document bytes ran\n");
    EXPECT_EQ(statOf(directory_.file("view.sh")).st_mode & 07777, 0644u);
}

// Another user's world-writable file in a sticky folder can be neither
// unlinked nor written through by the reader: the entry fails and the file
// keeps its bytes. Needs two users besides the test's own, so runs as root.
TEST_F(ExistingFiles, AnotherUsersFileInAStickyFolderIsNotWrittenThrough) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as two other users";
    }
    constexpr uid_t kOwner = 65533;
    constexpr uid_t kReaderUser = 65534;
    ASSERT_EQ(::chmod(directory_.path().c_str(), 0755), 0);
    const std::string shared = directory_.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string planted = shared + "/a.txt";
    writeFile(planted, "planted\n");
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    ASSERT_EQ(::chown(planted.c_str(), kOwner, kOwner), 0);
    document(directory_.file("doc.emd"), "a.txt", "secret content\n");
    ASSERT_EQ(::chmod(directory_.file("doc.emd").c_str(), 0644), 0);

    // A copy of the binary beside the document: the build folder may sit
    // below one (a private temporary folder, say) that the other user cannot
    // enter.
    const std::string binary = directory_.file("tesmera-readerc");
    std::filesystem::copy_file(TESMERA_READER_BINARY, binary);
    ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
    const std::string path = directory_.file("doc.emd");
    const std::string outDir = "-outdir=" + shared;
    const Outcome outcome = runInChild([&] {
        if (::setgid(kReaderUser) != 0 || ::setuid(kReaderUser) != 0) {
            return 126;
        }
        return execProgram({binary, "-username=alice", "-password=secret", outDir, path});
    });
    EXPECT_EQ(outcome.exitStatus, kWriteRefusedStatus) << outcome.err;
    EXPECT_EQ(outcome.out, kWriteRefusedReport);
    EXPECT_EQ(readFile(planted), "planted\n");
}

} // namespace
} // namespace reader_test
