/*
 * Decodes one document with ISA-L and again with zlib, compares what came out, and builds the
 * documents to try. Input takes one of two paths: an encoded seed is mutated as a whole, or a zlib
 * stream is damaged first and then wrapped in a correctly keyed document. Both paths put a
 * credential selector byte in front and end in checkEngineDifferential, which decodes twice into
 * memory and describes the first difference. Random choices come from a state the caller passes by
 * reference, so a case can be repeated from the state it started with. The engine choice goes
 * through an environment variable and the last decode code through a file-level variable, so
 * checks must run one at a time within a process.
 */
#include "engine_differential.h"

#include "fuzz_targets.h"

#include "codec/copy_section.h"
#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_encoder.h"
#include "codec/inflater.h"
#include "codec/memory_reader.h"
#include "codec/preamble.h"
#include "security/cipher/cipher.h"
#include "tests/support/fixture_encoder.h"
#include "tests/support/vector_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// Both decodes of a pair read this one instant, so a result that depends on the time cannot differ
// between the engines or from run to run.
constexpr std::time_t kNow = 1700000000;
std::time_t fixedClock(std::time_t* out) {
    if (out != nullptr) {
        *out = kNow;
    }
    return kNow;
}

// A deflated entry can expand a thousandfold; past this the writer refuses.
constexpr size_t kOutputLimit = 16u << 20;

// closed stays false when decoding stops inside the entry, which lets compare tell a finished
// entry from a partial one.
struct Entry {
    std::string name;
    Bytes bytes;
    bool closed = false;
    bool operator==(const Entry&) const = default;
};

struct Decoded {
    int result = 0;
    std::vector<Entry> entries;
};

// Keeps every entry's name and bytes in memory.
class RecordingWriter final : public SVDecodeWriter {
public:
    // Keeps a reference, so the Decoded must outlive the writer.
    explicit RecordingWriter(Decoded& decoded) : decoded_(decoded) {}
    bool beginDocument(const uint8_t*, uint32_t) override { return true; }
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader&) override {
        decoded_.entries.push_back({name, {}, false});
        return true;
    }
    bool write(const uint8_t* data, uint32_t length) override {
        // The limit counts the bytes of all entries together, and a write that would pass it is
        // refused whole: with 100 bytes of room left, a write of 100 is taken and one of 101 adds
        // nothing. The check for an open entry also keeps back() off an empty vector.
        if (decoded_.entries.empty() || size_ + length > kOutputLimit) {
            return false;
        }
        size_ += length;
        Bytes& bytes = decoded_.entries.back().bytes;
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
    bool closeEntry() override {
        if (!decoded_.entries.empty()) {
            decoded_.entries.back().closed = true;
        }
        return true;
    }
    bool endDocument() override { return true; }

private:
    Decoded& decoded_;
    size_t size_ = 0;
};

// The variable has to be set before decoding starts and is removed afterwards, so the choice does
// not carry over into later decodes. The length is narrowed to 32 bits here;
// checkEngineDifferential has already turned away anything longer.
Decoded decodeWith(bool forceZlib, const uint8_t* document, size_t size, const Credentials& who) {
    setenv("TESMERA_INFLATE", forceZlib ? "zlib" : "isa-l", 1);
    Decoded decoded;
    MemoryReader reader(document, static_cast<uint32_t>(size));
    RecordingWriter writer(decoded);
    DocumentDecoder decoder(&reader, &writer);
    decoder.clock = &fixedClock;
    decoded.result = decode(decoder, who.userName, who.password, false);
    unsetenv("TESMERA_INFLATE");
    return decoded;
}

// Goes from coarse to fine and stops at the first difference. Comparing the entry counts first is
// also what keeps zlib.entries[i] in range in the loop.
std::string compare(const Decoded& isal, const Decoded& zlib) {
    if (isal.result != zlib.result) {
        return "decode code " + std::to_string(isal.result) + " with isa-l, " +
               std::to_string(zlib.result) + " with zlib";
    }
    if (isal.entries.size() != zlib.entries.size()) {
        return "entries opened: " + std::to_string(isal.entries.size()) + " with isa-l, " +
               std::to_string(zlib.entries.size()) + " with zlib";
    }
    for (size_t i = 0; i < isal.entries.size(); ++i) {
        const Entry& a = isal.entries[i];
        const Entry& b = zlib.entries[i];
        // After a failure only the last opened entry is excused, and only for its bytes, since the
        // engines may have delivered different amounts before the error. With three entries and an
        // error code, entries 0 and 1 must match fully, while entry 2 must still agree in name and
        // closed flag. After a success no entry is excused.
        const bool failingEntry = isal.result != kDecodeOk && i + 1 == isal.entries.size();
        if (a.name != b.name || a.closed != b.closed) {
            return "entry " + std::to_string(i) + " named or closed differently";
        }
        if (!failingEntry && a.bytes != b.bytes) {
            return "entry " + std::to_string(i) + " has different bytes";
        }
    }
    return {};
}

