// copySection: moves one entry's content from the input to a writer, in
// chunks of at most 2048 bytes decrypted in place, inflating them when the
// inflater is active, and feeding every delivered byte to the integrity digest.
#pragma once

#include "codec/buffered_input.h"
#include "codec/inflater.h"
#include "codec/piece_pipeline.h"
#include "codec/plain_input.h"
#include "codec/sealvane_curator.h"
#include "codec/sv_stream.h"
#include "security/cipher/cipher.h"
#include "security/digest/digest.h"

#include <cstdint>

namespace codec {

// Reads contentLength bytes, rounded up to whole cipher blocks (the rounding
// is padding, handed to the observer's onPadding). Returns
// the number of bytes delivered to the writer (at most INT_MAX, so that a
// huge entry never reads as a failure), or a negative decode code:
// -14 when the input ends early (or the padded length does not fit 32 bits),
// -13 when the writer refuses bytes, -8/-16 when inflate fails.
// With a pipeline (and no observer) the pieces go to it instead of the writer
// and the digest; a refusal may then show only at the pipeline's settle().
int copySection(SVWriter& writer, uint32_t contentLength, PlainInput& input, Inflater& inflater,
                security::Digest* digest, SealvaneCuratorBase* observer,
                PiecePipeline* pipeline = nullptr);

// The same, decrypting with cipher (which may be null) on this thread.
int copySection(SVWriter& writer, uint32_t contentLength, BufferedInput& input, Inflater& inflater,
                security::Cipher* cipher, security::Digest* digest, SealvaneCuratorBase* observer,
                PiecePipeline* pipeline = nullptr);

// writer.write, then the observer's onOutput with the same bytes when it succeeded.
bool writeOutput(SVWriter& writer, const uint8_t* data, uint32_t length,
                 SealvaneCuratorBase* observer);

} // namespace codec
