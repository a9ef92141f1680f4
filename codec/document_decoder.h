// DocumentDecoder and its three steps: readPreamble checks the plain preamble
// and creates the cipher; decode derives the key from the user's credentials
// (codec/key_setup.h) and runs decodeWithKey, whose entry loop decrypts,
// inflates, verifies and writes every entry. Results are 0 or a negative
// DecodeError code.
#pragma once

#include "codec/buffered_input.h"
#include "codec/decode_detail.h"
#include "codec/decode_error.h"
#include "codec/piece_pipeline.h"
#include "codec/preamble.h"
#include "codec/sealvane_curator.h"
#include "codec/sv_stream.h"
#include "security/cipher/cipher.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

namespace codec {

struct DocumentDecoder {
    // source is positioned at the document's first byte; everything is borrowed.
    DocumentDecoder(SVReader* source, SVDecodeWriter* output,
                    SealvaneCuratorBase* observer = nullptr)
        : input(source), output(output), observer(observer) {}

    uint8_t documentSalt[kSaltSize] = {};
    BufferedInput input;
    SVDecodeWriter* output;
    SealvaneCuratorBase* observer;
    std::unique_ptr<security::Cipher> cipher;
    // As stored (big-endian) until the decode has digested it, then host order.
    uint8_t preamble[kPreambleSize] = {};
    // The calendar clock the expiry test reads once per decode.
    std::time_t (*clock)(std::time_t*) = &std::time;
    // Whether the writer and the digest run on threads of their own (see
    // DecodeThreading); a decode with an observer always runs on one thread.
    DecodeThreading threading = DecodeThreading::kAutomatic;
    // When set, a failed entry loop records there which entry failed and how.
    DecodeDetail* detail = nullptr;
    // Told of each deflated entry of a document without integrity tags whose
    // compressed data ended before its deflate stream did (a stream of its
    // own, cut short or missing its Adler-32 trailer): the entry decodes, but
    // nothing has verified its content. On the decoding thread, before the
    // entry is closed.
    std::function<void(int64_t index, const char* name)> onStreamEndedEarly;
};

// Reads and checks the preamble (and the 0x0103 salt) and creates the cipher
// with the document's key length. Codes in the order checked: -14 (fewer than
// 30 bytes), -1, -3, -5, -6 (a key length the block cipher refuses, or an AES
// one of 17 to 31 bytes other than 24, which has no key schedule), -14 (salt).
DecodeError readPreamble(DocumentDecoder& decoder);

// The whole decode: readPreamble, the key from userName then password (null is
// the empty text) through the document's key derivation, then decodeWithKey.
DecodeError decode(DocumentDecoder& decoder, const char* userName, const char* password,
                   bool ignoreExpiry);

// Decodes with a ready key of the cipher's key length, after readPreamble.
DecodeError decodeWithKey(DocumentDecoder& decoder, const uint8_t* key, uint32_t keyLength,
                          bool ignoreExpiry);

} // namespace codec
