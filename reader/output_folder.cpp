/*
 * Checks that the output folder exists and can be written into, creating it with its parents when
 * asked. A failure travels up from the helpers as false with errno set, and prepareOutputFolder
 * turns it into the one line that complain prints.
 */
#include "reader/output_folder.h"

#include "reader/detail_report.h"
#include "reader/name_escape.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace reader {
namespace {

constexpr mode_t kFolderMode = 0777;

bool makeOneFolder(const std::string& path) {
    if (::mkdir(path.c_str(), kFolderMode) == 0) {
        return true;
    }
    struct stat status;
    // Saved because stat may overwrite errno, and the caller reports the reason mkdir gave. An
    // existing folder counts as success, even through a symbolic link; an existing file does not.
    const int error = errno;
    if (error == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return true;
    }
    errno = error;
    return false;
}

// Like mkdir -p: every missing folder on the way, then the folder itself.
bool makeFolders(const std::string& path) {
    // The search starts at 1 so that a leading slash does not ask for an empty name. "/a/b//c"
    // makes "/a", then "/a/b", skips the second slash and leaves the whole path to the last call.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if (path[slash - 1] == '/') {
            continue; // "a//b": the same folder again
        }
        if (!makeOneFolder(path.substr(0, slash))) {
            return false;
        }
    }
    return makeOneFolder(path);
}

bool complain(const char* outDir, const std::string& reason) {
    printStandardErrorLine(escapeName(outDir), reason);
    return false;
}

} // namespace

bool prepareOutputFolder(const char* outDir, bool makeMissing) {
    if (outDir == nullptr || outDir[0] == '\0') {
        return true; // the working directory
    }
    struct stat status;
    if (::stat(outDir, &status) != 0) {
        const int error = errno;
        // Only a missing folder is created; other errors, such as a denied search permission, are
        // reported even with makeMissing.
        if (error != ENOENT || !makeMissing) {
            return complain(outDir, std::string("output folder: ") + std::strerror(error) +
                                        (error == ENOENT ? " (-mkdir creates it)" : ""));
        }
        if (!makeFolders(outDir)) {
            return complain(outDir, std::string("cannot create the output folder: ") +
                                        std::strerror(errno));
        }
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        return complain(outDir, std::string("output folder: ") + std::strerror(ENOTDIR));
    }
    // Creating a file in a folder takes both write and search permission.
    if (::access(outDir, W_OK | X_OK) != 0) {
        return complain(outDir, std::string("output folder: ") + std::strerror(errno));
    }
    return true;
}

} // namespace reader
