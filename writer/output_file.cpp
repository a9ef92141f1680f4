#include "writer/output_file.h"

#include "cli/progress_line.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace writer {
namespace {

// SIGXFSZ and SIGXCPU are what the file size and CPU time limits send; their
// default action ends the process as surely as SIGTERM does.
// Then the other signals whose default action ends the process, the
// synchronous faults last: their handler returns, and a real fault recurs
// and takes the default action (SA_RESETHAND put it back).
constexpr int kCleanupSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGABRT,   SIGXFSZ, SIGXCPU,
                                   SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE, SIGVTALRM, SIGPROF, SIGSEGV,
                                   SIGBUS,  SIGILL,  SIGFPE,  SIGTRAP, SIGSYS};
// Fresh hidden names tried for the link before a replacing rename.
constexpr int kLinkAttempts = 16;
constexpr size_t kOutputBufferSize = 256 * 1024;

// The one temporary output the handlers remove. The path is written only
// while the signals are blocked, so a handler never sees half of it.
char pendingPath[PATH_MAX];
volatile sig_atomic_t pendingSet = 0;

extern "C" void removePendingAndRaise(int signal) {
    cli::ProgressLine::eraseOnSignal();
    if (pendingSet != 0) {
        ::unlink(pendingPath);
        pendingSet = 0;
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal); // taken once this handler returns, with the default action
}

// Blocks the cleanup signals for its lifetime.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal : kCleanupSignals) {
            sigaddset(&set, signal);
        }
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t saved_;
};

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string systemText(int error) {
    return std::strerror(error);
}

} // namespace

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void installCleanupHandlers() {
    for (const int signal : kCleanupSignals) {
        struct sigaction current = {};
        ::sigaction(signal, nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = removePendingAndRaise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(signal, &action, nullptr);
    }
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::create(const std::string& target, std::string& message) {
    target_ = target;
    const bool unnamed =
        temporary_ == Temporary::unnamedWhereSupported && createUnnamed(directoryOf(target));
    if (!unnamed && !createNamed(message)) {
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kOutputBufferSize);
    return true;
}

// Any failure here falls back to the named scheme, which reports real errors
// (a missing or unwritable directory) itself. The link at the end goes
// through /proc, so without it the unnamed file could never get its name.
bool OutputFile::createUnnamed(const std::string& directory) {
    if (::access("/proc/self/fd", X_OK) != 0) {
        return false;
    }
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        ::close(fd);
        return false;
    }
    unnamed_ = true;
    return true;
}

bool OutputFile::createNamed(std::string& message) {
    std::string pattern = directoryOf(target_) + "/." + baseNameOf(target_) + ".XXXXXX";
    if (pattern.size() >= PATH_MAX) {
        message = "The output path [" + target_ + "] is too long";
        return false;
    }
    SignalBlock block;
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        message = "Could not create a file beside [" + target_ + "]: " + systemText(errno);
        return false;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        message = "Could not open [" + pattern + "]: " + systemText(error);
        return false;
    }
    temporaryPath_ = pattern;
    if (pendingSet == 0) {
        std::memcpy(pendingPath, pattern.c_str(), pattern.size() + 1);
        pendingSet = 1;
    }
    return true;
}

bool OutputFile::write(const uint8_t* data, uint32_t length) {
    if (file_ == nullptr || failed_) {
        return false;
    }
    if (std::fwrite(data, 1, length, file_) != length) {
        writeError_ = errno;
        failed_ = true;
        return false;
    }
    written_ += length;
    if (written_ - writebackFrom_ >= kWritebackStep) {
        return startWriteback();
    }
    return true;
}

// Hands what was written so far to the system and asks it to start writing
// it to disk now, so that the fsync at the end waits for little more than the
// last step. Only a failing flush counts; the request itself is advice.
bool OutputFile::startWriteback() {
    if (std::fflush(file_) != 0) {
        writeError_ = errno;
        failed_ = true;
        return false;
    }
#ifdef SYNC_FILE_RANGE_WRITE
    ::sync_file_range(::fileno(file_), static_cast<off_t>(writebackFrom_),
                      static_cast<off_t>(written_ - writebackFrom_), SYNC_FILE_RANGE_WRITE);
#endif
    writebackFrom_ = written_;
    return true;
}

bool OutputFile::moveIntoPlace(bool replace) {
    const char* from = temporaryPath_.c_str();
    const char* to = target_.c_str();
    if (replace) {
        return ::rename(from, to) == 0;
    }
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace rename: a hard link fails just
    // as atomically when the target exists.
    if (::link(from, to) != 0) {
        return false;
    }
    ::unlink(from);
    return true;
}

// The unnamed file gets its name only now. Without replace the link fails
// when the target exists, as the no-replace rename does. With replace it is
// linked under a fresh hidden name and renamed over the target, so the
// target is never missing; the caller blocks the cleanup signals meanwhile.
bool OutputFile::linkIntoPlace(bool replace) {
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file_));
    if (!replace) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    const std::string pattern = directoryOf(target_) + "/." + baseNameOf(target_) + ".XXXXXX";
    for (int attempt = 0; attempt < kLinkAttempts; ++attempt) {
        std::string name = pattern;
        const int reserved = ::mkstemp(name.data());
        if (reserved < 0) {
            return false;
        }
        ::close(reserved);
        ::unlink(name.c_str());
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) {
                continue; // taken between the unlink and the link
            }
            return false;
        }
        if (::rename(name.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            ::unlink(name.c_str());
            errno = error;
            return false;
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

bool OutputFile::commit(bool replace, std::string& message) {
    if (file_ == nullptr) {
        message = "No output file to finish";
        return false;
    }
    const bool flushed = !failed_ && std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0 &&
                         ::fchmod(::fileno(file_), newFileMode()) == 0;
    const int flushError = failed_ ? writeError_ : errno;
    if (unnamed_) {
        return commitUnnamed(flushed, flushError, replace, message);
    }
    const bool closed = std::fclose(file_) == 0;
    const int closeError = errno;
    file_ = nullptr;
    if (!flushed || !closed) {
        message =
            "Could not write [" + target_ + "]: " + systemText(!flushed ? flushError : closeError);
        discard();
        return false;
    }
    SignalBlock block;
    if (!moveIntoPlace(replace)) {
        const int error = errno;
        message = error == EEXIST ? "[" + target_ + "] exists: give -force to replace it"
                                  : "Could not create [" + target_ + "]: " + systemText(error);
        discard();
        return false;
    }
    pendingSet = 0;
    temporaryPath_.clear();
    return true;
}

// The file was synced before the link, so once linked it is the document;
// only the descriptor remains to be closed.
bool OutputFile::commitUnnamed(bool flushed, int flushError, bool replace, std::string& message) {
    if (!flushed) {
        message = "Could not write [" + target_ + "]: " + systemText(flushError);
        discard();
        return false;
    }
    SignalBlock block;
    if (!linkIntoPlace(replace)) {
        const int error = errno;
        message = error == EEXIST ? "[" + target_ + "] exists: give -force to replace it"
                                  : "Could not create [" + target_ + "]: " + systemText(error);
        discard();
        return false;
    }
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

void OutputFile::discard() {
    SignalBlock block;
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporaryPath_.empty()) {
        ::unlink(temporaryPath_.c_str());
        if (pendingSet != 0 && temporaryPath_ == pendingPath) {
            pendingSet = 0;
        }
        temporaryPath_.clear();
    }
}

} // namespace writer
