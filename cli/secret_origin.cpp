#include "cli/secret_origin.h"

#include "cli/credential_line.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace cli {
namespace {

bool lineFailed(LineStatus status, std::string& reason) {
    switch (status) {
    case LineStatus::ok:
        return true;
    case LineStatus::ended:
        reason = "no line to read";
        return false;
    case LineStatus::failed:
        reason = std::strerror(errno);
        return false;
    case LineStatus::tooLong:
        reason = "the line is longer than 127 bytes";
        return false;
    case LineStatus::holdsZeroByte:
        reason = "the line holds a zero byte";
        return false;
    }
    return false;
}

// A zero byte would end the credential early, keying with less than the line
// holds; an environment value cannot hold one.
bool readLineFrom(int fd, SecretBuffer<kCredentialSize>& secret, std::string& reason) {
    return lineFailed(readCredentialLine(fd, secret, LongLine::refuse, ZeroByte::refused), reason);
}

// A descriptor is written as a decimal number, nothing else around it.
bool parseDescriptor(const char* text, int& fd) {
    // strtol would skip leading blanks and accept a sign, so " 3" and "+3" are refused here, as is
    // empty text.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // "3" passes; "3x" leaves end at the x and is refused. A number too large for long shows in
    // errno, hence the reset before the call.
    if (errno != 0 || *end != '\0' || number > INT_MAX) {
        return false;
    }
    fd = static_cast<int>(number);
    return true;
}

bool readFile(const char* path, SecretBuffer<kCredentialSize>& secret, std::string& reason) {
    if (path == nullptr || *path == '\0') {
        reason = "no file named";
        return false;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The reason is built from errno inside this call, before close can change it.
    const bool read = readLineFrom(fd, secret, reason);
    ::close(fd);
    return read;
}

bool readDescriptor(const char* text, SecretBuffer<kCredentialSize>& secret, std::string& reason) {
    int fd = -1;
    if (!parseDescriptor(text, fd)) {
        reason = "not a descriptor number";
        return false;
    }
    // The descriptor is left open, since it was not opened here.
    return readLineFrom(fd, secret, reason);
}

bool readEnvironment(const char* name, SecretBuffer<kCredentialSize>& secret, std::string& reason) {
    if (name == nullptr || *name == '\0') {
        reason = "no variable named";
        return false;
    }
    const char* value = std::getenv(name);
    if (value == nullptr) {
        reason = "the variable is not set";
        return false;
    }
    const size_t length = std::strlen(value);
    if (length > kMaxCredentialLength) {
        reason = "the value is longer than 127 bytes";
        return false;
    }
    // The terminating zero is not copied, so what follows the value is whatever the wipe in
    // readSecretOrigin left there.
    std::memcpy(secret.data(), value, length);
    return true;
}

} // namespace

bool readSecretOrigin(const SecretOrigin& origin, SecretBuffer<kCredentialSize>& secret,
                      std::string& reason) {
    secret.wipe();
    bool read = false;
    switch (origin.kind) {
    case SecretOriginKind::none:
        reason = "not given";
        return false;
    case SecretOriginKind::file:
        read = readFile(origin.value, secret, reason);
        break;
    case SecretOriginKind::descriptor:
        read = readDescriptor(origin.value, secret, reason);
        break;
    case SecretOriginKind::environment:
        read = readEnvironment(origin.value, secret, reason);
        break;
    }
    if (!read) {
        secret.wipe();
    }
    return read;
}

std::string describeOriginFailure(const SecretOrigin& origin, const std::string& reason) {
    std::string text = origin.option != nullptr ? origin.option : "";
    text += "=";
    text += origin.value != nullptr ? origin.value : "";
    return text + ": " + reason;
}

} // namespace cli
