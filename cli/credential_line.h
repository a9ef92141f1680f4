// One credential line from a descriptor: read byte by byte with read(2) up
// to its line feed, so that nothing beyond the line is taken from the input
// (the next credential's line stays there) and no copy is left in a buffer
// we do not own. The line end (LF, CR LF, or a CR before the end of input)
// is removed. A line is consumed whole, also when it is too long, up to
// kLineReadBound bytes: an input with no line feed among that many bytes
// (/dev/zero, a huge one-line file) holds no credential, and is read no
// further.
#pragma once

#include "cli/credential_size.h"
#include "cli/secret_buffer.h"

#include <cstddef>

namespace cli {

// The most bytes one line read takes, its line feed included: far more than
// any credential (127 bytes), so that only an input that is not a credential
// line meets it.
inline constexpr size_t kLineReadBound = 4096;

// What to do with a line of more than 127 bytes before its line end.
enum class LongLine {
    truncate, // keep its first 127 bytes
    refuse,   // keep nothing and report tooLong
};

// What to do with a zero byte inside the line.
enum class ZeroByte {
    kept,    // stored as read: the credential, a C string, ends there
    refused, // keep nothing and report holdsZeroByte
};

enum class LineStatus {
    ok,            // the line is in the buffer, zero-terminated
    ended,         // end of input before the first byte; errno 0
    failed,        // a read error; errno says which
    tooLong,       // refused under LongLine::refuse, or no line feed within
                   // kLineReadBound bytes under either rule; the buffer is
                   // empty, errno EMSGSIZE
    holdsZeroByte, // refused under ZeroByte::refused; the buffer is empty
};

// Asked before each byte is read, for a reader that must see signals while
// it waits: true once input is there, false to give the line up (status
// failed, errno says why). Without one, read(2) simply waits.
using InputGate = bool (*)(void* context);

// The buffer is wiped first and holds the line only when the status is ok.
LineStatus readCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule,
                              ZeroByte zeroByte = ZeroByte::kept, InputGate gate = nullptr,
                              void* context = nullptr);

} // namespace cli
