/*
 * Turns the given inputs into a flat list of paths, and copies standard input into a scratch file.
 * expandFolders hands a folder to FolderWalk, which appends to the caller's two lists as it
 * descends and stops at the first error, leaving in them what it had found so far.
 * StandardInputSpool::fill moves its input chunk by chunk through writeAll; descriptor() then
 * gives later steps access to the bytes.
 */
#include "writer/input_list.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace writer {
namespace {

constexpr size_t kCopyChunk = 64 * 1024;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

std::string joined(const std::string& folder, const char* name) {
    // Both "in" and "in/" with the name "a" give "in/a".
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// stat follows links, so a given link that leads to a folder is expanded, while a link met inside
// a folder is seen by lstat and skipped.
bool isFolder(const char* path) {
    struct stat status;
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

class FolderWalk {
public:
    FolderWalk(std::vector<std::string>& paths, std::vector<std::string>& skipped,
               std::string& message)
        : paths_(paths), skipped_(skipped), message_(message) {}

    // A link is never followed, so no walk can loop or leave the folder.
    bool add(const std::string& folder) {
        std::vector<std::string> names;
        // readNames closes the directory before returning, so a deep tree does not hold one open
        // descriptor for each level.
        if (!readNames(folder, names)) {
            return false;
        }
        for (const std::string& name : names) {
            const std::string path = joined(folder, name.c_str());
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0) {
                return fail("Could not look at [" + path + "]: " + std::strerror(errno));
            }
            if (S_ISDIR(status.st_mode)) {
                if (!add(path)) {
                    return false;
                }
            } else if (S_ISREG(status.st_mode)) {
                paths_.push_back(path);
            } else {
                skipped_.push_back(path);
            }
        }
        return true;
    }

private:
    bool fail(const std::string& text) {
        message_ = text;
        return false;
    }

    bool readNames(const std::string& folder, std::vector<std::string>& names) {
        const std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.c_str()));
        if (!directory) {
            return fail("Could not read the folder [" + folder + "]: " + std::strerror(errno));
        }
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared before every call, since the work in the loop may have set it.
        errno = 0;
        while (const struct dirent* entry = ::readdir(directory.get())) {
            const bool self = std::strcmp(entry->d_name, ".") == 0;
            if (!self && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
            errno = 0;
        }
        if (errno != 0) {
            return fail("Could not read the folder [" + folder + "]: " + std::strerror(errno));
        }
        // readdir promises no order. Sorting compares bytes, so "B" comes before "a", and an
        // unchanged folder gives the same list again.
        std::sort(names.begin(), names.end());
        return true;
    }

    std::vector<std::string>& paths_;
    std::vector<std::string>& skipped_;
    std::string& message_;
};

bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        // write may take less than it was given: if 40000 of 65536 bytes are taken, the next turn
        // offers the remaining 25536.
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

bool expandFolders(const std::vector<const char*>& given, std::vector<std::string>& paths,
                   std::vector<std::string>& skipped, std::string& message) {
    FolderWalk walk(paths, skipped, message);
    for (const char* input : given) {
        // "-" is tested first, so a folder of that name is expanded only when given as "./-". A
        // path that stat cannot reach is no folder either and is kept; checkInputs reports it
        // later.
        if (std::strcmp(input, kStandardInputName) == 0 || !isFolder(input)) {
            paths.emplace_back(input);
            continue;
        }
        if (!walk.add(input)) {
            return false;
        }
    }
    return true;
}

bool StandardInputSpool::fill(int input, const std::string& directory, std::string& message) {
    if (!scratch_.create(directory, message)) {
        return false;
    }
    const int fd = ::fileno(scratch_.file());
    std::unique_ptr<char[]> chunk(new char[kCopyChunk]);
    size_ = 0;
    for (;;) {
        const ssize_t got = ::read(input, chunk.get(), kCopyChunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            message = std::string("Could not read standard input: ") + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!writeAll(fd, chunk.get(), static_cast<size_t>(got))) {
            message = std::string("Could not write a scratch file: ") + std::strerror(errno);
            return false;
        }
        // Counted only once the whole chunk is written, so size_ never includes bytes that failed
        // to reach the file.
        size_ += static_cast<uint64_t>(got);
    }
}

int StandardInputSpool::descriptor() const {
    return scratch_.file() == nullptr ? -1 : ::fileno(scratch_.file());
}

} // namespace writer
