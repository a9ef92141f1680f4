#include "codec/file_decode_writer.h"

#include "codec/entry_name.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace codec {

namespace {

bool clearNonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags != -1 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != -1;
}

bool isSymbolicLink(const char* path) {
    struct stat status;
    return lstat(path, &status) == 0 && S_ISLNK(status.st_mode);
}

// Creates the file, or truncates it when a regular file of that name exists,
// like fopen "wb" (a new file gets 0666 less the umask). A symbolic link
// planted under the entry's name is never written through, which would put the
// entry's bytes outside the output directory: O_NOFOLLOW fails on it with
// ELOOP, the link itself is removed, and the file is created in its place --
// with O_EXCL, so a link slipped in meanwhile fails the open rather than being
// followed. O_NONBLOCK keeps a FIFO without reader from blocking the open;
// anything that is not a regular file is then refused before it is truncated.
FILE* createRegularFile(const char* path) {
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK;
    int fd = open(path, kFlags, 0666);
    if (fd < 0 && errno == ELOOP && isSymbolicLink(path)) {
        if (unlink(path) != 0) {
            return nullptr;
        }
        fd = open(path, kFlags | O_EXCL, 0666);
    }
    if (fd < 0) {
        return nullptr;
    }
    struct stat status;
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular || ftruncate(fd, 0) != 0 || !clearNonBlocking(fd)) {
        close(fd);
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

} // namespace

ExtractedFile::ExtractedFile(std::string path, FILE* file)
    : path_(std::move(path)), file_(file), buffer_(new (std::nothrow) char[kBufferSize]) {
    if (buffer_ && std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
        buffer_.reset();
    }
}

bool ExtractedFile::close() {
    if (file_ == nullptr) {
        return true;
    }
    // The buffered bytes reach the file only here: a full disk or a file size
    // limit may show first in this flush.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return flushed && closed;
}

FileDecodeWriter::FileDecodeWriter(FileWriter* sink, const char* pathPrefix)
    : SVDecodeWriter(sink), fileSink_(sink), pathPrefix_(pathPrefix == nullptr ? "" : pathPrefix) {}

FileDecodeWriter::~FileDecodeWriter() {
    clear();
}

bool FileDecodeWriter::beginDocument(const uint8_t* /*preamble*/, uint32_t /*maxEntryCount*/) {
    clear();
    return growSlots();
}

bool FileDecodeWriter::growSlots() {
    const uint32_t newCount = slotCount_ + kSlotStep;
    std::unique_ptr<std::unique_ptr<ExtractedFile>[]> grown(
        new (std::nothrow) std::unique_ptr<ExtractedFile>[newCount]);
    if (!grown) {
        return false;
    }
    for (uint32_t i = 0; i < slotCount_; ++i) {
        grown[i] = std::move(entries_[i]);
    }
    entries_ = std::move(grown);
    slotCount_ = newCount;
    return true;
}

bool FileDecodeWriter::openEntry(const char* name, const SVCodecBase::EncodedHeader& /*header*/) {
    if (!isPlainFileName(name)) {
        return false;
    }
    // The slots run out after every 64th entry (or at once when no document
    // was begun).
    if (count_ >= slotCount_ && !growSlots()) {
        return false;
    }
    const size_t prefixLength = std::strlen(pathPrefix_);
    const size_t nameLength = std::strlen(name);
    if (prefixLength + nameLength > kMaxPathLength) {
        return false;
    }
    std::string path(pathPrefix_, prefixLength);
    path.append(name, nameLength);

    FILE* file = createRegularFile(path.c_str());
    if (file == nullptr) {
        return false;
    }
    std::unique_ptr<ExtractedFile>& slot = entries_[count_];
    if (slot) {
        detachSinkFrom(*slot);
    }
    slot = std::make_unique<ExtractedFile>(std::move(path), file);
    if (fileSink_ != nullptr) {
        fileSink_->setFile(file);
    }
    return true;
}

bool FileDecodeWriter::closeEntry() {
    const uint32_t index = count_;
    ++count_;
    if (keepOpen || index >= slotCount_ || !entries_[index]) {
        return true;
    }
    ExtractedFile& entry = *entries_[index];
    detachSinkFrom(entry);
    return entry.close();
}

void FileDecodeWriter::detachSinkFrom(const ExtractedFile& entry) {
    // Nothing writes between closeEntry and the next openEntry; a stray write
    // then fails instead of reaching a closed stream.
    if (fileSink_ != nullptr && entry.isOpen() && fileSink_->file() == entry.file()) {
        fileSink_->setFile(nullptr);
    }
}

const char* FileDecodeWriter::entryPath(uint32_t index) const {
    if (index >= slotCount_ || !entries_[index]) {
        return nullptr;
    }
    return entries_[index]->path();
}

uint32_t FileDecodeWriter::entryCount() const {
    const bool oneOpen = count_ < slotCount_ && entries_[count_];
    return count_ + (oneOpen ? 1 : 0);
}

void FileDecodeWriter::closeAll() {
    for (uint32_t i = 0; i < slotCount_; ++i) {
        if (entries_[i]) {
            detachSinkFrom(*entries_[i]);
            entries_[i]->close();
        }
    }
}

void FileDecodeWriter::clear() {
    closeAll();
    entries_.reset();
    slotCount_ = 0;
    count_ = 0;
}

} // namespace codec
