// SecretBuffer: credential bytes are zero once the buffer is wiped or gone.
#include "cli/secret_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace {

bool allZero(const volatile unsigned char* bytes, size_t size) {
    for (size_t index = 0; index < size; ++index) {
        if (bytes[index] != 0) {
            return false;
        }
    }
    return true;
}

TEST(SecretBuffer, StartsEmptyAndWipeLeavesOnlyZeroBytes) {
    cli::SecretBuffer<128> buffer;
    EXPECT_STREQ(buffer.c_str(), "");
    static_assert(cli::SecretBuffer<128>::capacity() == 128);
    std::memset(buffer.data(), 'p', 127);
    buffer.wipe();
    EXPECT_TRUE(allZero(reinterpret_cast<unsigned char*>(buffer.data()), 128));
}

// The storage a destroyed buffer leaves behind holds no secret byte: the
// wipe in its destructor is one the compiler cannot drop.
TEST(SecretBuffer, DestructionLeavesOnlyZeroBytes) {
    alignas(cli::SecretBuffer<128>) unsigned char storage[sizeof(cli::SecretBuffer<128>)];
    auto* buffer = new (storage) cli::SecretBuffer<128>;
    std::strcpy(buffer->data(), "a password that must not stay");
    ASSERT_FALSE(allZero(storage, sizeof storage));
    buffer->~SecretBuffer();
    EXPECT_TRUE(allZero(storage, sizeof storage));
}

} // namespace
