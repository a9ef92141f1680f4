// A fixed-size buffer for credential bytes that wipes itself when it goes,
// so a password never outlives its owner on any way out (return or unwind).
#pragma once

#include "security/common/secure_wipe.h"

#include <cstddef>

namespace cli {

template <size_t N> class SecretBuffer {
public:
    static_assert(N > 0, "a secret buffer holds at least its zero byte");

    SecretBuffer() = default;
    ~SecretBuffer() { wipe(); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;

    static constexpr size_t capacity() { return N; }

    char* data() { return bytes_; }
    const char* data() const { return bytes_; }
    // The whole array, for readers that fill a buffer of exactly this size.
    char (&array())[N] { return bytes_; }
    const char* c_str() const { return bytes_; }

    // Every byte zero again; the buffer reads as the empty text.
    void wipe() { security::secureWipe(bytes_, N); }

private:
    char bytes_[N] = {};
};

} // namespace cli
