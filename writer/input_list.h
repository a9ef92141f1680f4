// The inputs a run is given, with each folder (under -r) replaced by the
// regular files beneath it, and standard input ("-") held in a scratch file
// so that it can be read twice like any input.
#pragma once

#include "writer/scratch_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// The input that stands for standard input.
constexpr const char* kStandardInputName = "-";

// Every input of given in order, a folder replaced by the regular files
// under it, sorted by name at each level and joined with one "/". Links,
// devices and FIFOs under a folder are left out and named in skipped; a
// folder that cannot be read fails with message. Inputs that are no folder
// (and "-") are kept as given.
bool expandFolders(const std::vector<const char*>& given, std::vector<std::string>& paths,
                   std::vector<std::string>& skipped, std::string& message);

// Standard input read to its end into an anonymous scratch file in a
// folder (the document's, like the deflate scratch files), which then
// serves as the entry's input.
class StandardInputSpool {
public:
    // Reads input (a descriptor) to its end. False with message.
    bool fill(int input, const std::string& directory, std::string& message);
    // The scratch file's descriptor, -1 before fill.
    int descriptor() const;
    uint64_t size() const { return size_; }

private:
    ScratchFile scratch_;
    uint64_t size_ = 0;
};

} // namespace writer
