// What a run will write, worked out from the options before anything is read
// or written: the preamble settings, the entries and their names, the
// information block's strings, and which credentials to ask for. Every
// combination the format cannot hold is refused here.
#pragma once

#include "cli/secret_origin.h"
#include "codec/document_encoder.h"
#include "codec/document_info.h"
#include "writer/writer_options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

// Thousands of PBKDF2 iterations when -rounds is not given: 600 000
// iterations of HMAC-SHA-256 (or HMAC-Keccak-256) per derivation.
constexpr uint16_t kDefaultRounds = 600;
// Longest user name or password the reader can take from a prompt.
constexpr size_t kMaxCredentialLength = 127;

struct PlannedEntry {
    std::string path; // as given on the command line, or found under a folder given with -r
    std::string name; // its base name, the entry's name in the document
    // "-": the bytes come from standard input, named by -name. The run sets
    // spooled to the descriptor that then holds them.
    bool standardInput = false;
    int spooled = -1;
};

struct DocumentPlan {
    codec::EncoderSettings settings; // salt left null: drawn when writing
    bool deflate = true;             // false: every entry stored
    unsigned threads = 1;            // deflate threads; 1 starts none
    int level = -1;                  // zlib's deflate level, 0 to 9; -1 zlib's default (6)
    int32_t expiry = 0;              // every entry's; 0 never
    std::vector<PlannedEntry> entries;
    std::vector<codec::InfoString> strings; // non-empty: flag bit 30 and a block
    std::string out;
    bool force = false;

    // Credentials: given texts (null when not given) and what to ask for.
    const char* userName = nullptr;
    const char* password = nullptr;
    bool askUserName = false;
    bool askPassword = false;
    bool passwordFromStdin = false;
    // A credential read from a file, a descriptor or the environment; given,
    // it is not asked for.
    cli::SecretOrigin userNameOrigin;
    cli::SecretOrigin passwordOrigin;
};

// The entry name for a path: the text after its last "/". problem says why
// the reader would refuse it (empty, ".", "..", longer than the record's name
// field of the version: 34 bytes for 0x0102, 64 for 0x0103), else is empty.
std::string entryNameFor(const std::string& path, uint16_t version, std::string& problem);

// The bytes the information block of strings takes at the end of the
// document (list, digest and length word).
size_t infoBlockSize(const std::vector<codec::InfoString>& strings, uint16_t digestId);

// Fills plan from options; false with message when the options cannot make
// a document (a bad value, a combination the format cannot hold, a bad or
// repeated entry name, a bad string). Touches no file.
bool planDocument(const WriterOptions& options, DocumentPlan& plan, std::string& message);

} // namespace writer
