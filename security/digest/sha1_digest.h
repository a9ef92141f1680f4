// SHA-1 (FIPS 180-4, section 6.1), fixed 20-byte output, registry id 2.
#pragma once

#include "security/digest/digest_imp.h"

#include <cstddef>
#include <cstdint>

namespace security {

class SHA1Digest : public DigestImp {
public:
    static constexpr uint32_t kOutputSize = 20;
    static constexpr uint32_t kBlockSize = 64;

    SHA1Digest();
    // Wipes the state and the partial block: they hold what was hashed.
    ~SHA1Digest() override;

    void reset() override;
    // One call must stay below 2^29 bytes: the bit count is formed in 32 bits.
    void update(const uint8_t* data, uint32_t length) override;
    // Writes the first outputLength bytes (all 20 when 0, at most 20). Does not reset.
    void finish(uint8_t* output, uint32_t outputLength) override;
    uint32_t blockSize() const override { return kBlockSize; }

private:
    uint32_t state_[5];
    uint64_t bitCount_ = 0;
    uint8_t buffer_[kBlockSize];
};

namespace detail {
// Compresses blockCount consecutive 64-byte blocks into state.
void sha1Compress(uint32_t state[5], const uint8_t* blocks, size_t blockCount);
// Name of the compression variant chosen for this CPU.
const char* sha1ImplementationName();
} // namespace detail

} // namespace security
