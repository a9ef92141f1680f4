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

// The existing file under the entry's name, if any. A name that cannot be
// looked at (a search permission missing) counts as taken, so that the
// create below reports it.
enum class Existing { none, document, replaceable, other };

Existing whatExistsAt(const char* path, const FileIdentity& document) {
    struct stat status;
    if (lstat(path, &status) != 0) {
        return errno == ENOENT ? Existing::none : Existing::other;
    }
    if (document.known && status.st_dev == document.device && status.st_ino == document.inode) {
        return Existing::document;
    }
    const bool replaceable = S_ISREG(status.st_mode) || S_ISLNK(status.st_mode);
    return replaceable ? Existing::replaceable : Existing::other;
}

int createExclusive(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
}

// Always a new file (0666 less the umask, like fopen "wb" gives a new one),
// never one written through: a regular file or a symbolic link already under
// the entry's name is unlinked first. Writing through an existing file would
// change its hard-linked twins elsewhere, keep another user's ownership and
// access, or keep an execute bit; following a link would put the entry's bytes
// outside the output directory. Where the name cannot be unlinked (another
// user's file in a sticky folder) the entry fails. The document being read is
// never replaced: that would destroy it while it is still decoded. A FIFO,
// device or directory under the name is refused. O_EXCL makes a file or link
// slipped in between the unlink and the create fail the create rather than
// be written through.
FILE* createRegularFile(const char* path, const FileIdentity& document) {
    int fd = createExclusive(path);
    if (fd < 0 && errno == EEXIST) {
        if (whatExistsAt(path, document) != Existing::replaceable || unlink(path) != 0) {
            return nullptr;
        }
        fd = createExclusive(path);
    }
    if (fd < 0) {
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

void FileDecodeWriter::protectFile(int fd) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        protected_ = FileIdentity{};
        return;
    }
    protected_ = FileIdentity{true, status.st_dev, status.st_ino};
}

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

    FILE* file = createRegularFile(path.c_str(), protected_);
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
