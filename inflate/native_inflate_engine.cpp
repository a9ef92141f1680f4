#include "inflate/native_inflate_engine.h"

#include "inflate/zlib_inflate_engine.h"

#include <algorithm>

namespace inflating {

int NativeInflateEngine::reset() {
    decoder_.reset();
    return kInflateOk;
}

int NativeInflateEngine::inflate(const uint8_t* chunk, uint32_t length, InflateSink& sink) {
    // Input is left over only after the end of the stream, which never reads
    // it again.
    if (decoder_.unread() == 0) {
        // zlib given no input makes no progress and says so (Z_BUF_ERROR);
        // everything the earlier input allowed was decoded then.
        if (length == 0 && !decoder_.ended()) {
            return kInflateOutOfMemory;
        }
        decoder_.give(chunk, length);
    }
    uint64_t handedOn = 0; // of this chunk's output, before the decoder's output()
    for (;;) {
        const DeflateDecoder::Result result = decoder_.run();
        const size_t produced = decoder_.outputLength();
        switch (result) {
        case DeflateDecoder::Result::kOutputFull: {
            // The whole pieces of a full buffer stand: a fault not found yet
            // is found by a later call, as zlib finds it (see the zlib
            // engine). A part piece waits for the rest of its bytes.
            const size_t whole = produced / kInflatePieceSize * kInflatePieceSize;
            if (!handOnPieces(decoder_.output(), whole, sink)) {
                return kInflateSinkRefused;
            }
            handedOn += whole;
            decoder_.release(whole);
            break;
        }
        case DeflateDecoder::Result::kNeedInput:
        case DeflateDecoder::Result::kStreamEnd: {
            const bool ok = handedOn + produced == 0
                                ? sink.take(decoder_.output(), 0)
                                : handOnPieces(decoder_.output(), produced, sink);
            decoder_.release(produced);
            return ok ? kInflateOk : kInflateSinkRefused;
        }
        case DeflateDecoder::Result::kFault: {
            // Never before what was handed on already, whatever the input.
            const uint64_t end =
                std::max(handedOn, pieceEndBeforeFailure(handedOn + produced,
                                                         decoder_.faultFoundWhenWriting()));
            const bool ok =
                handOnPieces(decoder_.output(), static_cast<size_t>(end - handedOn), sink);
            decoder_.release(produced);
            return ok ? kInflateDamaged : kInflateSinkRefused;
        }
        }
    }
}

} // namespace inflating
