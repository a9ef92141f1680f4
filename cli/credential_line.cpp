/*
 * Takes bytes one at a time into a wiped buffer and judges the line only after its end has been
 * reached. readCredentialLine drives the loop: readByte fetches, the collector stores and counts,
 * and the collector's findings are then held against the caller's two rules. Refusals and read
 * errors wipe the buffer again.
 */
#include "cli/credential_line.h"

#include <cerrno>
#include <unistd.h>

namespace cli {
namespace {

// Collects the bytes of one line; a CR is held back until the next byte
// shows whether it ends the line.
class LineCollector {
public:
    explicit LineCollector(SecretBuffer<kCredentialSize>& line) : line_(line) {}

    void add(char byte) {
        // Another byte followed, so the held CR belonged to the text: "ab\r\r\n" stores "ab\r" and
        // drops only the last CR.
        if (heldCarriageReturn_) {
            heldCarriageReturn_ = false;
            store('\r');
        }
        if (byte == '\r') {
            heldCarriageReturn_ = true;
            return;
        }
        store(byte);
    }

    bool overLong() const { return length_ > kMaxCredentialLength; }
    bool heldZeroByte() const { return heldZeroByte_; }

private:
    void store(char byte) {
        if (byte == '\0') {
            heldZeroByte_ = true;
        }
        // Counting goes on past the 127 stored bytes so that overLong can tell; the last buffer
        // byte is never written here and stays free for the terminator.
        if (length_ < kMaxCredentialLength) {
            line_.data()[length_] = byte;
        }
        ++length_;
    }

    SecretBuffer<kCredentialSize>& line_;
    size_t length_ = 0;
    bool heldCarriageReturn_ = false;
    bool heldZeroByte_ = false;
};

enum class ByteRead { byte, end, error };

ByteRead readByte(int fd, char& byte, InputGate gate, void* context) {
    if (gate != nullptr && !gate(context)) {
        return ByteRead::error;
    }
    for (;;) {
        const ssize_t got = ::read(fd, &byte, 1);
        if (got == 1) {
            return ByteRead::byte;
        }
        if (got == 0) {
            return ByteRead::end;
        }
        if (errno != EINTR) {
            return ByteRead::error;
        }
    }
}

LineStatus refused(SecretBuffer<kCredentialSize>& line, LineStatus status) {
    line.wipe();
    if (status == LineStatus::tooLong) {
        errno = EMSGSIZE;
    }
    return status;
}

} // namespace

LineStatus readCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule,
                              ZeroByte zeroByte, InputGate gate, void* context) {
    line.wipe();
    LineCollector collector(line);
    size_t taken = 0;
    char byte = 0;
    for (;;) {
        // Checked before reading, so a line feed as byte 4096 still completes the line.
        if (taken == kLineReadBound) {
            security::secureWipe(&byte, sizeof byte);
            return refused(line, LineStatus::tooLong);
        }
        const ByteRead outcome = readByte(fd, byte, gate, context);
        if (outcome == ByteRead::error) {
            line.wipe();
            return LineStatus::failed;
        }
        if (outcome == ByteRead::end) {
            // Input ending after some bytes still makes a line; an empty line ("\n") is ok, not
            // ended.
            if (taken == 0) {
                errno = 0; // the end of input is no error: nothing stale may show
                return LineStatus::ended;
            }
            break;
        }
        ++taken;
        if (byte == '\n') {
            break;
        }
        collector.add(byte);
    }
    // At the end of input this still holds the last byte read.
    security::secureWipe(&byte, sizeof byte);
    // Length is judged first: an overlong line with a zero byte reports tooLong under refuse.
    if (collector.overLong() && rule == LongLine::refuse) {
        return refused(line, LineStatus::tooLong);
    }
    if (collector.heldZeroByte() && zeroByte == ZeroByte::refused) {
        return refused(line, LineStatus::holdsZeroByte);
    }
    return LineStatus::ok;
}

} // namespace cli
