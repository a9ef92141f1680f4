/*
 * Feeds a key object's bytes to update() through a temporary copy, which is wiped once update()
 * returns.
 */
#include "security/kdf/key_derivation_function.h"

#include "security/common/secure_wipe.h"

#include <memory>

namespace security {

void KeyDerivationFunction::updateFromKey(const KeySource& key) {
    constexpr uint32_t kStackLength = 256;
    const uint32_t length = key.length();
    uint8_t stackBuffer[kStackLength];
    std::unique_ptr<uint8_t[]> heapBuffer;
    uint8_t* buffer = stackBuffer;
    // 256 bytes still fit the stack; 257 go to the heap, which heapBuffer frees after the wipe.
    if (length > kStackLength) {
        heapBuffer = std::make_unique<uint8_t[]>(length);
        buffer = heapBuffer.get();
    }
    key.copyTo(buffer);
    update(buffer, length);
    secureWipe(buffer, length);
}

} // namespace security
