// The digest registry and the DigestImp length switch.
#include "security/digest/digest_imp.h"

#include "security/digest/keccak_digest.h"
#include "security/digest/sha1_digest.h"
#include "security/digest/sha2_digest.h"

namespace security {

// By default a length is accepted once it has passed the bounds check; an algorithm overrides this
// to switch variant or refuse.
bool DigestImp::applyOutputLength(uint32_t) {
    return true;
}

bool DigestImp::setOutputLength(uint32_t length) {
    const bool withinBounds = length >= minOutputLength_ && length <= maxOutputLength_;
    // The hook runs only for lengths within the inclusive bounds, and before outputLength_
    // changes, so during the call outputLength() still reports the old length.
    if (!withinBounds || !applyOutputLength(length)) {
        return false;
    }
    outputLength_ = length;
    return true;
}

namespace {

struct RegistryEntry {
    uint32_t algorithmId;
    std::unique_ptr<DigestImp> (*create)(uint32_t initialOutputLength);
    uint32_t initialOutputLength;
};

// The length argument is ignored; it is there to fit the table's function pointer type.
std::unique_ptr<DigestImp> createSha1(uint32_t) {
    return std::make_unique<SHA1Digest>();
}

std::unique_ptr<DigestImp> createKeccak(uint32_t length) {
    return std::make_unique<KeccakF1600Digest>(length);
}

std::unique_ptr<DigestImp> createSha2(uint32_t length) {
    return std::make_unique<Sha2Digest>(length);
}

// The ids are stored in documents; the table must never grow silently.
constexpr RegistryEntry kRegistry[] = {
    {kDigestSha1, createSha1, 0},
    {kDigestKeccak256, createKeccak, 32},
    {kDigestSha256, createSha2, 32},
    {kDigestSha512, createSha2, 64},
};

} // namespace

std::unique_ptr<DigestImp> createDigestImp(uint32_t algorithmId) {
    for (const RegistryEntry& entry : kRegistry) {
        if (entry.algorithmId != algorithmId) {
            continue;
        }
        std::unique_ptr<DigestImp> imp = entry.create(entry.initialOutputLength);
        // One class can serve several ids, as Sha2Digest does, so the object records which one it
        // was made for; Digest reads it back to create matching instances.
        imp->setAlgorithmId(algorithmId);
        return imp;
    }
    return nullptr;
}

} // namespace security
