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

bool pathExists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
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

mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary of an atomic write where the file system has no O_TMPFILE:
// a hidden name beside the entry's file, created with O_EXCL (mkstemp), then
// given the mode a new file gets.
FILE* createTemporaryFile(std::string& path) {
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fchmod(fd, newFileMode()) == 0 ? fdopen(fd, "wb") : nullptr;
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

// The folder a path prefix ("dir/" or "") names.
std::string folderOf(const std::string& prefix) {
    return prefix.empty() ? std::string(".") : prefix;
}

// A file in folder that has no name, so that nothing is left behind however
// the process ends (SIGKILL included); it gets a name only by linkat, once
// its bytes are verified. Null with errno set where the kernel or the file
// system has no O_TMPFILE, or where /proc, through which it is linked, is
// missing.
FILE* createUnnamedFile(const std::string& folder) {
    if (access("/proc/self/fd", X_OK) != 0) {
        errno = EOPNOTSUPP;
        return nullptr;
    }
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0) {
        return nullptr;
    }
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

bool lacksUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOENT;
}

// A hidden name for the link of an unnamed file, different at each call.
std::string hiddenName(const std::string& prefix) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint8_t random[6] = {};
    if (getentropy(random, sizeof random) != 0) {
        const uint64_t fallback = static_cast<uint64_t>(getpid()) * 0x9E3779B97F4A7C15u ^
                                  reinterpret_cast<uintptr_t>(&random);
        for (size_t i = 0; i < sizeof random; ++i) {
            random[i] = static_cast<uint8_t>(fallback >> (8 * i));
        }
    }
    std::string name = prefix + ".tesmera-";
    for (const uint8_t byte : random) {
        name += kLetters[byte % (sizeof kLetters - 1)];
    }
    return name;
}

constexpr const char* kTemporarySuffix = ".tesmera-XXXXXX";

} // namespace

ExtractedFile::ExtractedFile(std::string path, FILE* file, Storage storage,
                             std::string temporaryPath, bool unbuffered)
    : path_(std::move(path)), temporaryPath_(std::move(temporaryPath)), file_(file),
      storage_(storage), pending_(storage != Storage::direct) {
    if (storage_ == Storage::unnamedTemporary) {
        temporaryPath_.clear();
    }
    if (unbuffered) {
        return;
    }
    buffer_.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer_ && std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize) != 0) {
        buffer_.reset();
    }
}

ExtractedFile::~ExtractedFile() {
    close();
    discard();
}

bool ExtractedFile::linkUnnamed(const char* to) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(linkDescriptor_);
    return linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0;
}

bool ExtractedFile::commit(bool noReplace, const std::function<void()>& beforeName,
                           const std::function<void(const char*)>& onName) {
    if (!pending_) {
        return true;
    }
    if (storage_ == Storage::temporaryName) {
        const bool renamed = noReplace ? renameWithoutReplacing(temporaryPath(), path())
                                       : rename(temporaryPath(), path()) == 0;
        if (renamed) {
            temporaryPath_.clear();
            pending_ = false;
        }
        return renamed;
    }
    if (linkDescriptor_ < 0) {
        errno = EBADF; // never closed
        return false;
    }
    if (noReplace) {
        if (!linkUnnamed(path())) {
            return false;
        }
        discard();
        return true;
    }
    // linkat never replaces a file: the link goes under a hidden name, and
    // rename puts that into place in one step.
    const size_t slash = path_.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string hidden = hiddenName(prefix);
        if (beforeName) {
            beforeName();
        }
        const bool linked = linkUnnamed(hidden.c_str());
        const int error = errno;
        if (onName) {
            onName(linked ? hidden.c_str() : nullptr);
        }
        if (!linked && error == EEXIST) {
            continue;
        }
        if (!linked) {
            errno = error;
            return false;
        }
        discard(); // the bytes now have a name: the descriptor is not needed
        temporaryPath_ = std::move(hidden);
        storage_ = Storage::temporaryName;
        pending_ = true;
        return commit(false, beforeName, onName);
    }
    errno = EEXIST;
    return false;
}

std::string ExtractedFile::keepTemporary() {
    std::string kept;
    if (pending_ && storage_ == Storage::temporaryName) {
        kept.swap(temporaryPath_);
    }
    discard();
    return kept;
}

