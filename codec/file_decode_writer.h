// FileDecodeWriter: the decode writer that extracts every entry of a document
// into one file under the output directory, named by the entry's name, and
// remembers the first path for the viewer launch. It never deletes a file.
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
    // With a failed rename: the temporary that keeps the verified bytes, or
    // empty when none does.
    std::string keptPath;
    bool stream = false; // the stream of writeToStream refused the bytes
};

// The device and inode of a file the writer must never replace.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// One opened entry: its full path and, until it is closed, its file with the
// buffer it writes through. An atomic write goes to a temporary first: a file
// without a name (O_TMPFILE), or where the file system has none of those, a
// hidden name beside the entry's; commit puts it into place.
class ExtractedFile {
public:
    // Each file writes through a buffer of this size, so a decoded run costs a
    // write to the file system only every 64 KiB. The buffer is given back
    // when the file is closed.
    static constexpr size_t kBufferSize = 64 * 1024;

    enum class Storage {
        direct,           // written under its own name
        unnamedTemporary, // an O_TMPFILE file, linked into place by commit
        temporaryName,    // under temporaryPath, renamed into place by commit
    };

    // Gives the file its buffer unless unbuffered; a file that cannot have
    // it keeps the stream's own. temporaryPath: the hidden name of a
    // temporaryName file, or the folder prefix of an unnamed one (the link's
    // temporary name is made from it).
    ExtractedFile(std::string path, FILE* file, Storage storage = Storage::direct,
                  std::string temporaryPath = {}, bool unbuffered = false);
    // Closes the file; a temporary that was never committed is removed.
    ~ExtractedFile();
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    const char* path() const { return path_.c_str(); }
    FILE* file() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }
    // Whether the bytes still wait in a temporary.
    bool isPending() const { return pending_; }
    // The temporary's name; empty for an unnamed one.
    const char* temporaryPath() const { return temporaryPath_.c_str(); }
    // True when the final flush and fclose succeeded and no write to the file
    // failed before, or when the file was already closed.
    bool close();
    // Puts the closed temporary into place (without replacing an existing
    // file when noReplace); errno is set when false. True at once when not
    // pending. An unnamed file that has to replace one is first linked under
    // a hidden name (announced through the two callbacks, as a created
    // temporary is) and renamed from there.
    bool commit(bool noReplace, const std::function<void()>& beforeName,
                const std::function<void(const char*)>& onName);
    // After a failed commit: the hidden name that still holds the verified
    // bytes, given up by this record (never removed), or empty when none does.
    std::string keepTemporary();
    // Removes a temporary not committed.
    void discard();

private:
    bool linkUnnamed(const char* to);

    std::string path_;
    std::string temporaryPath_;
    FILE* file_;
    std::unique_ptr<char[]> buffer_;
    Storage storage_;
    bool pending_;
    int linkDescriptor_ = -1; // an unnamed temporary's, kept from close to commit
};

// Only what the decode is at is held: the entry being written, in a document
// without tags the closed entry still waiting to go into place, and the first
// entry's path (for the viewer). Memory does not grow with the entry count.
class FileDecodeWriter final : public SVDecodeWriter {
public:
    static constexpr size_t kMaxPathLength = 1023;

    // Both borrowed. pathPrefix goes directly in front of every entry name: the
    // output directory followed by "/", or "" for the working directory.
    FileDecodeWriter(FileWriter* sink, const char* pathPrefix);
    ~FileDecodeWriter() override;
    FileDecodeWriter(const FileDecodeWriter&) = delete;
    FileDecodeWriter& operator=(const FileDecodeWriter&) = delete;

    // Clears the previous document; true.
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
    // In a document without tags, the closed entry before this header is
    // known good: with atomic it goes into place here.
    bool nextHeaderChecked() override;
    // Closes the entry's file unless keepOpen; false when its final flush or
    // fclose fails, or a write to it failed before. With atomic, the verified
    // entry is put into place here (or, in a document without integrity
    // tags, once the next header or the end marker has been read).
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

    // The path of the first opened entry (index 0) or of the one being
    // written (index entryCount() - 1), valid until clear(); null for any
    // other index: the paths of the other entries are not kept.
    const char* entryPath(uint32_t index) const;
    // Entries opened so far, including one still being written.
    uint32_t entryCount() const;
    // Closes every entry file still open.
    void closeAll();
    // closeAll, then forgets every entry. Files stay on disk; a temporary not
    // put into place is removed.
    void clear();

    // When true, closeEntry leaves the entry's file open (closeAll and clear
    // still close it). Such files keep their stream, without the writer's
    // buffer; the front end never sets it.
    bool keepOpen = false;
    // An existing file under an entry's name is refused, never replaced.
    bool noOverwrite = false;
    // An entry whose path exists (whatever is there) gets no file: it is
    // decoded, verified and dropped, and onFileSkipped is told its path.
    bool skipExisting = false;
    std::function<void(const char* path)> onFileSkipped;
    // Each entry is written to a temporary in the output directory and put
    // into place only once verified; clear removes a temporary left behind
    // by a failed decode.
    bool atomic = false;
    // Atomic writes use O_TMPFILE where the file system has it; false always
    // takes the named temporary.
    bool unnamedTemporaries = true;
    // Told the path of each file once it is complete, with its size.
    std::function<void(const char* path, uint64_t bytes)> onFileWritten;
    // Told the temporary path being written, and null once none is pending,
    // so that a signal handler can remove it.
    std::function<void(const char* temporaryPath)> onTemporaryFile;
    // Called just before a temporary name is created; onTemporaryFile follows
    // with its path, or with null when it could not be created. Between the
    // two the file may exist while its name is not yet known to the caller.
    std::function<void()> beforeTemporaryFile;

private:
    bool isSelected(const char* name);
    FILE* openFile(const std::string& path, ExtractedFile::Storage& storage,
                   std::string& temporaryPath);
    FILE* openTemporary(ExtractedFile::Storage& storage, std::string& temporaryPath);
    bool commitPending();
    void finishEntry(std::unique_ptr<ExtractedFile> entry);
    void detachSink();
    void temporaryGone();
    bool refuse(ExtractionProblem problem, int error, const std::string& path);
    bool refuseStream(int error);

    FileWriter* fileSink_;
    const char* pathPrefix_;
    uint32_t count_ = 0;
    std::string firstPath_;
    bool firstOpened_ = false;
    std::unique_ptr<ExtractedFile> open_;    // the entry being written
    std::unique_ptr<ExtractedFile> pending_; // closed, waiting to go into place
    uint64_t pendingBytes_ = 0;
    std::vector<std::unique_ptr<ExtractedFile>> keptOpen_; // keepOpen's files
    FILE* stream_ = nullptr;
    std::vector<std::string> selection_;
    std::vector<bool> matched_;
    bool skipping_ = false; // the open entry is not selected
    bool hasTags_ = true;   // the document carries integrity tags
    uint64_t entryBytes_ = 0;
    ExtractionFailure failure_;
    FileIdentity protected_;
};

} // namespace codec
