// Streams a planned document through the encoder: preamble and salt, each
// input file as one entry (deflated through a scratch file when that makes it
// smaller, otherwise stored), the end marker when asked for, and the
// information block. No entry is ever held in memory whole.
#pragma once

#include "cli/progress_line.h"
#include "codec/document_encoder.h"
#include "codec/sv_stream.h"
#include "writer/credential_entry.h"
#include "writer/document_plan.h"

#include <cstdint>
#include <string>

namespace writer {

enum class WriteResult {
    ok,
    inputError,   // an input file could not be opened or read, or changed meanwhile
    outputError,  // the output or the scratch file refused bytes
    encoderError, // the encoder refused the settings (message names its code)
};

struct WriteSummary {
    uint32_t entries = 0;
    uint32_t deflatedEntries = 0;
    uint64_t inputBytes = 0;
};

// scratchDirectory holds the anonymous scratch file of deflated entries (the
// output's directory, so that it is known to be writable). progress, when
// given, is advanced by each input byte on its first reading (the deflate,
// or the copy of a stored entry), so it reaches the inputs' total size.
WriteResult writeDocument(const DocumentPlan& plan, const WriterCredentials& credentials,
                          codec::SVWriter& output, const std::string& scratchDirectory,
                          const codec::RandomSource& random, WriteSummary& summary,
                          std::string& message, cli::ProgressLine* progress = nullptr);

// The largest stored content an entry can hold: its length is a 32-bit field
// and its padded length must stay one.
constexpr uint64_t kMaxContentLength = 0xFFFFFFF0u;

// Why content of length bytes from path cannot be stored.
std::string tooLargeMessage(const std::string& path, uint64_t length);

} // namespace writer
