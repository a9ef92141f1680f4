// DecodeDetail: where a decode failed and what failed there, filled by the
// entry loop for the front end to name. The decoder itself never prints.
#pragma once

#include <cstdint>
#include <string>

namespace codec {

enum class DecodeStage {
    none,      // nothing recorded (or a failure before the first entry)
    header,    // the entry's encoded header failed its check
    name,      // the entry's name could not be read
    expired,   // the entry expired (expiry holds when)
    kind,      // the entry's kind is unknown
    open,      // the output refused to open the entry
    inflate,   // the deflate data could not be inflated
    memory,    // inflate ran out of memory or buffer
    truncated, // the document ended inside the entry
    write,     // the output refused the entry's bytes
    tag,       // the entry's integrity tag does not match
    close,     // the output refused to close the entry
    finish,    // the output refused to end the document
};

struct DecodeDetail {
    DecodeStage stage = DecodeStage::none;
    int64_t entryIndex = -1; // -1: not inside an entry
    std::string entryName;   // as stored in the document (may hold any byte)
    int32_t expiry = 0;      // seconds since 1970, for DecodeStage::expired
};

} // namespace codec
