// One credential line from a descriptor: read byte by byte with read(2) up
// to its line feed, so that nothing beyond the line is taken from the input
// (the next credential's line stays there) and no copy is left in a buffer
// we do not own. The line end (LF, CR LF, or a CR before the end of input)
// is removed. A line is always consumed whole, also when it is too long.
#pragma once

#include "cli/credential_size.h"
#include "cli/secret_buffer.h"

namespace cli {

// What to do with a line of more than 127 bytes before its line end.
enum class LongLine {
    truncate, // keep its first 127 bytes
    refuse,   // keep nothing and report tooLong
};

enum class LineStatus {
    ok,      // the line is in the buffer, zero-terminated
    ended,   // end of input before the first byte; errno as the system left it
    failed,  // a read error; errno says which
    tooLong, // refused under LongLine::refuse; the buffer is empty
};

// Asked before each byte is read, for a reader that must see signals while
// it waits: true once input is there, false to give the line up (status
// failed, errno says why). Without one, read(2) simply waits.
using InputGate = bool (*)(void* context);

// The buffer is wiped first and holds the line only when the status is ok.
LineStatus readCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule,
                              InputGate gate = nullptr, void* context = nullptr);

} // namespace cli
