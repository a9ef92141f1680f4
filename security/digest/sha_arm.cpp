// SHA-1 and SHA-256 on the ARMv8 Cryptography Extensions. This file alone is
// compiled with the crypto extension enabled, and only where TESMERA_ARM_CRYPTO
// is set (security/digest/CMakeLists.txt); nothing in it runs before
// digestVariantSupported(DigestVariant::kArmCe) has said the processor has the
// instructions.
#include "security/digest/sha_arm.h"

#include "security/digest/sha_constants.h"

#include <arm_neon.h>

namespace security::detail {

namespace {

// Message words are big-endian: one byte reversal within each 32-bit lane.
inline uint32x4_t loadMessageWords(const uint8_t* bytes) {
    return vreinterpretq_u32_u8(vrev32q_u8(vld1q_u8(bytes)));
}

} // namespace

namespace sha1_arm {

namespace {

// The instructions hold A, B, C, D in one vector (A in lane 0) and E apart.
// sha1c, sha1p and sha1m run four steps with Ch, Parity and Maj on four words
// of W + K; sha1h gives the E of the next four steps, rotl(A, 30) of the
// current A.
#define SHA1_ARM_FOUR(step, wk)                                                                    \
    do {                                                                                           \
        const uint32_t nextE = vsha1h_u32(vgetq_lane_u32(abcd, 0));                                \
        abcd = step(abcd, e, wk);                                                                  \
        e = nextE;                                                                                 \
    } while (0)

// W(t) = rotl1(W(t-3) ^ W(t-8) ^ W(t-14) ^ W(t-16)), four words at a time:
// sha1su0 XORs W(t-16), W(t-14) and W(t-8), sha1su1 adds W(t-3) and rotates.
#define SHA1_ARM_SCHEDULE(w0, w1, w2, w3) w0 = vsha1su1q_u32(vsha1su0q_u32(w0, w1, w2), w3)

} // namespace

void compressBlocks(uint32_t state[5], const uint8_t* blocks, size_t blockCount) {
    const uint32x4_t k0 = vdupq_n_u32(kSha1StepConstants[0]);
    const uint32x4_t k1 = vdupq_n_u32(kSha1StepConstants[1]);
    const uint32x4_t k2 = vdupq_n_u32(kSha1StepConstants[2]);
    const uint32x4_t k3 = vdupq_n_u32(kSha1StepConstants[3]);
    uint32x4_t abcd = vld1q_u32(state);
    uint32_t e = state[4];
    for (; blockCount != 0; --blockCount, blocks += 64) {
        const uint32x4_t startAbcd = abcd;
        const uint32_t startE = e;
        uint32x4_t w0 = loadMessageWords(blocks);
        uint32x4_t w1 = loadMessageWords(blocks + 16);
        uint32x4_t w2 = loadMessageWords(blocks + 32);
        uint32x4_t w3 = loadMessageWords(blocks + 48);
        // Steps 0-15 on the loaded words; the step function of a group of
        // four is the one of its twenty (groups 0-4 Ch, 5-9 Parity, 10-14
        // Maj, 15-19 Parity).
        SHA1_ARM_FOUR(vsha1cq_u32, vaddq_u32(w0, k0));
        SHA1_ARM_FOUR(vsha1cq_u32, vaddq_u32(w1, k0));
        SHA1_ARM_FOUR(vsha1cq_u32, vaddq_u32(w2, k0));
        SHA1_ARM_FOUR(vsha1cq_u32, vaddq_u32(w3, k0));
        // Groups 4-7: Ch for group 4, Parity from group 5 on.
        SHA1_ARM_SCHEDULE(w0, w1, w2, w3);
        SHA1_ARM_FOUR(vsha1cq_u32, vaddq_u32(w0, k0));
        SHA1_ARM_SCHEDULE(w1, w2, w3, w0);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w1, k1));
        SHA1_ARM_SCHEDULE(w2, w3, w0, w1);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w2, k1));
        SHA1_ARM_SCHEDULE(w3, w0, w1, w2);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w3, k1));
        // Groups 8-11: Parity for 8 and 9, Maj from 10 on.
        SHA1_ARM_SCHEDULE(w0, w1, w2, w3);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w0, k1));
        SHA1_ARM_SCHEDULE(w1, w2, w3, w0);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w1, k1));
        SHA1_ARM_SCHEDULE(w2, w3, w0, w1);
        SHA1_ARM_FOUR(vsha1mq_u32, vaddq_u32(w2, k2));
        SHA1_ARM_SCHEDULE(w3, w0, w1, w2);
        SHA1_ARM_FOUR(vsha1mq_u32, vaddq_u32(w3, k2));
        // Groups 12-15: Maj for 12 to 14, Parity for 15.
        SHA1_ARM_SCHEDULE(w0, w1, w2, w3);
        SHA1_ARM_FOUR(vsha1mq_u32, vaddq_u32(w0, k2));
        SHA1_ARM_SCHEDULE(w1, w2, w3, w0);
        SHA1_ARM_FOUR(vsha1mq_u32, vaddq_u32(w1, k2));
        SHA1_ARM_SCHEDULE(w2, w3, w0, w1);
        SHA1_ARM_FOUR(vsha1mq_u32, vaddq_u32(w2, k2));
        SHA1_ARM_SCHEDULE(w3, w0, w1, w2);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w3, k3));
        // Groups 16-19: Parity.
        SHA1_ARM_SCHEDULE(w0, w1, w2, w3);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w0, k3));
        SHA1_ARM_SCHEDULE(w1, w2, w3, w0);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w1, k3));
        SHA1_ARM_SCHEDULE(w2, w3, w0, w1);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w2, k3));
        SHA1_ARM_SCHEDULE(w3, w0, w1, w2);
        SHA1_ARM_FOUR(vsha1pq_u32, vaddq_u32(w3, k3));
        abcd = vaddq_u32(abcd, startAbcd);
        e += startE;
    }
    vst1q_u32(state, abcd);
    state[4] = e;
}

