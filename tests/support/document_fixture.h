// The one builder of whole test documents: entries from memory through the
// fixture encoder, an end marker, and an optional information block, keyed
// from a user name and password, with reproducible random bytes.
#pragma once

#include "codec/document_encoder.h"
#include "codec/document_info.h"
#include "codec/encoded_header.h"
#include "codec/format_ids.h"

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

struct TestEntry {
    std::string name;
    Bytes data;
    uint16_t kind = codec::kKindStored;
    int32_t expiry = codec::kExpiryNever;
    uint32_t deflatedTailCut = 0; // see FixtureEncoder::deflatedTailCut
};

struct Credentials {
    const char* userName = "user";
    const char* password = "secret";
};

struct DocumentFixture {
    codec::EncoderSettings settings;
    std::vector<TestEntry> entries;
    bool endMarker = true; // an end marker after the entries
    Credentials credentials;
    // Non-empty: flag bit 30 is set and the block follows the entries.
    std::vector<codec::InfoString> strings;
    uint64_t seed = 7;
};

// The document's bytes. Every encoder call is expected to succeed; a refusal
// fails the running test (and what was written so far is returned).
Bytes buildDocument(const DocumentFixture& fixture);

// Appends an information block over the stored preamble of document.
void appendInfoBlock(Bytes& document, uint16_t digestId,
                     const std::vector<codec::InfoString>& strings);

} // namespace test_support
