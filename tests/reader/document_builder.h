// Real encrypted documents for end-to-end runs, written by the codec's encoder.
#pragma once

#include "codec/document_info.h"

#include <cstdint>
#include <string>
#include <vector>

namespace reader_test {

struct EntryRecipe {
    std::string name;
    std::string content;
    bool deflated = false;
    int32_t expiry = 0;           // 0: never
    uint32_t deflatedTailCut = 0; // damage: bytes cut from the deflated data's end
};

struct DocumentRecipe {
    std::string userName = "alice";
    std::string password = "secret";
    uint32_t flags = 0;
    std::vector<EntryRecipe> entries;
    std::vector<codec::InfoString> strings; // non-empty: an information block (flag bit 30)
    bool truncateLastBlock = false;         // damage: cut the file inside its last entry
    bool tags = true;                       // false: no integrity tags
};

// The whole document as bytes, built by the shared fixture builder; a refusal
// of the encoder fails the running test.
std::string buildDocument(const DocumentRecipe& recipe);

} // namespace reader_test
