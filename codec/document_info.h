// The document-information block: the plain, deflated list of named strings
// at the end of a document, read before any credentials are asked for.
//
// Layout at the end of the file (all integers big-endian):
//   end - 4 - N   N - D bytes  the list, one zlib-format stream (RFC 1950)
//   end - 4 - D   D bytes      digest (documentDigestId) over the 30 stored
//                              preamble bytes, then the inflated list
//   end - 4       4 bytes      N, the size of list and digest together
// List records: word (bit 8 binary, other bits the name length; 0 ends the
// list), name, 4-byte value length V, V value bytes.
#pragma once

#include "codec/buffered_input.h"
#include "codec/decode_error.h"
#include "codec/document_strings.h"
#include "codec/sealvane_curator.h"
#include "codec/sv_stream.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace codec {

// The largest N a block may state.
constexpr uint32_t kMaxInfoBlockSize = 51200;

// Reads the 30-byte preamble from where the file stands, checks its magic and
// digest id, converts it to host order in preamble, and, when flag bit 30 is
// set and strings is given, reads, verifies and loads the block. Returns 0 or
// a negative code: -2 fewer than 30 preamble bytes (the file is then left
// where the read stopped), -1 no magic, -7 unknown digest, -14 the file ends
// before the length word or the block, -4 N out of range or the digest does
// not match, -8/-16 the list does not inflate, -13 no memory for the list,
// -3 wrong version (replacing 0 and -4 only: a valid block is still loaded).
// With rewind set, every other return leaves the file at offset 0.
DecodeError readDocumentInfo(FILE* file, uint8_t* preamble, bool rewind, DocumentStrings* strings,
                             SealvaneCuratorBase* observer);

// Clears the table and fills it from the inflated list, then sets pending
// (also for an empty list). Text values are unescaped: "\\" gives one
// backslash, a backslash and any other byte c gives c - 0x60 (mod 256), a
// lone trailing backslash stays. The load stops, keeping the entries before
// it, at a 129th record, at a name over 31 characters, and where the data
// ends before the terminating zero word.
void loadDocumentStrings(DocumentStrings& table, BufferedInput& input);

// The writing side: one string of the block, as the writer is given it.
struct InfoString {
    std::string name;
    std::string value;
    bool binary = false;
};

// The inflated list: word (name length, 0x100 for binary), name, value length,
// value (text escaped: backslash doubled, bytes 0x00, 0x0A, 0x0D and other
// control bytes as a backslash and the byte plus 0x60), then a zero word.
std::vector<uint8_t> encodeInfoList(const std::vector<InfoString>& strings);
// Writes deflate(list) | digest | N (big-endian), N = deflated size + digest
// size; the digest (digestId) covers the stored preamble and the list.
// Returns 0, -7 for an unknown digest, or -13 when the output refuses bytes.
int writeInfoBlock(SVWriter& output, const uint8_t* storedPreamble, uint16_t digestId,
                   const uint8_t* list, uint32_t listLength);

} // namespace codec
