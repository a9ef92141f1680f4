// The reader binary hands the application a relative path that starts with
// "./", so an entry's name reaches it as a file, never as an address.
#include "document_builder.h"
#include "process_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace reader_test {
namespace {

TEST(LaunchPaths, AnEntryNamedLikeAnAddressReachesTheApplicationAsAFile) {
    TemporaryDirectory directory;
    writeFile(directory.file("viewer"),
              "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + directory.file("record") + "'\n",
              true);
    DocumentRecipe recipe;
    recipe.entries = {{"https:evil.example", "not an address\n"}};
    writeFile(directory.file("doc.emd"), buildDocument(recipe));
    RunOptions options;
    options.workingDirectory = directory.path();
    const Outcome outcome =
        runProgram({TESMERA_READER_BINARY, "-username=alice", "-password=secret", "-synchronous",
                    "-openwith=" + directory.file("viewer"), "doc.emd"},
                   options);
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(readFile(directory.file("https:evil.example")), "not an address\n");
    EXPECT_EQ(readFile(directory.file("record")), "1\n./https:evil.example\n");
}

} // namespace
} // namespace reader_test
