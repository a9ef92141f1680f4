// The differential check of the two inflate engines: a document decoded once
// with ISA-L (TESMERA_INFLATE=isa-l) and once with zlib must end with the same
// code, open the same entries, and give the same files for every entry that
// was closed; only a failing entry's partial output may differ in length.
// Also the seeds and mutations the standalone driver and the CTest slice use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codec::fuzz {

// Byte 0 picks a credential pair (as checkDecode does); the rest is a document.
// Empty text when both engines agree, or what differed.
std::string checkEngineDifferential(const uint8_t* data, size_t size);

// Tagged deflated documents keyed with credential pair 0, each with a leading
// byte 0 (the credential selector): independent and continuous streams, AES
// and Triple DES, SHA-1, SHA-256 and SHA-512 tags, page-like content.
std::vector<std::vector<uint8_t>> taggedDeflatedSeeds();

// A tagged document with one deflated entry whose stored deflate data is a
// mutation of a real zlib stream and whose tag matches what zlib delivers
// from it (or ISA-L, when tagFromIsal), so that an engine that accepts the
// damaged stream decodes it as success. With the leading selector byte.
std::vector<uint8_t> taggedDocumentOverStream(const std::vector<uint8_t>& stream, bool tagFromIsal);

// A few random changes: bit flips, byte sets, a cut, a dropped or repeated
// block; the preamble (byte 1 to 31) is left alone most of the time.
std::vector<uint8_t> mutate(const std::vector<uint8_t>& seed, uint64_t& random);

// One random case: a mutation of one of the seeds (a document mutated as a
// whole, the proof's domain). Returns the check's answer.
std::string runMutatedDocumentCase(const std::vector<std::vector<uint8_t>>& seeds,
                                   uint64_t& random);
// One random case of a damaged deflate stream behind a tag that matches one
// engine's output: the hostile documents only their author could write.
// Here the engines do part (see docs/performance.md).
std::string runDamagedStreamCase(uint64_t& random);

// The differentials' random numbers (xorshift64), a number below bound, and
// one to three damages to a deflate stream: a cut, a byte set, bits flipped.
uint64_t nextRandom(uint64_t& state);
uint32_t below(uint64_t& state, uint32_t bound);
void damageStream(std::vector<uint8_t>& stream, uint64_t& random);

// The decode code both engines gave in the last checkEngineDifferential call
// that compared them (1 when it compared nothing).
int lastDecodeCode();

} // namespace codec::fuzz
