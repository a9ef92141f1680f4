#include "inflate/isal_inflate_engine.h"

namespace inflating {
namespace {

constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kMaxWindowInfo = 7; // 32 KiB, the window zlib inflates with
constexpr uint8_t kPresetDictionary = 0x20;

// RFC 1950 section 2.2, with zlib's refusals: a preset dictionary is refused
// too, since no caller can give one.
bool isAcceptedHeader(const uint8_t header[2]) {
    const uint8_t method = header[0] & 0x0F;
    const uint8_t windowInfo = header[0] >> 4;
    const bool checked = ((header[0] << 8) | header[1]) % 31 == 0;
    const bool dictionary = (header[1] & kPresetDictionary) != 0;
    return checked && method == kMethodDeflate && windowInfo <= kMaxWindowInfo && !dictionary;
}

bool isFinished(const inflate_state& state) {
    return state.block_state == ISAL_BLOCK_FINISH;
}

} // namespace

IsalInflateEngine::IsalInflateEngine() : state_(std::make_unique<inflate_state>()) {
    isal_inflate_init(state_.get());
    startStream();
}

void IsalInflateEngine::startStream() {
    state_->next_in = nullptr;
    state_->avail_in = 0;
    // The header is read here; ISA-L checks the Adler-32 after the data.
    state_->crc_flag = ISAL_ZLIB_NO_HDR_VER;
    state_->hist_bits = 0; // the full 32 KiB window
    headerLength_ = 0;
    failed_ = false;
}

bool IsalInflateEngine::streamEnded() const {
    return isFinished(*state_);
}

int IsalInflateEngine::reset() {
    isal_inflate_reset(state_.get());
    startStream();
    return kInflateOk;
}

bool IsalInflateEngine::readHeader() {
    while (headerLength_ < 2 && state_->avail_in > 0) {
        header_[headerLength_++] = *state_->next_in++;
        --state_->avail_in;
    }
    return headerLength_ < 2 || isAcceptedHeader(header_);
}

int IsalInflateEngine::inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) {
    uint8_t* const output = output_;
    constexpr uint32_t outputSize = kInflatePieceSize;
    // A stream that failed stays failed, as zlib's does.
    if (failed_) {
        return kInflateDamaged;
    }
    // Input is left over only after the end of the stream, which never reads
    // it again.
    if (state_->avail_in == 0) {
        state_->next_in = const_cast<uint8_t*>(chunk);
        state_->avail_in = length;
    }
    if (isFinished(*state_)) {
        return sink.take(output, 0) ? kInflateOk : kInflateSinkRefused;
    }
    if (!readHeader()) {
        failed_ = true;
        return kInflateDamaged;
    }
    bool draining = false;
    for (;;) {
        state_->next_out = output;
        state_->avail_out = outputSize;
        const int result = isal_inflate(state_.get());
        const uint32_t produced = outputSize - state_->avail_out;
        // Every failure of a stream is the data's: ISA-L allocates nothing.
        if (result != ISAL_DECOMP_OK) {
            failed_ = true;
            return kInflateDamaged;
        }
        const bool finished = isFinished(*state_);
        const bool nothingPending = draining && produced == 0 && !finished;
        if (nothingPending) {
            return kInflateOk;
        }
        if (!sink.take(output, produced)) {
            return kInflateSinkRefused;
        }
        const bool outputFull = produced == outputSize;
        if (!outputFull || finished) {
            return kInflateOk;
        }
        // A full buffer may hide output held back in ISA-L's own buffer.
        draining = state_->avail_in == 0;
    }
}

} // namespace inflating
