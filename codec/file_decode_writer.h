// FileDecodeWriter: the decode writer that extracts every entry of a document
// into one file under the output directory, named by the entry's name, and
// remembers each path for the viewer launch. It never deletes a file.
#pragma once

#include "codec/file_writer.h"
#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace codec {

// What made the extraction writer refuse an entry, for the front end to name.
enum class ExtractionProblem {
    none,
    refusedName,    // empty, ".", ".." or holding a "/"
    pathTooLong,    // more than 1023 characters with the prefix
    exists,         // a file of that name exists and overwriting is off
    notRegularFile, // a FIFO, device or directory under the entry's name
    create,         // the file (or its temporary) could not be created; error says why
    write,          // a write failed; error says why
    close,          // fclose failed; error says why
    rename,         // the verified temporary could not be renamed into place
    ownDocument,    // the entry's name is the document being read
};

struct ExtractionFailure {
    ExtractionProblem problem = ExtractionProblem::none;
    int error = 0;    // errno, when the system refused
    std::string path; // the file concerned
};

// The device and inode of a file the writer must never replace.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// One opened entry: its full path and, until it is closed, its file with the
// buffer it writes through. With a temporary path the bytes go there first,
// and commit renames it into place.
class ExtractedFile {
public:
    // Each file writes through a buffer of this size, so a decoded run costs a
    // write to the file system only every 64 KiB.
    static constexpr size_t kBufferSize = 64 * 1024;

    // Gives the file its buffer; a file that cannot have it keeps the
    // stream's own.
    ExtractedFile(std::string path, FILE* file, std::string temporaryPath = {});
    // Closes the file; a temporary that was never committed is removed.
    ~ExtractedFile();
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    const char* path() const { return path_.c_str(); }
    FILE* file() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }
    // Whether the bytes still sit under a temporary name.
    bool isPending() const { return !temporaryPath_.empty(); }
    const char* temporaryPath() const { return temporaryPath_.c_str(); }
    // True when the final flush and fclose succeeded and no write to the file
    // failed before, or when the file was already closed.
    bool close();
    // Renames the temporary into place (without replacing an existing file
    // when noReplace); errno is set when false. True at once when not pending.
    bool commit(bool noReplace);
    // Removes a temporary not committed.
    void discard();

private:
    std::string path_;
    std::string temporaryPath_;
    FILE* file_;
    std::unique_ptr<char[]> buffer_;
};

class FileDecodeWriter final : public SVDecodeWriter {
public:
    static constexpr uint32_t kSlotStep = 64;
    static constexpr size_t kMaxPathLength = 1023;

    // Both borrowed. pathPrefix goes directly in front of every entry name: the
    // output directory followed by "/", or "" for the working directory.
    FileDecodeWriter(FileWriter* sink, const char* pathPrefix);
    ~FileDecodeWriter() override;
    FileDecodeWriter(const FileDecodeWriter&) = delete;
    FileDecodeWriter& operator=(const FileDecodeWriter&) = delete;

    // Clears, then makes room for 64 entries; false when that allocation fails.
    bool beginDocument(const uint8_t* preamble, uint32_t maxEntryCount) override;
    // Never replaces the file open on fd (the document being decoded): an
    // entry under its name fails to open. An fd that cannot be examined
    // protects nothing.
    void protectFile(int fd);

    // False for a name that is empty, ".", ".." or holds a "/", for a path over
    // 1023 characters, and when the file cannot be created. The entry always
    // gets a new file: a regular file or symbolic link under its name is
    // unlinked first (a link's target stays untouched), and the entry fails
    // where that is not allowed; the protected file, a FIFO, a device or a
    // directory under the name is refused.
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader& header) override;
    // Closes the entry's file unless keepOpen; false when its final flush or
    // fclose fails, or a write to it failed before. With atomic, the verified
    // entry is renamed into place here (or, in a document without integrity
    // tags, once the decode has gone past it).
    bool closeEntry() override;
    bool endDocument() override;
    // To the current entry's file; bytes of an entry not selected are
    // counted and dropped.
    bool write(const uint8_t* data, uint32_t length) override;

    // Only entries with one of these names get a file (all of them are still
    // decoded and verified); an empty list selects every entry.
    void selectEntries(std::vector<std::string> names);
    // The selected names no entry had.
    std::vector<std::string> unmatchedSelection() const;
    // Every selected entry's bytes go to stream, one after the other, and no
    // file is created (names are checked all the same). Borrowed.
    void writeToStream(FILE* stream) { stream_ = stream; }
    // Why the last refused openEntry, write, closeEntry or endDocument failed.
    const ExtractionFailure& failure() const { return failure_; }

    // The path of the index-th opened entry, valid until clear(); null when no
    // entry was opened at that index.
    const char* entryPath(uint32_t index) const;
    // Entries opened so far, including one still being written.
    uint32_t entryCount() const;
    // The number of entry slots allocated (a multiple of 64).
    uint32_t slotCapacity() const { return slotCount_; }
    // Closes every entry file still open.
    void closeAll();
    // closeAll, then forgets every entry and frees the slots. Files stay on disk.
    void clear();

    // When true, closeEntry leaves the entry's file open (closeAll and clear
    // still close it).
    bool keepOpen = false;
    // An existing file under an entry's name is refused, never replaced.
    bool noOverwrite = false;
    // Each entry is written under a temporary name in the output directory
    // and renamed into place only once verified; clear removes a temporary
    // left behind by a failed decode.
    bool atomic = false;
    // Told the path of each file once it is complete, with its size.
    std::function<void(const char* path, uint64_t bytes)> onFileWritten;
    // Told the temporary path being written, and null once none is pending,
    // so that a signal handler can remove it.
    std::function<void(const char* temporaryPath)> onTemporaryFile;
    // Called just before a temporary is created; onTemporaryFile follows with
    // its path, or with null when it could not be created. Between the two
    // the file may exist while its name is not yet known to the caller.
    std::function<void()> beforeTemporaryFile;

private:
    bool growSlots();
    void detachSinkFrom(const ExtractedFile& entry);
    bool isSelected(const char* name);
    FILE* openFile(const std::string& path, std::string& temporaryPath);
    bool commitPending();
    bool refuse(ExtractionProblem problem, int error, const std::string& path);

    FileWriter* fileSink_;
    std::unique_ptr<std::unique_ptr<ExtractedFile>[]> entries_;
    uint32_t slotCount_ = 0;
    const char* pathPrefix_;
    uint32_t count_ = 0;
    FILE* stream_ = nullptr;
    std::vector<std::string> selection_;
    std::vector<bool> matched_;
    bool skipping_ = false; // the open entry is not selected
    bool hasTags_ = true;   // the document carries integrity tags
    uint64_t entryBytes_ = 0;
    // The closed entry of a document without tags, renamed once the decode
    // has gone past it; -1 when none.
    int64_t pending_ = -1;
    ExtractionFailure failure_;
    FileIdentity protected_;
};

} // namespace codec
