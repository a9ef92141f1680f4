/*
 * Makes, checks and deletes the folder that extracted files go into. A private folder goes under
 * the first base that accepts one, and its name carries the process id, which removeAbandoned
 * later reads back to find folders whose maker has ended. Both removeAbandoned and remove delete
 * through removeFlatFolder, which works from open directory descriptors and raw name bytes and
 * reports what stays behind as paths. An object itself holds just a path and the ownership flag,
 * no descriptor.
 */
#include "gui/output_folder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace gui {
namespace {

constexpr char kFolderPrefix[] = "tesmera-reader-";
constexpr char kMemoryFolder[] = "/dev/shm";

bool isTmpfs(const char* path) {
    struct statfs info {};
    return ::statfs(path, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

QString makeTemporaryFolder(const QString& parent) {
    if (parent.isEmpty() || !QDir().mkpath(parent)) {
        return QString();
    }
    const QString name = QStringLiteral("%1%2-XXXXXX").arg(kFolderPrefix).arg(::getpid());
    // mkdtemp overwrites the six X characters in place, so it needs this writable copy, which
    // afterwards holds the real path.
    QByteArray pattern = QFile::encodeName(QDir(parent).filePath(name));
    // mkdtemp creates the folder with mode 0700 and a name nobody else holds.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return QString();
    }
    return QFile::decodeName(pattern);
}

// The maker's process id in a name createPrivate gave ("tesmera-reader-<pid>-XXXXXX"),
// or 0 when the name is not one of ours.
pid_t makerOf(const char* name) {
    const size_t prefix = sizeof kFolderPrefix - 1;
    if (std::strncmp(name, kFolderPrefix, prefix) != 0) {
        return 0;
    }
    char* end = nullptr;
    // strtol signals overflow through errno and leaves it alone on success, so a stale value would
    // reject a good name.
    errno = 0;
    const long pid = std::strtol(name + prefix, &end, 10);
    // In tesmera-reader-4321-a1B2c3 the number ends at the dash and six characters follow, so the
    // name fits; makeTemporaryFolder's pattern must keep this shape.
    const bool suffixFits = end != name + prefix && *end == '-' && std::strlen(end + 1) == 6;
    // Zero and negative ids must not reach kill, which takes them as process groups.
    if (errno != 0 || !suffixFits || pid <= 0 || pid > INT32_MAX) {
        return 0;
    }
    return static_cast<pid_t>(pid);
}

// Signal 0 only tests for existence. EPERM means the process exists under another user, and a
// reused id also counts as running, so in doubt the folder stays.
bool processIsGone(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

QString shownPath(const QByteArray& path) {
    return QFile::decodeName(path);
}

// Removes every entry of the flat folder open as `folder`, then the folder `name` in
// `parent`; the paths left behind are added to `left`.
void removeFlatFolder(int parent, const QByteArray& name, const QByteArray& path,
                      QStringList& left) {
    // O_NOFOLLOW makes the open fail on a symbolic link, which is then reported in `left`; a name
    // that no longer exists counts as removed.
    const int folder =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        if (errno != ENOENT) {
            left << shownPath(path);
        }
        return;
    }
    std::vector<QByteArray> names;
    // closedir also closes the descriptor it reads from, so the listing gets a duplicate and
    // `folder` stays open for the unlinkat calls.
    const int listed = ::dup(folder);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        ::close(folder);
        left << shownPath(path);
        return;
    }
    // Names are collected before anything is deleted, because readdir gives no firm guarantees
    // about entries that change during a listing.
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray entryName(entry->d_name);
        if (entryName != "." && entryName != "..") {
            names.push_back(entryName);
        }
    }
    ::closedir(listing);
    for (const QByteArray& entryName : names) {
        // Without AT_REMOVEDIR this removes files and links but fails on a subdirectory, which is
        // then reported.
        if (::unlinkat(folder, entryName.constData(), 0) != 0 && errno != ENOENT) {
            left << shownPath(path + '/' + entryName);
        }
    }
    ::close(folder);
    // The folder's own path is added only if no entry was reported, since a remaining entry
    // already explains the failure. This needs `left` to be empty on entry, as both callers
    // ensure.
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
        left.isEmpty()) {
        left << shownPath(path);
    }
}

} // namespace

QStringList OutputFolder::privateBases() {
    QStringList bases;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        bases << runtime;
    }
    if (isTmpfs(kMemoryFolder)) {
        bases << QString::fromLatin1(kMemoryFolder);
    }
    bases << QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return bases;
}

OutputFolder OutputFolder::createPrivate(const QStringList& bases) {
    OutputFolder folder;
    // Set before any base is tried, so a folder that could not be made still answers true to
    // isOurs(); isValid() tells the two apart.
    folder.ours_ = true;
    for (const QString& base : bases) {
        folder.path_ = makeTemporaryFolder(base);
        if (!folder.path_.isEmpty()) {
            break;
        }
    }
    return folder;
}

OutputFolder OutputFolder::given(const QString& path) {
    OutputFolder folder;
    folder.path_ = path;
    return folder;
}

QString OutputFolder::unusableReason(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    struct stat info {};
    if (::stat(bytes.constData(), &info) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISDIR(info.st_mode)) {
        return QString::fromLocal8Bit(std::strerror(ENOTDIR));
    }
    // Creating a file in a directory takes both write and search permission.
    if (::access(bytes.constData(), W_OK | X_OK) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return QString();
}

QStringList OutputFolder::removeAbandoned(const QStringList& bases) {
    QStringList removed;
    for (const QString& base : bases) {
        const QByteArray basePath = QFile::encodeName(base);
        const int parent = ::open(basePath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) {
            continue;
        }
        std::vector<QByteArray> abandoned;
        const int listed = ::dup(parent);
        if (DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr) {
            while (const dirent* entry = ::readdir(listing)) {
                const pid_t maker = makerOf(entry->d_name);
                struct stat info {};
                // Because fstatat does not follow links, a link to a directory fails S_ISDIR here.
                // This process's own folder is skipped as well.
                const bool ownFolder =
                    maker > 0 && maker != ::getpid() &&
                    ::fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
                if (ownFolder && processIsGone(maker)) {
                    abandoned.emplace_back(entry->d_name);
                }
            }
            ::closedir(listing);
        } else if (listed >= 0) {
            ::close(listed);
        }
        for (const QByteArray& name : abandoned) {
            QStringList left;
            removeFlatFolder(parent, name, basePath + '/' + name, left);
            // A folder that was only partly emptied is not listed as removed.
            if (left.isEmpty()) {
                removed << shownPath(basePath + '/' + name);
            }
        }
        ::close(parent);
    }
    return removed;
}

QStringList OutputFolder::remove() const {
    QStringList left;
    if (path_.isEmpty()) {
        return left;
    }
    const QByteArray path = QFile::encodeName(path_);
    // The full path serves as the name: an absolute one ignores AT_FDCWD, a relative one starts at
    // the working directory.
    removeFlatFolder(AT_FDCWD, path, path, left);
    return left;
}

} // namespace gui
