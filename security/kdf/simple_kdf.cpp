/*
 * Runs every input and a trailer made from its length through one digest; when the constructor
 * finds the settings unusable, update and derive return at once and the output buffer stays
 * untouched.
 */
#include "security/kdf/simple_kdf.h"

#include "security/common/byte_order.h"

namespace security {

SimpleKdf::SimpleKdf(uint32_t algorithmId, uint32_t outputLength)
    : digest_(algorithmId), outputLength_(outputLength),
      valid_(digest_.setOutputLength(outputLength)) {
    if (valid_) {
        outputLength_ = digest_.outputLength();
    }
}

void SimpleKdf::reset() {
    if (valid_) {
        digest_.reset();
    }
}

void SimpleKdf::makeTrailer(uint8_t trailer[4], uint32_t length) {
    // Length 5 gives 0x00050000, complemented 0xFFFAFFFF, stored as FF FA FF FF.
    storeBigEndian32(trailer, ~((length & 0xffffu) << 16));
}

void SimpleKdf::update(const uint8_t* data, uint32_t length) {
    if (!valid_) {
        return;
    }
    uint8_t trailer[4];
    makeTrailer(trailer, length);
    // Two calls, not one: in widened mode each is split among the instances.
    digest_.update(data, length);
    digest_.update(trailer, sizeof trailer);
}

void SimpleKdf::derive(uint8_t* output, uint32_t length) {
    if (!valid_) {
        return;
    }
    // With outputLength_ 16, a length of 10 passes 10, while 0, 16 or 20 pass 0 for the full
    // output.
    const bool shorterBuffer = length != 0 && length < outputLength_;
    digest_.finish(output, shorterBuffer ? length : 0);
}

} // namespace security
