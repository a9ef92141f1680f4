/*
 * Makes a uniquely named directory, lists it, and deletes the whole tree in the destructor. Errors
 * during deletion are ignored, and a directory that cannot be opened lists as empty.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace test_support {
namespace {

int removeOne(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

} // namespace

TempDir::TempDir(const char* prefix) {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X characters in place, so pattern
    // then holds the real path.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + ".XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    ::nftw(path_.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

std::set<std::string> TempDir::names() const {
    std::set<std::string> result;
    DIR* dir = ::opendir(path_.c_str());
    if (dir == nullptr) {
        return result;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            result.insert(name);
        }
    }
    ::closedir(dir);
    return result;
}

} // namespace test_support
