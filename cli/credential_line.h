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

// Asked when a signal interrupts a read: true to go on reading the line,
// false to give it up (status failed, errno EINTR). Without one, reading
// simply goes on.
using InterruptHook = bool (*)(void* context);

// The buffer is wiped first and holds the line only when the status is ok.
LineStatus readCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule,
                              InterruptHook onInterrupt = nullptr, void* context = nullptr);

} // namespace cli
