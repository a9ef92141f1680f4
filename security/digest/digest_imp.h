// DigestImp: the interface each hash algorithm implements, and the registry
// that maps a document's digest id to a new implementation.
#pragma once

#include <cstdint>
#include <memory>

namespace security {

enum DigestId : uint32_t {
    kDigestSha1 = 2,
    kDigestSha256 = 3,
    kDigestSha512 = 4,
    kDigestKeccak256 = 7,
};

class DigestImp {
public:
    virtual ~DigestImp() = default;
    DigestImp(const DigestImp&) = delete;
    DigestImp& operator=(const DigestImp&) = delete;

    // Back to the initial state, keeping outputLength().
    virtual void reset() = 0;
    virtual void update(const uint8_t* data, uint32_t length) = 0;
    // Writes the first outputLength bytes (all of outputLength() when 0). Does not reset.
    virtual void finish(uint8_t* output, uint32_t outputLength) = 0;
    virtual uint32_t blockSize() const = 0;
    // Variant switch hook; false refuses the length.
    virtual bool applyOutputLength(uint32_t length);

    // False below minOutputLength, above maxOutputLength, or when refused; a refusal changes
    // nothing.
    bool setOutputLength(uint32_t length);

    uint32_t minOutputLength() const { return minOutputLength_; }
    uint32_t maxOutputLength() const { return maxOutputLength_; }
    uint32_t outputLength() const { return outputLength_; }
    uint32_t algorithmId() const { return algorithmId_; }
    void setAlgorithmId(uint32_t id) { algorithmId_ = id; }

protected:
    DigestImp(uint32_t minOutputLength, uint32_t maxOutputLength, uint32_t outputLength)
        : minOutputLength_(minOutputLength), maxOutputLength_(maxOutputLength),
          outputLength_(outputLength) {}

private:
    uint32_t minOutputLength_;
    uint32_t maxOutputLength_;
    uint32_t outputLength_;
    uint32_t algorithmId_ = 0;
};

// None for an id outside the registry (2 SHA-1, 3 SHA-256, 4 SHA-512, 7 Keccak-256).
std::unique_ptr<DigestImp> createDigestImp(uint32_t algorithmId);

} // namespace security