#undef SHA1_ARM_SCHEDULE
#undef SHA1_ARM_FOUR

} // namespace sha1_arm

namespace sha256_arm {

namespace {

// The instructions keep the working variables as two vectors in their natural
// order, abcd and efgh. sha256h gives the new A..D of four rounds from both
// and four words of K + W, sha256h2 the new E..H from the old A..D.
struct State {
    uint32x4_t abcd;
    uint32x4_t efgh;
};

[[gnu::always_inline]] inline void fourRounds(State& s, uint32x4_t kw) {
    const uint32x4_t abcd = s.abcd;
    s.abcd = vsha256hq_u32(abcd, s.efgh, kw);
    s.efgh = vsha256h2q_u32(s.efgh, abcd, kw);
}

[[gnu::always_inline]] inline uint32x4_t roundConstants(int group) {
    return vld1q_u32(kSha256RoundConstants + 4 * group);
}

// Message words 4g .. 4g + 3 from the four groups before them: sha256su0
// adds sigma0(W(t-15)) to W(t-16), sha256su1 adds W(t-7) and sigma1(W(t-2)).
[[gnu::always_inline]] inline uint32x4_t nextGroup(uint32x4_t w0, uint32x4_t w1, uint32x4_t w2,
                                                   uint32x4_t w3) {
    return vsha256su1q_u32(vsha256su0q_u32(w0, w1), w2, w3);
}

// The 64 rounds from the sixteen message words in x0..x3; the caller adds
// the chaining value. kw2 and kw3 may carry K + W of groups 2 and 3
// precomputed.
[[gnu::always_inline]] inline void rounds(State& s, uint32x4_t x0, uint32x4_t x1, uint32x4_t x2,
                                          uint32x4_t x3, uint32x4_t kw2, uint32x4_t kw3) {
    fourRounds(s, vaddq_u32(x0, roundConstants(0)));
    fourRounds(s, vaddq_u32(x1, roundConstants(1)));
    fourRounds(s, kw2);
    fourRounds(s, kw3);
#pragma GCC unroll 12
    for (int group = 4; group < 16; group += 4) {
        x0 = nextGroup(x0, x1, x2, x3);
        fourRounds(s, vaddq_u32(x0, roundConstants(group)));
        x1 = nextGroup(x1, x2, x3, x0);
        fourRounds(s, vaddq_u32(x1, roundConstants(group + 1)));
        x2 = nextGroup(x2, x3, x0, x1);
        fourRounds(s, vaddq_u32(x2, roundConstants(group + 2)));
        x3 = nextGroup(x3, x0, x1, x2);
        fourRounds(s, vaddq_u32(x3, roundConstants(group + 3)));
    }
}

[[gnu::always_inline]] inline void addInto(State& s, const State& start) {
    s.abcd = vaddq_u32(s.abcd, start.abcd);
    s.efgh = vaddq_u32(s.efgh, start.efgh);
}

[[gnu::always_inline]] inline State loadState(const uint32_t state[8]) {
    return State{vld1q_u32(state), vld1q_u32(state + 4)};
}

} // namespace

void compressBlocks(uint32_t state[8], const uint8_t* blocks, size_t blockCount) {
    State s = loadState(state);
    for (; blockCount != 0; --blockCount, blocks += 64) {
        const State start = s;
        const uint32x4_t x0 = loadMessageWords(blocks);
        const uint32x4_t x1 = loadMessageWords(blocks + 16);
        const uint32x4_t x2 = loadMessageWords(blocks + 32);
        const uint32x4_t x3 = loadMessageWords(blocks + 48);
        rounds(s, x0, x1, x2, x3, vaddq_u32(x2, roundConstants(2)),
               vaddq_u32(x3, roundConstants(3)));
        addInto(s, start);
    }
    vst1q_u32(state, s.abcd);
    vst1q_u32(state + 4, s.efgh);
}

// PBKDF2's iteration entirely in registers: u, the accumulator and both pad
// states stay in vectors from the first iteration to the last. Each block is
// a 32-byte message after a 64-byte key block, so its last eight words (the
// padding and the bit length 768) and their K + W are constants.
void hmacChain(const uint32_t inner[8], const uint32_t outer[8], uint32_t u[8],
               uint32_t accumulator[8], uint32_t count) {
    const State innerStart = loadState(inner);
    const State outerStart = loadState(outer);
    const uint32_t padWords[4] = {0x80000000u, 0, 0, 0};
    const uint32_t lengthWords[4] = {0, 0, 0, (64 + 32) * 8};
    const uint32x4_t pad2 = vld1q_u32(padWords);
    const uint32x4_t pad3 = vld1q_u32(lengthWords);
    const uint32x4_t kw2 = vaddq_u32(pad2, roundConstants(2));
    const uint32x4_t kw3 = vaddq_u32(pad3, roundConstants(3));
    uint32x4_t u0 = vld1q_u32(u);
    uint32x4_t u1 = vld1q_u32(u + 4);
    uint32x4_t sum0 = vld1q_u32(accumulator);
    uint32x4_t sum1 = vld1q_u32(accumulator + 4);
    for (; count != 0; --count) {
        State s = innerStart;
        rounds(s, u0, u1, pad2, pad3, kw2, kw3);
        addInto(s, innerStart);
        const State innerHash = s;
        s = outerStart;
        rounds(s, innerHash.abcd, innerHash.efgh, pad2, pad3, kw2, kw3);
        addInto(s, outerStart);
        u0 = s.abcd;
        u1 = s.efgh;
        sum0 = veorq_u32(sum0, u0);
        sum1 = veorq_u32(sum1, u1);
    }
    vst1q_u32(u, u0);
    vst1q_u32(u + 4, u1);
    vst1q_u32(accumulator, sum0);
    vst1q_u32(accumulator + 4, sum1);
}

} // namespace sha256_arm

} // namespace security::detail