void ExtractedFile::discard() {
    if (!pending_) {
        return;
    }
    const int error = errno;
    if (storage_ == Storage::temporaryName && !temporaryPath_.empty()) {
        unlink(temporaryPath());
    }
    if (linkDescriptor_ >= 0) {
        ::close(linkDescriptor_); // an unnamed file goes with its last descriptor
        linkDescriptor_ = -1;
    }
    temporaryPath_.clear();
    pending_ = false;
    errno = error;
}

bool ExtractedFile::close() {
    if (file_ == nullptr) {
        return true;
    }
    // The buffered bytes reach the file only here: a full disk or a file size
    // limit may show first in this flush.
    const bool flushed = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    int error = errno;
    // An unnamed file lives only as long as a descriptor of it: one is kept
    // for the link.
    bool kept = true;
    if (storage_ == Storage::unnamedTemporary && pending_) {
        linkDescriptor_ = fcntl(fileno(file_), F_DUPFD_CLOEXEC, 0);
        kept = linkDescriptor_ >= 0;
        if (!kept) {
            error = errno;
        }
    }
    const bool closed = std::fclose(file_) == 0;
    if (closed) {
        errno = error;
    }
    file_ = nullptr;
    buffer_.reset();
    return flushed && kept && closed;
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
    return true;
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
    failure_.keptPath.clear();
    failure_.stream = false;
    return false;
}

bool FileDecodeWriter::refuseStream(int error) {
    refuse(ExtractionProblem::write, error, "standard output");
    failure_.stream = true;
    return false;
}

bool FileDecodeWriter::write(const uint8_t* data, uint32_t length) {
    if (skipping_) {
        entryBytes_ += length;
        return true;
    }
    errno = 0;
    if (!SVDecodeWriter::write(data, length)) {
        if (stream_ != nullptr) {
            return refuseStream(errno);
        }
        return refuse(ExtractionProblem::write, errno, open_ ? open_->path() : "the entry's file");
    }
    entryBytes_ += length;
    return true;
}

FILE* FileDecodeWriter::openTemporary(ExtractedFile::Storage& storage, std::string& temporaryPath) {
    if (unnamedTemporaries) {
        FILE* file = createUnnamedFile(folderOf(pathPrefix_));
        if (file != nullptr) {
            storage = ExtractedFile::Storage::unnamedTemporary;
            return file;
        }
        if (!lacksUnnamedFiles(errno)) {
            temporaryPath = folderOf(pathPrefix_);
            return nullptr;
        }
    }
    storage = ExtractedFile::Storage::temporaryName;
    temporaryPath.assign(pathPrefix_).append(kTemporarySuffix);
    if (beforeTemporaryFile) {
        beforeTemporaryFile();
    }
    FILE* file = createTemporaryFile(temporaryPath);
    if (onTemporaryFile) {
        const int error = errno;
        onTemporaryFile(file != nullptr ? temporaryPath.c_str() : nullptr);
        errno = error;
    }
    return file;
}

FILE* FileDecodeWriter::openFile(const std::string& path, ExtractedFile::Storage& storage,
                                 std::string& temporaryPath) {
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
    storage = ExtractedFile::Storage::direct;
    FILE* file = atomic ? openTemporary(storage, temporaryPath)
                        : createRegularFile(path.c_str(), protected_, !noOverwrite);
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
    return file;
}

void FileDecodeWriter::temporaryGone() {
    if (onTemporaryFile) {
        onTemporaryFile(nullptr);
    }
}

// A closed entry of a document without tags is known good once the decode
// has read the next header or the end marker.
bool FileDecodeWriter::commitPending() {
    if (!pending_) {
        return true;
    }
    const std::unique_ptr<ExtractedFile> entry = std::move(pending_);
    if (!entry->commit(noOverwrite, beforeTemporaryFile, onTemporaryFile)) {
        const int error = errno;
        if (error == EEXIST) {
            entry->discard();
            temporaryGone();
            return refuse(ExtractionProblem::exists, error, entry->path());
        }
        // The verified bytes stay where they are, and are named.
        std::string kept = entry->keepTemporary();
        temporaryGone();
        refuse(ExtractionProblem::rename, error, entry->path());
        failure_.keptPath = std::move(kept);
        return false;
    }
    temporaryGone();
    if (onFileWritten) {
        onFileWritten(entry->path(), pendingBytes_);
    }
    return true;
}

