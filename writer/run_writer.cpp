/*
 * Carries one writer command from its arguments to an exit status. The output path and the inputs
 * are checked first, then the credentials are obtained and standard input is spooled; only then is
 * the output created, written and committed. The check steps print their own message and return a
 * status, while steps that return false leave their text in message for runWriter to print through
 * failWith.
 */
#include "writer/run_writer.h"

#include "cli/progress_line.h"
#include "codec/format_ids.h"
#include "codec/preamble.h"

#include "writer/document_plan.h"
#include "writer/document_writer.h"
#include "writer/input_file.h"
#include "writer/input_list.h"
#include "writer/output_file.h"
#include "writer/system_random.h"
#include "writer/writer_options.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace writer {
namespace {

// Hands status back unchanged, so a caller can print and leave in one statement.
int failWith(int status, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return status;
}

bool leadsToDirectory(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// What sits at the output path itself, a symbolic link not followed: the
// move into place replaces the link, never the file it names, and a dangling
// link blocks the no-replace move as any file does. -force replaces regular
// files and links only; a device or a FIFO is no document.
int checkExistingOutput(const DocumentPlan& plan) {
    struct stat status;
    // A failing lstat counts as nothing being there. If the cause is a missing directory,
    // checkOutput reports that next.
    if (::lstat(plan.out.c_str(), &status) != 0) {
        return kExitOk;
    }
    // Tested ahead of the file type because stat follows links: a link to a directory is refused
    // here, though the lstat result would let it pass as a link.
    if (leadsToDirectory(plan.out)) {
        return failWith(kExitOutput, "[" + plan.out + "] is a directory");
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return failWith(kExitOutput, "[" + plan.out + "] is not a regular file");
    }
    if (!plan.force) {
        return failWith(kExitOutput, "[" + plan.out + "] exists: give -force to replace it");
    }
    return kExitOk;
}

int checkOutput(const DocumentPlan& plan) {
    // This look ahead only saves work. A file that appears at the path afterwards is still caught
    // by commit, which does not replace it without -force.
    if (const int status = checkExistingOutput(plan); status != kExitOk) {
        return status;
    }
    struct stat status;
    const std::string directory = directoryOf(plan.out);
    // For "a/doc" this tests "a", for a bare "doc" it tests ".". The temporary file is created in
    // that same directory.
    if (::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return failWith(kExitOutput,
                        "The directory [" + directory + "] of [" + plan.out + "] does not exist");
    }
    return kExitOk;
}

int checkInputs(const DocumentPlan& plan) {
    for (const PlannedEntry& entry : plan.entries) {
        if (entry.standardInput) {
            continue; // read once the credentials are known
        }
        struct stat status;
        if (::stat(entry.path.c_str(), &status) != 0) {
            return failWith(kExitInput,
                            "Could not open file [" + entry.path + "]: " + std::strerror(errno));
        }
        if (S_ISDIR(status.st_mode)) {
            return failWith(kExitInput,
                            "[" + entry.path + "] is a folder: give -r to add the files under it");
        }
        if (!S_ISREG(status.st_mode)) {
            return failWith(kExitInput, "[" + entry.path + "] is not a regular file");
        }
        // A deflated entry's stored size is known only once it is deflated;
        // a stored one's is the file's.
        const uint64_t size = static_cast<uint64_t>(status.st_size);
        if (!plan.deflate && size > kMaxContentLength) {
            return failWith(kExitInput, tooLargeMessage(entry.path, size));
        }
        // Opening the file shows now, before credentials are obtained, whether it can be read. It
        // is closed again at the end of each turn, so a long list of inputs does not use up
        // descriptors.
        const InputFile file(entry.path);
        // Asked before file(), which is null in this case too; the file may have changed its type
        // since the stat above.
        if (file.notRegular()) {
            return failWith(kExitInput, "[" + entry.path + "] is not a regular file");
        }
        if (file.file() == nullptr) {
            return failWith(kExitInput,
                            "Could not open file [" + entry.path + "]: " + std::strerror(errno));
        }
    }
    return kExitOk;
}

int statusFor(WriteResult result) {
    switch (result) {
    case WriteResult::ok:
        return kExitOk;
    case WriteResult::inputError:
        return kExitInput;
    case WriteResult::outputError:
        return kExitOutput;
    case WriteResult::encoderError:
        return kExitEncoder;
    }
    // Reached only by a value that is none of the enumerators; it is treated as an encoder
    // failure.
    return kExitEncoder;
}

void warnIfExpired(const DocumentPlan& plan) {
    // Only a warning: the document is still written. An expiry equal to the current time does not
    // count as passed.
    if (!codec::neverExpires(plan.expiry) && plan.expiry < std::time(nullptr)) {
        std::fprintf(stderr, "Warning: the expiry time has passed; the reader will refuse the "
                             "entries\n");
    }
}

// What the progress line counts to: every input's size as checked.
uint64_t totalInputBytes(const DocumentPlan& plan) {
    uint64_t total = 0;
    for (const PlannedEntry& entry : plan.entries) {
        struct stat status;
        // Spooled input is measured through its descriptor, so this has to run after
        // spoolStandardInput. An input that cannot be measured adds nothing, which leaves the
        // total short but does not stop the run.
        if (entry.spooled >= 0 && ::fstat(entry.spooled, &status) == 0) {
            total += static_cast<uint64_t>(status.st_size);
        } else if (!entry.standardInput && ::stat(entry.path.c_str(), &status) == 0) {
            total += static_cast<uint64_t>(status.st_size);
        }
    }
    return total;
}

// A document whose reader asks for a password that is empty keeps its
// entries from nobody who has the user name (or, without one, from anybody).
void warnIfNoPassword(const DocumentPlan& plan, const WriterCredentials& credentials) {
    const bool noCredentials = (plan.settings.documentFlags & codec::kFlagNoCredentials) != 0;
    const char* password = credentials.password();
    // A null password and an empty one are treated alike.
    if (noCredentials || (password != nullptr && password[0] != '\0')) {
        return;
    }
    std::fprintf(stderr, "Warning: the password is empty; the document is keyed without one\n");
}

// With -r, each folder among the inputs becomes the regular files under it;
// paths holds their names, which options.files then points into.
bool expandInputFolders(WriterOptions& options, std::vector<std::string>& paths,
                        std::string& message) {
    if (!options.recursive) {
        return true;
    }
    std::vector<std::string> skipped;
    if (!expandFolders(options.files, paths, skipped, message)) {
        return false;
    }
    for (const std::string& path : skipped) {
        std::fprintf(stderr, "Warning: [%s] is not a regular file: left out\n", path.c_str());
    }
    // Cleared only after expandFolders has read the old pointers; the inputs that were no folders
    // are in paths as copies.
    options.files.clear();
    // Pointers are taken once paths is complete. Growing it afterwards could move the strings and
    // leave options.files dangling, so paths must stay unchanged while the options are in use.
    for (const std::string& path : paths) {
        options.files.push_back(path.c_str());
    }
    return true;
}

// Standard input's bytes, kept in spool while the document is written.
int spoolStandardInput(DocumentPlan& plan, StandardInputSpool& spool, int input) {
    for (PlannedEntry& entry : plan.entries) {
        if (!entry.standardInput) {
            continue;
        }
        std::string message;
        if (!spool.fill(input, directoryOf(plan.out), message)) {
            return failWith(kExitInput, message);
        }
        // checkInputs passes over standard input because its size is unknown until it has been
        // read, so the limit for stored entries is applied here.
        if (!plan.deflate && spool.size() > kMaxContentLength) {
            return failWith(kExitInput, tooLargeMessage(entry.path, spool.size()));
        }
        // This is the spool's own descriptor and not a copy, so spool has to outlive the writing
        // of the document.
        entry.spooled = spool.descriptor();
    }
    return kExitOk;
}

} // namespace

int runWriter(int argc, const char* const* argv, const CredentialSources& sources) {
    WriterOptions options;
    std::string message;
    // Help that was asked for goes to stdout and succeeds; the same text for the usage outcome
    // goes to stderr with kExitUsage.
    switch (parseWriterCommandLine(argc, argv, options, message)) {
    case ParseOutcome::help:
        std::fputs(writerUsageText(), stdout);
        return kExitOk;
    case ParseOutcome::version:
        std::fputs(writerVersionText(), stdout);
        return kExitOk;
    case ParseOutcome::usage:
        std::fputs(writerUsageText(), stderr);
        return kExitUsage;
    case ParseOutcome::error:
        return failWith(kExitUsage, message + ". Run 'tesmera-writerc -help' for help.");
    case ParseOutcome::run:
        break;
    }
    // Declared at this level because options.files points into its strings when planDocument reads
    // them.
    std::vector<std::string> expanded;
    if (!expandInputFolders(options, expanded, message)) {
        return failWith(kExitInput, message);
    }
    DocumentPlan plan;
    if (!planDocument(options, plan, message)) {
        return failWith(kExitUsage, message);
    }
    if (const int status = checkOutput(plan); status != kExitOk) {
        return status;
    }
    if (const int status = checkInputs(plan); status != kExitOk) {
        return status;
    }
    warnIfExpired(plan);
    WriterCredentials credentials;
    if (!obtainWriterCredentials(plan, credentials, message, sources)) {
        return failWith(kExitCredentials, message);
    }
    warnIfNoPassword(plan, credentials);
    StandardInputSpool spool;
    if (const int status = spoolStandardInput(plan, spool, sources.input); status != kExitOk) {
        return status;
    }
    // Installed before the output exists: if create falls back to a named temporary file, a signal
    // arriving before the handlers were in place would leave that file behind.
    installCleanupHandlers();
    OutputFile output(OutputFile::Temporary::unnamedWhereSupported);
    if (!output.create(plan.out, message)) {
        return failWith(kExitOutput, message);
    }
    WriteSummary summary;
    const uint64_t inputBytes = totalInputBytes(plan);
    std::unique_ptr<cli::ProgressLine> progress;
    if (cli::ProgressLine::wanted(stderr, inputBytes)) {
        progress = std::make_unique<cli::ProgressLine>(stderr, inputBytes);
    }
    const WriteResult result = writeDocument(plan, credentials, output, directoryOf(plan.out),
                                             &fillRandom, summary, message, progress.get());
    progress.reset(); // erased before anything else is said
    if (result != WriteResult::ok) {
        // writeError() is 0 when no write to the output failed, and then no system text is added
        // to the message.
        if (result == WriteResult::outputError && output.writeError() != 0) {
            message += std::string(": ") + std::strerror(output.writeError());
        }
        output.discard();
        return failWith(statusFor(result), message);
    }
    const uint64_t size = output.bytesWritten();
    // Passing plan.force on lets the move itself decide about an existing target, whatever
    // checkExistingOutput saw earlier.
    if (!output.commit(plan.force, message)) {
        return failWith(kExitOutput, message);
    }
    // Printed only after commit, so the line appears only when the document is in place. The casts
    // are needed because %llu expects unsigned long long, which uint64_t need not be.
    std::printf("Wrote %s: %u %s (%u deflated), %llu bytes from %llu\n", plan.out.c_str(),
                summary.entries, summary.entries == 1 ? "entry" : "entries",
                summary.deflatedEntries, static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(summary.inputBytes));
    return kExitOk;
}

} // namespace writer
