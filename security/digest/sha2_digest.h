// SHA-224, SHA-256, SHA-384 and SHA-512 (FIPS 180-4, sections 5 and 6), one
// DigestImp whose output length picks the engine. Registry ids 3 (32 bytes)
// and 4 (64 bytes).
//
// The 64-byte-block variants match FIPS 180-4 for every message below 4 GiB.
// The 128-byte-block variants reserve only 8 bytes for the length in the final
// block: for messages whose length mod 128 is 112 to 119 the final block keeps
// the last message bytes and the 0x80 byte in bytes 112..119 and no extra block
// is used, so those values differ from FIPS 180-4. Stored integrity tags depend
// on this layout; do not "fix" it.
#pragma once

#include "security/digest/digest_imp.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace security {

class Sha2DigestImp {
public:
    virtual ~Sha2DigestImp() = default;
    virtual void reset() = 0;
    virtual void update(const uint8_t* data, uint32_t length) = 0;
    // First outputLength bytes (outputSize() when 0, at most outputSize()). Does not reset.
    virtual void finish(uint8_t* output, uint32_t outputLength) = 0;
    virtual uint32_t blockSize() const = 0;
    virtual uint32_t outputSize() const = 0;
};

namespace detail {

// Compress blockCount consecutive blocks into the eight-word state.
void sha256Compress(uint32_t state[8], const uint8_t* blocks, size_t blockCount);
void sha512Compress(uint64_t state[8], const uint8_t* blocks, size_t blockCount);

// PBKDF2's iteration over HMAC-SHA-256 from the chaining values after the
// inner and outer pad blocks: count times u = HMAC(u), accumulator ^= u, with
// u and accumulator as big-endian words. Two compressions per iteration.
void sha256HmacChain(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
                     uint32_t accumulator[8], uint32_t count);

// Names of the compression variants chosen for this CPU.
const char* sha256ImplementationName();
const char* sha512ImplementationName();

template <unsigned N> struct Sha2Traits;

template <> struct Sha2Traits<224> {
    using Word = uint32_t;
    static constexpr uint32_t kBlockSize = 64;
    static constexpr uint32_t kOutputSize = 28;
    static constexpr Word kInitialState[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                              0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    static void compress(Word* state, const uint8_t* blocks, size_t count) {
        sha256Compress(state, blocks, count);
    }
};

template <> struct Sha2Traits<256> {
    using Word = uint32_t;
    static constexpr uint32_t kBlockSize = 64;
    static constexpr uint32_t kOutputSize = 32;
    static constexpr Word kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static void compress(Word* state, const uint8_t* blocks, size_t count) {
        sha256Compress(state, blocks, count);
    }
};

template <> struct Sha2Traits<384> {
    using Word = uint64_t;
    static constexpr uint32_t kBlockSize = 128;
    static constexpr uint32_t kOutputSize = 48;
    static constexpr Word kInitialState[8] = {
        0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
        0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    static void compress(Word* state, const uint8_t* blocks, size_t count) {
        sha512Compress(state, blocks, count);
    }
};

template <> struct Sha2Traits<512> {
    using Word = uint64_t;
    static constexpr uint32_t kBlockSize = 128;
    static constexpr uint32_t kOutputSize = 64;
    static constexpr Word kInitialState[8] = {
        0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
        0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    static void compress(Word* state, const uint8_t* blocks, size_t count) {
        sha512Compress(state, blocks, count);
    }
};

} // namespace detail

template <unsigned N, typename Traits = detail::Sha2Traits<N>>
class Sha2Bridge final : public Sha2DigestImp {
public:
    using Word = typename Traits::Word;
    static constexpr uint32_t kBlockSize = Traits::kBlockSize;
    static constexpr uint32_t kOutputSize = Traits::kOutputSize;

    Sha2Bridge() { reset(); }
    ~Sha2Bridge() override;

    void reset() override;
    void update(const uint8_t* data, uint32_t length) override;
    void finish(uint8_t* output, uint32_t outputLength) override;
    uint32_t blockSize() const override { return kBlockSize; }
    uint32_t outputSize() const override { return kOutputSize; }

    // Chaining value after whole blocks only; used to precompute keyed states.
    const Word* chainingState() const { return state_; }
    uint32_t bufferedLength() const { return bufferedLength_; }

private:
    Word state_[8];
    uint8_t buffer_[kBlockSize];
    uint32_t bufferedLength_ = 0;
    uint32_t blockCount_ = 0;
};

extern template class Sha2Bridge<224>;
extern template class Sha2Bridge<256>;
extern template class Sha2Bridge<384>;
extern template class Sha2Bridge<512>;

class Sha2Digest : public DigestImp {
public:
    static constexpr uint32_t kDefaultOutputLength = 32;

    // 0 means the default, SHA-256; 28, 32, 48, 64 pick SHA-224/256/384/512.
    explicit Sha2Digest(uint32_t outputLength = 0);
    ~Sha2Digest() override;

    void reset() override { engine_->reset(); }
    void update(const uint8_t* data, uint32_t length) override { engine_->update(data, length); }
    void finish(uint8_t* output, uint32_t outputLength) override {
        engine_->finish(output, outputLength);
    }
    uint32_t blockSize() const override { return engine_->blockSize(); }
    // 28, 32, 48, 64: a new engine in its initial state (input held so far is lost).
    bool applyOutputLength(uint32_t length) override;

    // For HMAC's precomputed pad states: the SHA-256 chaining value, available
    // when only whole blocks have been absorbed.
    using ChainingState = uint32_t[8];
    bool exportChainingState(ChainingState& state) const;
    static void hmacChain(const ChainingState& inner, const ChainingState& outer, uint8_t* u,
                          uint8_t* accumulator, uint32_t count);

private:
    std::unique_ptr<Sha2DigestImp> engine_;
};

} // namespace security
