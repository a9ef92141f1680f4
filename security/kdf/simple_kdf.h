// SimpleKdf: one pass of a Digest over every input, each followed by a 4-byte
// length trailer, with the output widened by the Digest to the key length.
// The key set-up uses it over SHA-1 (id 2) for keys of 8 to 32 bytes.
#pragma once

#include "security/digest/digest.h"
#include "security/kdf/key_derivation_function.h"

#include <cstdint>

namespace security {

class SimpleKdf final : public PasswordKeyDerivationFunction {
public:
    // Check valid() before any other use.
    SimpleKdf(uint32_t algorithmId, uint32_t outputLength);
    ~SimpleKdf() override = default;

    // False when the id names no digest or the length needs more than eight
    // instances; such an object must not be used.
    bool valid() const { return valid_; }
    uint32_t outputLength() const { return outputLength_; }

    void reset() override;
    // The data, then its trailer: the complement of BE32((length mod 65536) << 16).
    void update(const uint8_t* data, uint32_t length) override;
    // Writes outputLength() bytes, or only the first `length` when the caller
    // asks for fewer; bytes past outputLength() are never touched. Resets.
    void derive(uint8_t* output, uint32_t length) override;

    static void makeTrailer(uint8_t trailer[4], uint32_t length);

private:
    Digest digest_;
    uint32_t outputLength_;
    bool valid_;
};

} // namespace security
