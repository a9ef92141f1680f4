/*
 * Reads one line from a file descriptor into a fixed secret buffer. readCredentialLine wipes the
 * buffer, then passes the bytes from readByte to a LineCollector until a newline or the end of
 * input. Reading one byte per call leaves whatever follows the newline unread for the next caller.
 * After a read error or a refused long line the buffer is wiped again, so no partial secret stays
 * in it.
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

    // For "ab\r\n" the CR is never stored; for "a\rb" it is stored when b arrives.
    void add(char byte) {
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

private:
    void store(char byte) {
        // Excess bytes are counted but not stored, so overLong can tell a full line from a longer
        // one.
        if (length_ < kMaxCredentialLength) {
            line_.data()[length_] = byte;
        }
        ++length_;
    }

    SecretBuffer<kCredentialSize>& line_;
    size_t length_ = 0;
    bool heldCarriageReturn_ = false;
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

} // namespace

LineStatus readCredentialLine(int fd, SecretBuffer<kCredentialSize>& line, LongLine rule,
                              InputGate gate, void* context) {
    line.wipe();
    LineCollector collector(line);
    bool readAny = false;
    char byte = 0;
    for (;;) {
        const ByteRead outcome = readByte(fd, byte, gate, context);
        if (outcome == ByteRead::error) {
            line.wipe();
            return LineStatus::failed;
        }
        if (outcome == ByteRead::end) {
            // An empty line still counts as read; only end of input before any byte gives ended.
            if (!readAny) {
                return LineStatus::ended;
            }
            break;
        }
        readAny = true;
        if (byte == '\n') {
            break;
        }
        collector.add(byte);
    }
    security::secureWipe(&byte, sizeof byte);
    if (collector.overLong() && rule == LongLine::refuse) {
        line.wipe();
        return LineStatus::tooLong;
    }
    return LineStatus::ok;
}

} // namespace cli
