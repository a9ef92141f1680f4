// The hostile-input checks shared by the libFuzzer harnesses and the corpus
// regression test. Each takes arbitrary bytes, runs one entry point of the
// codec on them and returns an empty text when every rule held, or a
// description of the rule that broke. Memory errors are left to the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace codec::fuzz {

struct Credentials {
    const char* userName;
    const char* password;
};

// The credential pairs checkDecode chooses from. Index 0 keys the documents
// the corpus maker writes; the others are those of the reference documents.
extern const Credentials kCredentials[];
extern const size_t kCredentialCount;

// Byte 0 picks a credential pair (modulo kCredentialCount); the rest is a
// document. Decodes it twice, through 8192-byte and 3-byte reader blocks, into
// a writer that checks the call order, and requires a decode code and the same
// result and output from both. Documents whose password derivation would run
// more than a few thousand iterations are skipped: their cost is by design.
std::string checkDecode(const uint8_t* data, size_t size);

// Whether the document's password derivation runs more than the few
// iterations the hostile-input checks allow themselves.
bool derivationTooCostly(const uint8_t* document, size_t size);

// The bytes are a document whose stream after the preamble (and salt) is
// plaintext: it is encrypted with credential pair 0's key, as the encoder
// would, and then checked as checkDecode checks a document. This lets the
// fuzzer shape headers, lengths and deflate data behind the cipher.
std::string checkPlainDecode(const uint8_t* data, size_t size);

// The same input as checkPlainDecode, decoded through the real extraction
// writer into a scratch output directory: whatever the names, every file it
// creates must be a regular file directly inside that directory, nothing may
// appear beside it, and every recorded path must name one of those files.
std::string checkPlainExtraction(const uint8_t* data, size_t size);

// Encrypts (or decrypts) the whole blocks after the preamble and salt in place
// with credential pair 0's key and the document's own cipher, IV and key
// derivation. False, with the bytes unchanged, when the preamble names no
// usable cipher or derivation, or a costly one.
bool transformStream(std::vector<uint8_t>& document, bool encrypt);

// The bytes are a document file: readDocumentInfo with and without a string
// table must give one of its codes, leave the file at offset 0 (except for
// -2), and leave a well-formed table.
std::string checkDocumentInfo(const uint8_t* data, size_t size);

// The bytes are an inflated string list: loadDocumentStrings must leave a
// well-formed, pending table, the same through 8192-byte and 1-byte blocks.
std::string checkDocumentStrings(const uint8_t* data, size_t size);

// Byte 0 picks AES or Triple DES, format 0x0102 or 0x0103, whether sections
// are read through the cipher, a continuous inflater, a writer that refuses
// after byte 1 times 64 bytes, and bit 5 / bit 6 whether the two sections are
// deflated; bytes 2-3 are the content length used when no header was parsed.
// The rest is a plaintext stream, encrypted with a fixed key (the first
// header, and every whole block when sections use the cipher). Two rounds of
// parseHeader then copySection into a counting writer: every result must be
// one of their codes, every write at most 4096 bytes, the count returned the
// count written, and a stored section exactly its content length.
std::string checkHeaderSection(const uint8_t* data, size_t size);

// The codes a decode may end with: 0, -1, -3 to -8, -10 to -16, -25.
bool isDecodeCode(int code);
// The codes readDocumentInfo may end with.
bool isDocumentInfoCode(int code);

// Document byte 18 and bytes 19-20: the derivation kind and its rounds.
bool derivationTooCostly(const uint8_t* document, size_t size);

} // namespace codec::fuzz