bool FileDecodeWriter::endDocument() {
    return commitPending();
}

bool FileDecodeWriter::nextHeaderChecked() {
    return commitPending();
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
    const size_t prefixLength = std::strlen(pathPrefix_);
    const size_t nameLength = std::strlen(name);
    std::string path(pathPrefix_, prefixLength);
    path.append(name, nameLength);
    const size_t temporaryLength = prefixLength + std::strlen(kTemporarySuffix);
    if (path.size() > kMaxPathLength || (atomic && temporaryLength > kMaxPathLength)) {
        return refuse(ExtractionProblem::pathTooLong, ENAMETOOLONG, path);
    }
    if (skipExisting && pathExists(path)) {
        skipping_ = true;
        if (onFileSkipped) {
            onFileSkipped(path.c_str());
        }
        return true;
    }
    if (!firstOpened_) {
        firstPath_ = path;
    }

    // An entry left open by an earlier openEntry without closeEntry is
    // closed first.
    if (open_) {
        std::unique_ptr<ExtractedFile> previous = std::move(open_);
        detachSink();
        finishEntry(std::move(previous));
    }
    ExtractedFile::Storage storage = ExtractedFile::Storage::direct;
    std::string temporaryPath;
    FILE* file = openFile(path, storage, temporaryPath);
    if (file == nullptr) {
        return false;
    }
    open_.reset(new (std::nothrow) ExtractedFile(std::move(path), file, storage,
                                                 std::move(temporaryPath), keepOpen));
    if (!open_) {
        // The file is given up as a failed decode would leave it; the decode
        // ends out of memory.
        std::fclose(file);
        if (storage == ExtractedFile::Storage::temporaryName) {
            unlink(temporaryPath.c_str());
            temporaryGone();
        }
        throw std::bad_alloc();
    }
    firstOpened_ = true;
    if (fileSink_ != nullptr) {
        fileSink_->setFile(file);
    }
    return true;
}

void FileDecodeWriter::finishEntry(std::unique_ptr<ExtractedFile> entry) {
    if (keepOpen && entry->isOpen()) {
        keptOpen_.push_back(std::move(entry));
    }
}

bool FileDecodeWriter::closeEntry() {
    if (skipping_) {
        // No file was opened: nothing to close, and the count of files stays.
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
        return flushed ? true : refuseStream(errno);
    }
    if (!open_) {
        return true;
    }
    ++count_;
    std::unique_ptr<ExtractedFile> entry = std::move(open_);
    detachSink();
    if (keepOpen) {
        finishEntry(std::move(entry));
        return true;
    }
    errno = 0;
    if (!entry->close()) {
        return refuse(ExtractionProblem::close, errno, entry->path());
    }
    if (!entry->isPending()) {
        if (onFileWritten) {
            onFileWritten(entry->path(), entryBytes_);
        }
        return true;
    }
    // Verified only when the document has tags; otherwise the decode must
    // first read the next header.
    pending_ = std::move(entry);
    pendingBytes_ = entryBytes_;
    return hasTags_ ? commitPending() : true;
}

void FileDecodeWriter::detachSink() {
    // Nothing writes between closeEntry and the next openEntry; a stray write
    // then fails instead of reaching a closed stream.
    if (fileSink_ != nullptr && open_ == nullptr) {
        fileSink_->setFile(nullptr);
    }
}

const char* FileDecodeWriter::entryPath(uint32_t index) const {
    if (index == 0 && firstOpened_) {
        return firstPath_.c_str();
    }
    if (open_ && index == count_) {
        return open_->path();
    }
    return nullptr;
}

uint32_t FileDecodeWriter::entryCount() const {
    return count_ + (open_ ? 1 : 0);
}

void FileDecodeWriter::closeAll() {
    if (fileSink_ != nullptr && stream_ == nullptr) {
        fileSink_->setFile(nullptr);
    }
    if (open_) {
        open_->close();
    }
    for (const std::unique_ptr<ExtractedFile>& entry : keptOpen_) {
        entry->close();
    }
}

void FileDecodeWriter::clear() {
    closeAll();
    skipping_ = false;
    // The entries' destructors remove any temporary.
    open_.reset();
    pending_.reset();
    keptOpen_.clear();
    temporaryGone();
    firstPath_.clear();
    firstOpened_ = false;
    count_ = 0;
}

} // namespace codec
