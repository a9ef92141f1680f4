// FileDecodeWriter: the decode writer that extracts every entry of a document
// into one file under the output directory, named by the entry's name, and
// remembers each path for the viewer launch. It never deletes a file.
#pragma once

#include "codec/file_writer.h"
#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>

namespace codec {

// The device and inode of a file the writer must never replace.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// One opened entry: its full path and, until it is closed, its file with the
// buffer it writes through.
class ExtractedFile {
public:
    // Each file writes through a buffer of this size, so a decoded run costs a
    // write to the file system only every 64 KiB.
    static constexpr size_t kBufferSize = 64 * 1024;

    // Gives the file its buffer; a file that cannot have it keeps the
    // stream's own.
    ExtractedFile(std::string path, FILE* file);
    ~ExtractedFile() { close(); }
    ExtractedFile(const ExtractedFile&) = delete;
    ExtractedFile& operator=(const ExtractedFile&) = delete;

    const char* path() const { return path_.c_str(); }
    FILE* file() const { return file_; }
    bool isOpen() const { return file_ != nullptr; }
    // True when the final flush and fclose succeeded and no write to the file
    // failed before, or when the file was already closed.
    bool close();

private:
    std::string path_;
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
    // fclose fails, or a write to it failed before.
    bool closeEntry() override;
    bool endDocument() override { return true; }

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

private:
    bool growSlots();
    void detachSinkFrom(const ExtractedFile& entry);

    FileWriter* fileSink_;
    std::unique_ptr<std::unique_ptr<ExtractedFile>[]> entries_;
    uint32_t slotCount_ = 0;
    const char* pathPrefix_;
    uint32_t count_ = 0;
    FileIdentity protected_;
};

} // namespace codec
