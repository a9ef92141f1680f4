// The zlib engine against the stepwise reference (tests/support): zlib streams,
// whole, damaged, and built to fail right at or beside a 4096-byte edge of a
// chunk's output, cut into entries and chunks at random, must give call for
// call the same code and the same pieces, empty ones included, also when
// zlib's memory is rationed.
#pragma once

#include <cstdint>
#include <string>

namespace codec::fuzz {

// One random case. Empty when both engines agreed, or what differed.
std::string runFeedCase(uint64_t& random);

// Every built failure (bad block type, bad distance code, a distance before
// the stream, a wrong trailer) at every edge offset, each in one chunk and in
// 2048-byte chunks. Empty when all agreed, or the first difference.
std::string runEdgeFeedCases();

// For libFuzzer: byte 0 picks the chunk size (1 to 256 bytes, or 2048 as the
// decoder reads), the rest is a zlib stream. Empty when the engines agreed.
std::string checkInflateFeed(const uint8_t* data, size_t size);

} // namespace codec::fuzz
