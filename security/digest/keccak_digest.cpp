// KeccakF1600Digest: picks the sponge engine for the output length.
#include "security/digest/keccak_digest.h"

namespace security {

// Maps an output length in bytes to one of four sponge engines and lends the Keccak-256 state to
// HMAC. Each accepted length builds a fresh engine, to which reset, update and finish forward, so
// construction has to leave one in place. States taken with exportChainingState after the pad
// blocks serve as the inner and outer arguments of hmacChain, which needs no instance.
KeccakF1600Digest::KeccakF1600Digest(uint32_t outputLength)
    : DigestImp(28, 64, kDefaultOutputLength) {
    setOutputLength(outputLength == 0 ? kDefaultOutputLength : outputLength);
    if (!engine_) {
        setOutputLength(kDefaultOutputLength); // an unusable length falls back to Keccak-256
    }
}

KeccakF1600Digest::~KeccakF1600Digest() = default;

bool KeccakF1600Digest::applyOutputLength(uint32_t length) {
    switch (length) {
    case 28:
        engine_ = std::make_unique<KeccakSpongeBridge<Keccak224Sponge>>();
        return true;
    case 32:
        engine_ = std::make_unique<KeccakSpongeBridge<Keccak256Sponge>>();
        return true;
    case 48:
        engine_ = std::make_unique<KeccakSpongeBridge<Keccak384Sponge>>();
        return true;
    case 64:
        engine_ = std::make_unique<KeccakSpongeBridge<Keccak512Sponge>>();
        return true;
    // The current engine stays untouched, so a refused length keeps the earlier width and its
    // absorbed input.
    default:
        return false;
    }
}

bool KeccakF1600Digest::exportChainingState(ChainingState& state) const {
    // The cast gives null for the other three widths, whose rates differ from the 136 bytes that
    // hmacChain works with.
    const auto* sponge = dynamic_cast<const KeccakSpongeBridge<Keccak256Sponge>*>(engine_.get());
    if (sponge == nullptr || !sponge->blockAligned()) {
        return false;
    }
    std::copy(sponge->lanes(), sponge->lanes() + 25, state);
    return true;
}

void KeccakF1600Digest::hmacChain(const ChainingState& inner, const ChainingState& outer,
                                  uint8_t* u, uint8_t* accumulator, uint32_t count) {
    // Four lanes are the 32 bytes of a Keccak-256 output.
    uint64_t uLanes[4], accumulatorLanes[4];
    for (int i = 0; i < 4; ++i) {
        uLanes[i] = loadLittleEndian64(u + 8 * i); // state byte order
        accumulatorLanes[i] = loadLittleEndian64(accumulator + 8 * i);
    }
    detail::keccak256HmacChain(inner, outer, uLanes, accumulatorLanes, count);
    for (int i = 0; i < 4; ++i) {
        storeLittleEndian64(u + 8 * i, uLanes[i]);
        storeLittleEndian64(accumulator + 8 * i, accumulatorLanes[i]);
    }
    secureWipe(uLanes, sizeof uLanes);
    secureWipe(accumulatorLanes, sizeof accumulatorLanes);
}

} // namespace security
