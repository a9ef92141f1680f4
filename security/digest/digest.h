// Digest: the front object the decoder and SimpleKdf use. Native mode passes
// through to one implementation; widened mode runs up to eight instances side
// by side and folds the surplus of their outputs.
#pragma once

#include "security/digest/digest_imp.h"

#include <cstdint>
#include <memory>

namespace security {

class Digest {
public:
    static constexpr uint32_t kMaxInstances = 8;
    static constexpr uint32_t kMaxOutputLength = 64;

    // Never fails; an unknown id leaves it without implementation.
    explicit Digest(uint32_t algorithmId);
    virtual ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    // Test before any other use; without an implementation update, finish
    // and reset do nothing and setOutputLength answers false.
    bool hasImplementation() const { return instanceCount_ != 0 && implementations_[0]; }
    // Once, on a fresh object, before any input. A length the implementation
    // takes keeps native mode; otherwise the output is widened over
    // ceil(length / native length) instances, and false (nothing changed) when
    // that is more than kMaxInstances.
    bool setOutputLength(uint32_t length);
    // The length finish(out, 0) writes: the native length, or the widened one.
    uint32_t outputLength() const;

    // Widened: each call is split among the instances on its own, so the value
    // depends on how the input was cut into calls.
    void update(const uint8_t* data, uint32_t length);
    // Writes outputLength bytes (outputLength() when 0; a larger length is cut
    // to outputLength()), then resets every instance.
    void finish(uint8_t* output, uint32_t outputLength);
    void reset();

private:
    bool isWidened() const { return requestedLength_ != 0; }
    void foldSurplus(uint8_t* joined, uint32_t joinedLength) const;
    void useInstances(uint32_t count);

    std::unique_ptr<DigestImp> implementations_[kMaxInstances];
    uint32_t requestedLength_ = 0;
    uint32_t instanceCount_ = 1;
};

} // namespace security