using test_support::VectorWriter;

// Text streams with some incompressible image data, as a document's pages are.
Bytes pageLike(size_t size, uint64_t seed) {
    // The list has 15 words, and the draw below uses that number as its bound; change both
    // together.
    static const char* const kWords[] = {"Tf",       "Td",        "Tj",  "BT",  "ET",
                                         "re",       "f",         "q",   "Q",   "/F1",
                                         "(reader)", "(tesmera)", "0.5", "612", "792"};
    Bytes out;
    // Setting the low bit keeps the state from being 0, where the generator would stay stuck. It
    // also makes neighbouring seeds coincide: 2 and 3 both start at 3 and give the same text.
    uint64_t state = seed | 1;
    while (out.size() < size) {
        // About one turn in ten adds a run of 0 to 899 random bytes, which deflate can hardly
        // shrink; the other turns add a word and a separator.
        if (below(state, 10) == 0) {
            for (uint32_t i = below(state, 900); i > 0; --i) {
                out.push_back(static_cast<uint8_t>(nextRandom(state)));
            }
            continue;
        }
        const std::string word = kWords[below(state, 15)];
        out.insert(out.end(), word.begin(), word.end());
        out.push_back(below(state, 6) == 0 ? '\n' : ' ');
    }
    // The last word or run may overshoot, so the text is cut to exactly the size asked for.
    out.resize(size);
    return out;
}

const uint8_t kCheapSalt[kSaltSize] = {
    1, 0x5A, 0x17, 0xC3, 0x42, 0x99, 0x01, 0xEE, 2, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
    3, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x10, 4, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};

// The encoded seeds and the damaged-stream documents all use these settings, so the simple key
// derivation with 0 rounds and the fixed salt apply to each of them.
EncoderSettings cheapSettings(uint16_t cipherId, uint16_t keyBits, uint8_t digestId,
                              uint32_t flags) {
    EncoderSettings settings;
    settings.cipherId = cipherId;
    settings.keyBits = keyBits;
    settings.kdfKind = codec::kKdfSimpleSha1;
    settings.kdfRounds = 0;
    settings.salt = kCheapSalt;
    settings.contentDigestId = digestId;
    settings.documentFlags = flags;
    return settings;
}

// The added byte is 0 and so selects kCredentials[0], the pair these documents are encoded with.
// Another value could select a pair that does not open them.
Bytes withSelector(const Bytes& document) {
    Bytes out(document.size() + 1, 0);
    std::copy(document.begin(), document.end(), out.begin() + 1);
    return out;
}

struct SeedEntry {
    uint16_t kind;
    size_t size;
};

// The encoder's random bytes come from a seeded state, which makes the document reproducible. The
// callback holds that state by reference, so it must live as long as the encoder. A failure at any
// step gives an empty result, which the caller has to drop.
Bytes encodeSeed(const EncoderSettings& settings, const std::vector<SeedEntry>& entries,
                 uint64_t seed) {
    VectorWriter out;
    uint64_t state = seed | 1;
    test_support::FixtureEncoder encoder(out, settings, [&state](uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = static_cast<uint8_t>(nextRandom(state));
        }
    });
    int result = encoder.begin(kCredentials[0].userName, kCredentials[0].password);
    size_t deflatedLeft = 0;
    for (const SeedEntry& entry : entries) {
        deflatedLeft += entry.kind == kKindDeflated;
    }
    for (size_t i = 0; i < entries.size() && result == kDecodeOk; ++i) {
        EntrySettings entry;
        entry.name = "entry" + std::to_string(i) + ".pdf";
        entry.kind = entries[i].kind;
        const Bytes content = pageLike(entries[i].size, seed + i);
        // True only for the last deflated entry. The counter goes down for deflated entries alone,
        // because && skips the decrement for the others: with a stored entry followed by a
        // deflated one it stays at 1 for the first, then reaches 0 at the second.
        const bool last = entries[i].kind == kKindDeflated && --deflatedLeft == 0;
        result =
            encoder.addEntry(entry, content.data(), static_cast<uint32_t>(content.size()), last);
    }
    if (result == kDecodeOk) {
        result = encoder.writeEndMarker();
    }
    return result == kDecodeOk ? withSelector(out.bytes) : Bytes{};
}

Bytes zlibStream(const Bytes& data, int level) {
    // size goes into compress2 as the room available and comes back as the length used.
    // compressBound gives the worst case, so the buffer is large enough even for data that does
    // not shrink.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

int lastCode = 1;

} // namespace

