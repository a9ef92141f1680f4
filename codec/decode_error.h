// The decoder's result codes: 0 for success, a negative code for each failure.
// The front end maps them to messages; their values are part of the exit status.
#pragma once

namespace codec {

enum DecodeError : int {
    kDecodeOk = 0,
    kErrorNotDocument = -1,        // magic is not "emdf"
    kErrorShortPreamble = -2,      // document information read: fewer than 30 bytes
    kErrorVersion = -3,            // version neither 0x0102 nor 0x0103
    kErrorCorrupt = -4,            // header check, entry name or integrity tag failed
    kErrorUnknownCipher = -5,      // cipher id names no algorithm
    kErrorKeyLength = -6,          // key length refused, or key of the wrong length
    kErrorUnknownDigest = -7,      // digest id names no digest
    kErrorBadEntry = -8,           // entry kind above 1, or inflate data error
    kErrorUnusedNotSupported = -9, // no decoder failure returns it, yet the code keeps its message
    kErrorExpired = -10,           // an entry has expired
    kErrorBeginDocument = -11,     // the output refused beginDocument
    kErrorEndDocument = -12,       // the output refused endDocument
    kErrorWrite = -13,             // the output refused openEntry, write or closeEntry
    kErrorTruncated = -14,         // the input ended early
    kErrorWrongCredentials = -15,  // the first header fails its check
    kErrorOutOfMemory = -16,       // inflate reported Z_MEM_ERROR or Z_BUF_ERROR
    kErrorKeyDerivation = -25,     // no usable key derivation
};

} // namespace codec
