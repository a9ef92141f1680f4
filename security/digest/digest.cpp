// Digest: native pass-through, or widened output from up to eight instances.
#include "security/digest/digest.h"

#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <algorithm>
#include <cstring>

namespace security {

Digest::Digest(uint32_t algorithmId) {
    implementations_[0] = createDigestImp(algorithmId);
}

Digest::~Digest() = default;

uint32_t Digest::outputLength() const {
    if (!hasImplementation()) {
        return 0;
    }
    return isWidened() ? requestedLength_ : implementations_[0]->outputLength();
}

bool Digest::setOutputLength(uint32_t length) {
    if (!hasImplementation()) {
        return false;
    }
    if (implementations_[0]->setOutputLength(length) || length == 0) {
        requestedLength_ = 0; // native, at the new or the current length
        useInstances(1);
        return true;
    }
    const uint32_t instanceLength = implementations_[0]->outputLength();
    const uint32_t needed = (length + instanceLength - 1) / instanceLength;
    if (needed > kMaxInstances) {
        return false; // nothing changed: the object stays as it was
    }
    requestedLength_ = length;
    useInstances(needed);
    for (uint32_t i = 1; i < instanceCount_; ++i) {
        implementations_[i]->setOutputLength(instanceLength);
    }
    return true;
}

// Creates the missing instances of entry 0's algorithm, destroys the surplus.
void Digest::useInstances(uint32_t count) {
    const uint32_t algorithmId = implementations_[0]->algorithmId();
    for (uint32_t i = 1; i < kMaxInstances; ++i) {
        if (i >= count) {
            implementations_[i].reset();
        } else if (!implementations_[i]) {
            implementations_[i] = createDigestImp(algorithmId);
        }
    }
    instanceCount_ = count;
}

void Digest::update(const uint8_t* data, uint32_t length) {
    if (!hasImplementation()) {
        return; // callers test hasImplementation first; never dereference nothing
    }
    if (instanceCount_ == 1) {
        implementations_[0]->update(data, length);
        return;
    }
    const uint32_t share = length / instanceCount_;
    const uint32_t last = instanceCount_ - 1;
    for (uint32_t i = 0; i < last; ++i) {
        implementations_[i]->update(data + i * share, share);
    }
    implementations_[last]->update(data + last * share, length - last * share);
}

void Digest::finish(uint8_t* output, uint32_t outputLength) {
    if (!hasImplementation()) {
        return;
    }
    if (!isWidened()) {
        implementations_[0]->finish(output, outputLength);
        reset();
        return;
    }
    uint8_t joined[kMaxInstances * kMaxOutputLength];
    const uint32_t instanceLength = implementations_[0]->outputLength();
    for (uint32_t i = 0; i < instanceCount_; ++i) {
        implementations_[i]->finish(joined + i * instanceLength, 0);
    }
    foldSurplus(joined, instanceCount_ * instanceLength);
    const uint32_t written =
        outputLength == 0 ? requestedLength_ : std::min(outputLength, requestedLength_);
    std::memcpy(output, joined, written);
    secureWipe(joined, sizeof joined);
    reset();
}

// XORs the words past requestedLength cyclically over the requested words, when
// the surplus is shorter than the output and holds at least one whole word.
void Digest::foldSurplus(uint8_t* joined, uint32_t joinedLength) const {
    const uint32_t surplus = joinedLength - requestedLength_;
    if (surplus >= requestedLength_ || surplus < 4) {
        return;
    }
    const uint32_t outputWords = requestedLength_ / 4;
    const uint32_t surplusWords = surplus / 4;
    const uint8_t* surplusStart = joined + requestedLength_;
    for (uint32_t j = 0; j < outputWords; ++j) {
        // Whole 4-byte groups are XORed, so the load order cancels out.
        const uint32_t word = loadBigEndian32(joined + 4 * j) ^
                              loadBigEndian32(surplusStart + 4 * (j % surplusWords));
        storeBigEndian32(joined + 4 * j, word);
    }
}

void Digest::reset() {
    if (!hasImplementation()) {
        return;
    }
    for (uint32_t i = 0; i < instanceCount_; ++i) {
        implementations_[i]->reset();
    }
}

} // namespace security
