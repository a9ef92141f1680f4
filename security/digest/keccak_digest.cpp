// KeccakF1600Digest: picks the sponge engine for the output length.
#include "security/digest/keccak_digest.h"

namespace security {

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
    default:
        return false;
    }
}

} // namespace security
