// SealvaneCuratorBase: an optional observer of a decode. The decoder copies the
// converted preamble into it before the first header and calls the hooks
// marked "called" below; every hook has a harmless default, so an observer
// overrides only what it watches. Hooks 0, 1, 2, 3 and 7 to 11 are part of the
// interface but no decoding operation calls them.
#pragma once

#include "codec/preamble.h"

#include <cstdint>

namespace codec {

class SealvaneCuratorBase {
public:
    virtual ~SealvaneCuratorBase();

    // Slots 0 and 1: queries that no decoding operation makes; they carry nothing.
    virtual int unusedQuery0() { return 0; }
    virtual int unusedQuery1() { return 0; }
    // Slots 2 and 3: the observer's own user name and password, none by default.
    virtual const char* userName() { return nullptr; }
    virtual const char* password() { return nullptr; }
    // Slot 4, called: format 0x0103, the document salt, before the first header.
    virtual void onSalt(const uint8_t* /*salt*/, uint32_t /*length*/) {}
    // Slot 5, called in place of the expiry test, with the entry's name and its
    // decrypted header bytes. Entry 0: header from its first byte, shownLength
    // the record size, blockSize the cipher's block size. Later entries: header
    // from its second byte, shownLength the block size, blockSize 0.
    virtual void onEntryHeader(const char* /*name*/, const uint8_t* /*header*/,
                               uint32_t /*shownLength*/, uint32_t /*blockSize*/) {}
    // Slot 6, called: the padding after an entry's content, once per padded entry.
    virtual void onPadding(const uint8_t* /*padding*/, uint32_t /*length*/) {}
    // Slot 7: notice of a successful decode.
    virtual void onDecoded() {}
    // Slots 8 to 11: a notice and queries that no decoding operation makes.
    virtual void unusedNotice8() {}
    virtual int unusedQuery9() { return 0; }
    virtual int unusedQuery10() { return 0; }
    virtual int unusedQuery11() { return 0; }
    // Slot 12, called: after every successful write to the output, the bytes written.
    virtual void onOutput(const uint8_t* /*data*/, uint32_t /*length*/) {}

    // Host-order copy of the preamble, filled by the decoder.
    uint8_t preamble[kPreambleSize] = {};
};

} // namespace codec
