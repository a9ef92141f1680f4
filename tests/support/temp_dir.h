// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes. Throws when no directory can be made.
#pragma once

#include <set>
#include <string>

namespace test_support {

class TempDir {
public:
    explicit TempDir(const char* prefix = "tesmera-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string operator/(const std::string& name) const { return file(name); }

    // Every name in the directory, dot files included.
    std::set<std::string> names() const;

private:
    std::string path_;
};

} // namespace test_support
