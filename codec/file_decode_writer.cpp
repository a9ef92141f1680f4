#include "codec/file_decode_writer.h"

#include "codec/entry_name.h"
#include "codec/preamble.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdio.h>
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
// With replace false an existing name fails the create (EEXIST) instead.
FILE* createRegularFile(const char* path, const FileIdentity& document, bool replace) {
    int fd = createExclusive(path);
    if (fd < 0 && errno == EEXIST && replace) {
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

// The temporary of an atomic write: a hidden name beside the entry's file,
// created with O_EXCL (mkstemp), then given the mode a new file gets.
FILE* createTemporaryFile(std::string& path) {
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return nullptr;
    }
    const mode_t mask = umask(0);
    umask(mask);
    FILE* file = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        unlink(path.c_str());
        errno = error;
    }
    return file;
}

// rename that leaves an existing target alone: renameat2 where the kernel and
// file system have it, else a hard link (which fails on an existing name)
// and the removal of the temporary name.
bool renameWithoutReplacing(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != ENOSYS && errno != EINVAL) {
        return false;
    }
    if (link(from, to) != 0) {
        return false;
    }
    unlink(from);
    return true;
}

constexpr const char* kTemporarySuffix = ".tesmera-XXXXXX";

} // namespace

ExtractedFile::ExtractedFile(std::string path, FILE* file, std::string temporaryPath)
    : path_(std::move(path)), temporaryPath_(std::move(temporaryPath)), file_(file),
      buffer_(new (std::nothrow) char[kBufferSize]) {
    if (buffer_ && std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
        buffer_.reset();
    }
}

ExtractedFile::~ExtractedFile() {
    close();
    discard();
}

bool ExtractedFile::commit(bool noReplace) {
    if (!isPending()) {
        return true;
    }
    const bool renamed = noReplace ? renameWithoutReplacing(temporaryPath(), path())
                                   : rename(temporaryPath(), path()) == 0;
    if (renamed) {
        temporaryPath_.clear();
    }
    return renamed;
}