// A state of 0 would return 0 for ever. From any other state 0 is never reached, because each of
// the three steps can be undone, so callers only need to start with a non-zero value.
uint64_t nextRandom(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// The result lies in 0 to bound - 1. A bound of 0 gives 0 without a division by zero and without
// advancing the state.
uint32_t below(uint64_t& state, uint32_t bound) {
    return bound == 0 ? 0 : static_cast<uint32_t>(nextRandom(state) % bound);
}

void damageStream(Bytes& stream, uint64_t& random) {
    for (uint32_t c = 1 + below(random, 3); c > 0 && !stream.empty(); --c) {
        // The position is drawn from the current size, since an earlier cut may have shortened the
        // stream.
        const uint32_t at = below(random, static_cast<uint32_t>(stream.size()));
        switch (below(random, 4)) {
        case 0:
            // Keeps at least one byte, so a stream that was not empty never becomes empty;
            // runDamagedStreamCase relies on this when it prints stream[0]. Drawing the last
            // position leaves the length as it was.
            stream.resize(at + 1);
            break;
        case 1:
            stream[at] = static_cast<uint8_t>(nextRandom(random));
            break;
        // Two of the four draws end here, so half of the damages flip a single bit.
        default:
            stream[at] ^= static_cast<uint8_t>(1u << below(random, 8));
            break;
        }
    }
}

int lastDecodeCode() {
    return lastCode;
}

std::string checkEngineDifferential(const uint8_t* data, size_t size) {
    // Reset before any early return, so that the code of the previous document is not reported for
    // one that was never compared.
    lastCode = 1;
    if (size == 0 || !inflating::isalInflateAvailable()) {
        return {};
    }
    // The remainder maps any selector byte to an existing pair, so a mutated or foreign first byte
    // stays in range.
    const Credentials& who = kCredentials[data[0] % kCredentialCount];
    const uint8_t* document = data + 1;
    const size_t length = size - 1;
    // Documents whose key derivation would cost too much are passed over before either decode, and
    // count as agreement with code 1.
    if (derivationTooCostly(document, length) || length > UINT32_MAX) {
        return {};
    }
    const Decoded isal = decodeWith(false, document, length, who);
    const Decoded zlib = decodeWith(true, document, length, who);
    // When the two codes differ, zlib's is the one kept.
    lastCode = zlib.result;
    return compare(isal, zlib);
}

std::vector<Bytes> taggedDeflatedSeeds() {
    using security::kCipherAes;
    using security::kCipherTripleDes;
    // 70000 bytes exceed deflate's 32 KiB window, while 7 bytes make a stream of hardly any
    // content.
    const SeedEntry deflated10k{kKindDeflated, 10000};
    const SeedEntry deflated70k{kKindDeflated, 70000};
    const SeedEntry deflatedTiny{kKindDeflated, 7};
    const SeedEntry stored3k{kKindStored, 3000};
    std::vector<Bytes> seeds = {
        encodeSeed(cheapSettings(kCipherAes, 256, 3, 0), {deflated70k}, 1),
        encodeSeed(cheapSettings(kCipherAes, 256, 2, 0), {deflated10k, deflated10k}, 2),
        encodeSeed(cheapSettings(kCipherAes, 128, 2, kFlagContinuous),
                   {deflated10k, deflatedTiny, deflated10k}, 3),
        encodeSeed(cheapSettings(kCipherTripleDes, 192, 4, 0), {stored3k, deflated10k}, 4),
        encodeSeed(cheapSettings(kCipherAes, 256, 3, kFlagContinuous), {deflatedTiny, deflated70k},
                   5),
    };
    // A document that failed to encode is empty and would compare nothing, so it is removed;
    // callers may get fewer than five.
    std::erase_if(seeds, [](const Bytes& seed) { return seed.empty(); });
    return seeds;
}

Bytes taggedDocumentOverStream(const Bytes& stream, bool tagFromIsal) {
    // What the chosen engine delivers from the stream, as the decoder feeds it.
    VectorWriter delivered;
    {
        MemoryReader reader(stream.data(), static_cast<uint32_t>(stream.size()));
        BufferedInput input(&reader);
        Inflater inflater(false, tagFromIsal ? inflating::InflateEngineKind::kIsal
                                             : inflating::InflateEngineKind::kZlib);
        // Damage in the stream does not stop the document from being built: whatever was delivered
        // up to that point is what the tag will cover.
        copySection(delivered, static_cast<uint32_t>(stream.size()), input, inflater, nullptr,
                    nullptr, nullptr);
    }
    VectorWriter out;
    // A fixed state, so the document depends only on the stream and the engine chosen for the tag.
    uint64_t state = 77;
    test_support::FixtureEncoder encoder(out, cheapSettings(security::kCipherAes, 256, 3, 0),
                                         [&state](uint8_t* buffer, size_t length) {
                                             for (size_t i = 0; i < length; ++i) {
                                                 buffer[i] =
                                                     static_cast<uint8_t>(nextRandom(state));
                                             }
                                         });
    EntrySettings entry;
    entry.name = "damaged.pdf";
    entry.kind = kKindDeflated;
    // The length of the compressed stream, not of what it inflates to, and set before beginEntry
    // takes the entry.
    entry.contentLength = static_cast<uint32_t>(stream.size());
    int result = encoder.begin(kCredentials[0].userName, kCredentials[0].password);
    if (result == kDecodeOk) {
        result = encoder.beginEntry(entry);
    }
    if (result == kDecodeOk) {
        result = encoder.writeContent(stream.data(), static_cast<uint32_t>(stream.size()));
    }
    if (result == kDecodeOk) {
        // What is stored and what is tagged come from different buffers here: writeContent got the
        // compressed stream, and addDelivered gets the inflated bytes. It has to run before
        // endEntry finishes the entry.
        encoder.addDelivered(delivered.bytes.data(), static_cast<uint32_t>(delivered.bytes.size()));
        result = encoder.endEntry();
    }
    if (result == kDecodeOk) {
        result = encoder.writeEndMarker();
    }
    return result == kDecodeOk ? withSelector(out.bytes) : Bytes{};
}

Bytes mutate(const Bytes& seed, uint64_t& random) {
    Bytes out = seed;
    const uint32_t changes = 1 + below(random, 4);
    for (uint32_t c = 0; c < changes && out.size() > 2; ++c) {
        // Mostly past the preamble, where the entries are.
        const uint32_t size = static_cast<uint32_t>(out.size());
        // One draw in twenty, or any document of at most 64 bytes, may be changed from byte 1 on;
        // otherwise changes start at 32. Byte 0 is never touched, so the credential pair stays the
        // same. For 100 bytes and a start of 32, the position falls in 32 to 99.
        const uint32_t start = below(random, 20) == 0 || size <= 64 ? 1 : 32;
        const uint32_t at = start + below(random, size - start);
        switch (below(random, 10)) {
        case 0:
            out.resize(at); // cut
            break;
        case 1:
            // Only a full 16 bytes are dropped. In a document of 100 bytes, position 85 would need
            // 101, so that change is skipped but still counts as one.
            if (at + 16 <= out.size()) {
                out.erase(out.begin() + at, out.begin() + at + 16); // a block dropped
            }
            break;
        case 2:
            if (at + 16 <= out.size()) {
                // Copied out first, because insert may not take its source range from the vector
                // it is growing.
                const Bytes block(out.begin() + at, out.begin() + at + 16);
                out.insert(out.begin() + at, block.begin(), block.end()); // a block repeated
            }
            break;
        case 3:
        case 4:
            out[at] = static_cast<uint8_t>(nextRandom(random));
            break;
        // Draws 5 to 9 come here, so half of the changes are single bit flips.
        default:
            out[at] ^= static_cast<uint8_t>(1u << below(random, 8));
            break;
        }
    }
    return out;
}

std::string runMutatedDocumentCase(const std::vector<Bytes>& seeds, uint64_t& random) {
    // seeds must not be empty: below would return 0 and the index would have no element behind it.
    // Repeating a case takes the same seeds in the same order as well as the same random state.
    const Bytes document =
        mutate(seeds[below(random, static_cast<uint32_t>(seeds.size()))], random);
    const std::string problem = checkEngineDifferential(document.data(), document.size());
    return problem.empty() ? problem : "mutated document: " + problem;
}

std::string runDamagedStreamCase(uint64_t& random) {
    // Damage behind the cipher: the stream itself, with a tag that fits one engine.
    const Bytes content = pageLike(1000 + below(random, 30000), nextRandom(random));
    // Levels 0 to 9 are drawn; level 0 stores the data without compressing it, so stored blocks
    // are damaged too.
    Bytes stream = zlibStream(content, static_cast<int>(below(random, 10)));
    damageStream(stream, random);
    const bool tagFromIsal = below(random, 2) == 0;
    const Bytes document = taggedDocumentOverStream(stream, tagFromIsal);
    const std::string problem = checkEngineDifferential(document.data(), document.size());
    if (problem.empty()) {
        return problem;
    }
    // Where the two engines part on this stream, for the report.
    char where[160];
    // A cut can leave a single byte, so the second one is read only when it exists and is shown as
    // 00 otherwise.
    std::snprintf(where, sizeof where,
                  "damaged stream of %zu bytes, tag over %s's output (first bytes %02x %02x): ",
                  stream.size(), tagFromIsal ? "isa-l" : "zlib", stream[0],
                  stream.size() > 1 ? stream[1] : 0);
    return where + problem;
}

} // namespace codec::fuzz