void ExtractedFile::discard() {
    if (isPending()) {
        const int error = errno;
        unlink(temporaryPath());
        temporaryPath_.clear();
        errno = error;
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

bool FileDecodeWriter::beginDocument(const uint8_t* preamble, uint32_t /*maxEntryCount*/) {
    clear();
    hasTags_ = preamble == nullptr || contentDigestId(preamble) != 0;
    matched_.assign(selection_.size(), false);
    return growSlots();
}

void FileDecodeWriter::selectEntries(std::vector<std::string> names) {
    selection_ = std::move(names);
    matched_.assign(selection_.size(), false);
}

std::vector<std::string> FileDecodeWriter::unmatchedSelection() const {
    std::vector<std::string> missing;
    for (size_t i = 0; i < selection_.size(); ++i) {
        if (i >= matched_.size() || !matched_[i]) {
            missing.push_back(selection_[i]);
        }
    }
    return missing;
}

bool FileDecodeWriter::isSelected(const char* name) {
    bool selected = selection_.empty();
    for (size_t i = 0; i < selection_.size(); ++i) {
        if (selection_[i] == name) {
            matched_[i] = true;
            selected = true;
        }
    }
    return selected;
}

bool FileDecodeWriter::refuse(ExtractionProblem problem, int error, const std::string& path) {
    failure_.problem = problem;
    failure_.error = error;
    failure_.path = path;
    return false;
}

bool FileDecodeWriter::write(const uint8_t* data, uint32_t length) {
    if (skipping_) {
        entryBytes_ += length;
        return true;
    }
    errno = 0;
    if (!SVDecodeWriter::write(data, length)) {
        const ExtractedFile* entry = count_ < slotCount_ ? entries_[count_].get() : nullptr;
        return refuse(ExtractionProblem::write, errno,
                      entry != nullptr ? entry->path() : std::string());
    }
    entryBytes_ += length;
    return true;
}

FILE* FileDecodeWriter::openFile(const std::string& path, std::string& temporaryPath) {
    // Looked at first, so that a refusal says why, and so that the rename of
    // an atomic write cannot replace the document either.
    const Existing existing = whatExistsAt(path.c_str(), protected_);
    if (existing == Existing::document) {
        refuse(ExtractionProblem::ownDocument, 0, path);
        return nullptr;
    }
    if (noOverwrite && existing != Existing::none) {
        refuse(ExtractionProblem::exists, EEXIST, path);
        return nullptr;
    }
    if (atomic && existing == Existing::other) {
        // rename would put the file in place of a FIFO or device.
        refuse(ExtractionProblem::notRegularFile, 0, path);
        return nullptr;
    }
    errno = 0;
    FILE* file = nullptr;
    if (atomic) {
        temporaryPath.assign(pathPrefix_).append(kTemporarySuffix);
        if (beforeTemporaryFile) {
            beforeTemporaryFile();
        }
        file = createTemporaryFile(temporaryPath);
        if (file == nullptr && onTemporaryFile) {
            const int error = errno;
            onTemporaryFile(nullptr);
            errno = error;
        }
    } else {
        file = createRegularFile(path.c_str(), protected_, !noOverwrite);
    }
    if (file == nullptr) {
        const int error = errno;
        // EEXIST: what is there could not be replaced (or, without
        // overwriting, appeared meanwhile).
        ExtractionProblem problem = ExtractionProblem::create;
        if (error == EEXIST) {
            problem = noOverwrite ? ExtractionProblem::exists : ExtractionProblem::notRegularFile;
        }
        refuse(problem, error, atomic ? temporaryPath : path);
        return nullptr;
    }
    if (!temporaryPath.empty() && onTemporaryFile) {
        onTemporaryFile(temporaryPath.c_str());
    }
    return file;
}

// A closed entry of a document without tags is known good once the decode
// goes on to the next entry or ends.
bool FileDecodeWriter::commitPending() {
    if (pending_ < 0) {
        return true;
    }
    ExtractedFile& entry = *entries_[static_cast<uint32_t>(pending_)];
    pending_ = -1;
    if (!entry.commit(noOverwrite)) {
        const int error = errno;
        entry.discard();
        return refuse(error == EEXIST ? ExtractionProblem::exists : ExtractionProblem::rename,
                      error, entry.path());
    }
    if (onTemporaryFile) {
        onTemporaryFile(nullptr);
    }
    if (onFileWritten) {
        onFileWritten(entry.path(), entryBytes_);
    }
    return true;
}

bool FileDecodeWriter::endDocument() {
    return commitPending();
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
    if (!commitPending()) {
        return false;
    }
    entryBytes_ = 0;
    skipping_ = false;
    if (!isPlainFileName(name)) {
        return refuse(ExtractionProblem::refusedName, 0, name == nullptr ? "" : name);
    }
    if (!isSelected(name)) {
        skipping_ = true;
        return true;
    }
    if (stream_ != nullptr) {
        if (fileSink_ != nullptr) {
            fileSink_->setFile(stream_);
        }
        return true;
    }
    // The slots run out after every 64th entry (or at once when no document
    // was begun).
    if (count_ >= slotCount_ && !growSlots()) {
        return false;
    }
    const size_t prefixLength = std::strlen(pathPrefix_);
    const size_t nameLength = std::strlen(name);
    std::string path(pathPrefix_, prefixLength);
    path.append(name, nameLength);
    const size_t temporaryLength = prefixLength + std::strlen(kTemporarySuffix);
    if (path.size() > kMaxPathLength || (atomic && temporaryLength > kMaxPathLength)) {
        return refuse(ExtractionProblem::pathTooLong, ENAMETOOLONG, path);
    }

    std::string temporaryPath;
    FILE* file = openFile(path, temporaryPath);
    if (file == nullptr) {
        return false;
    }
    std::unique_ptr<ExtractedFile>& slot = entries_[count_];
    if (slot) {
        detachSinkFrom(*slot);
    }
    slot = std::make_unique<ExtractedFile>(std::move(path), file, std::move(temporaryPath));
    if (fileSink_ != nullptr) {
        fileSink_->setFile(file);
    }
    return true;
}

bool FileDecodeWriter::closeEntry() {
    if (skipping_) {
        // No slot was taken: nothing to close, and the count of files stays.
        skipping_ = false;
        return true;
    }
    if (stream_ != nullptr) {
        if (fileSink_ != nullptr) {
            fileSink_->setFile(nullptr);
        }
        // Each entry's bytes are out of the buffer before the next begins.
        errno = 0;
        const bool flushed = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
        return flushed ? true : refuse(ExtractionProblem::write, errno, "standard output");
    }
    const uint32_t index = count_;
    ++count_;
    if (keepOpen || index >= slotCount_ || !entries_[index]) {
        return true;
    }
    ExtractedFile& entry = *entries_[index];
    detachSinkFrom(entry);
    errno = 0;
    if (!entry.close()) {
        return refuse(ExtractionProblem::close, errno, entry.path());
    }
    if (!entry.isPending()) {
        if (onFileWritten) {
            onFileWritten(entry.path(), entryBytes_);
        }
        return true;
    }
    // Verified only when the document has tags; otherwise the decode must
    // first go past this entry.
    pending_ = index;
    return hasTags_ ? commitPending() : true;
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
    pending_ = -1;
    skipping_ = false;
    if (onTemporaryFile) {
        onTemporaryFile(nullptr); // the entries' destructors remove any temporary
    }
    entries_.reset();
    slotCount_ = 0;
    count_ = 0;
}

} // namespace codec
