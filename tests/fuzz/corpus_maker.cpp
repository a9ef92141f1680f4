// Writes the fuzz seed corpus: small documents made by the encoder (every
// cipher, version, derivation kind, tag digest, stored, deflated and
// continuous entries, information blocks) and raw string lists.
//   fuzz_corpus_maker OUTDIR [REFERENCE_DIR]
// puts decode/, plain_decode/ (the same documents with their stream
// decrypted), document_info/ and document_strings/ under OUTDIR. With a
// folder of reference documents, each is added too (to decode/ behind the
// credential selector that opens it). Derivations are kept to one iteration
// (rounds 0, first salt byte 1) so each fuzz run stays fast.
#include "fuzz_targets.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/memory_reader.h"
#include "codec/preamble.h"
#include "security/cipher/cipher.h"
#include "tests/support/fixture_encoder.h"
#include "tests/support/vector_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace codec::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// A small generator that yields the same bytes for the same seed. The seed's lowest bit is forced
// on because a state of zero would stay zero through every shift and xor; as a result seeds 2 and
// 3 start the same stream.
class Xorshift {
public:
    explicit Xorshift(uint64_t seed) : state_(seed | 1) {}
    uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint8_t>(state_ >> 24);
    }
    void fill(uint8_t* buffer, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            buffer[i] = next();
        }
    }

private:
    uint64_t state_;
};

using test_support::VectorWriter;

// One entry to encode. The kind decides whether the encoder stores or deflates the data, and the
// expiry stays 0 unless a recipe sets it.
struct Entry {
    std::string name;
    uint16_t kind;
    Bytes data;
    int32_t expiry = 0;
};

// Describes one document. The file name is reused in several output folders, so it must be unique
// among the recipes that share a folder, or the later one overwrites the earlier. Recipes fill
// this by position, so the order of the members matters. Those that turn the end marker off state
// an entry count in their settings instead.
struct Recipe {
    std::string file;
    EncoderSettings settings;
    std::vector<Entry> entries;
    bool endMarker = true;
    std::vector<InfoString> info = {};
};

// Rounds 0 and a first salt byte of 1: one PBKDF2 iteration.
const uint8_t kCheapSalt[kSaltSize] = {
    1, 0x5A, 0x17, 0xC3, 0x42, 0x99, 0x01, 0xEE, 2, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
    3, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x10, 4, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};

// Repeats a 25-byte phrase, without its terminator, so the data compresses well. Byte 25 is the
// first letter again.
Bytes text(size_t length) {
    static const char kWords[] = "tesmera reader fuzz seed ";
    Bytes out(length);
    for (size_t i = 0; i < length; ++i) {
        out[i] = static_cast<uint8_t>(kWords[i % (sizeof kWords - 1)]);
    }
    return out;
}

// Pseudo-random bytes, which deflate can hardly shrink; they are the counterpart to the repeating
// text.
Bytes noise(size_t length, uint64_t seed) {
    Xorshift random(seed);
    Bytes out(length);
    random.fill(out.data(), length);
    return out;
}

// All recipes start from these settings. Those that choose another derivation keep the rounds and
// the salt, so a change to either here affects the cost of every document in the corpus.
EncoderSettings baseSettings() {
    EncoderSettings settings;
    settings.kdfKind = codec::kKdfSimpleSha1;
    settings.kdfRounds = 0;
    settings.salt = kCheapSalt;
    return settings;
}

// Runs one recipe through the encoder: begin, the entries, the end marker, then the information
// block. The first failure skips the remaining steps, and an empty result tells the caller about
// it.
Bytes encode(const Recipe& recipe) {
    // The seed is fixed, so each document draws the same random bytes on every run. The callback
    // below holds a reference to this generator, which therefore has to outlive the encoder.
    Xorshift random(0xF0221);
    VectorWriter out;
    EncoderSettings settings = recipe.settings;
    // The flag is part of the preamble at the front of the document, while the block itself is
    // written at the very end, so it has to be set before encoding begins.
    if (!recipe.info.empty()) {
        settings.documentFlags |= kFlagInfoBlock;
    }
    test_support::FixtureEncoder encoder(
        out, settings, [&random](uint8_t* buffer, size_t length) { random.fill(buffer, length); });
    int result = encoder.begin(kCredentials[0].userName, kCredentials[0].password);
    // Counts the deflated entries so the loop can tell the encoder which one is the last. With
    // deflated, stored, deflated the count starts at 2, drops to 1 at the first entry, is left
    // alone by the second and reaches 0 at the third.
    size_t deflatedLeft = 0;
    for (const Entry& entry : recipe.entries) {
        deflatedLeft += entry.kind == kKindDeflated;
    }
    for (const Entry& entry : recipe.entries) {
        if (result != kDecodeOk) {
            break;
        }
        EntrySettings settingsOfEntry;
        settingsOfEntry.name = entry.name;
        settingsOfEntry.kind = entry.kind;
        settingsOfEntry.expiry = entry.expiry;
        // The kind is tested first so that a stored entry does not lower the count.
        const bool last = entry.kind == kKindDeflated && --deflatedLeft == 0;
        result = encoder.addEntry(settingsOfEntry, entry.data.data(),
                                  static_cast<uint32_t>(entry.data.size()), last);
    }
    if (result == kDecodeOk && recipe.endMarker) {
        result = encoder.writeEndMarker();
    }
    // The block goes straight to the output behind everything the encoder wrote, and it is made
    // from the preamble in its stored form, so this step has to stay last.
    if (result == kDecodeOk && !recipe.info.empty()) {
        const Bytes list = encodeInfoList(recipe.info);
        result = writeInfoBlock(out, encoder.storedPreamble(), settings.documentDigestId,
                                list.data(), static_cast<uint32_t>(list.size()));
    }
    if (result != kDecodeOk) {
        std::fprintf(stderr, "%s: the encoder failed with %d\n", recipe.file.c_str(), result);
        return {};
    }
    return out.bytes;
}

// Values that a reader has to treat differently: control characters, backslashes, an embedded
// zero, binary data and an empty name. The strings with zeros inside are built with an explicit
// length, since a plain literal would end at the first zero.
std::vector<InfoString> sampleStrings() {
    return {{"Title", "Quarterly report", false},
            {"PasswordPrompt", "Password:\n\tplease", false},
            {"Escapes", std::string("back\\slash\0zero\r\n", 18), false},
            {"Logo", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true},
            {"", "empty name", false},
            {"NameOfExactlyThirtyOneCharacter", "x", false}};
}

// Each variant copies an earlier settings object and changes some fields, so an edit to the first
// one reaches all that derive from it.
std::vector<Recipe> documentRecipes() {
    std::vector<Recipe> recipes;
    const EncoderSettings aes = baseSettings();

    recipes.push_back({"aes256_simplekdf_sha256_mixed",
                       aes,
                       {{"a.txt", kKindStored, text(40)},
                        {"b.txt", kKindDeflated, text(3000)},
                        {"c.bin", kKindStored, noise(33, 1)}}});

    // Written without an end marker, so the stated count of 2 has to match the number of entries
    // listed.
    EncoderSettings keccak = aes;
    keccak.keyBits = 128;
    keccak.kdfKind = codec::kKdfPbkdf2Keccak;
    keccak.contentDigestId = codec::kDigestKeccak256;
    keccak.entryCount = 2;
    recipes.push_back({"aes128_pbkdf2_keccak_counted",
                       keccak,
                       {{"one", kKindDeflated, text(500)}, {"two", kKindStored, noise(17, 2)}},
                       false});

    EncoderSettings sha1 = aes;
    sha1.keyBits = 192;
    sha1.kdfKind = codec::kKdfPbkdf2Sha256;
    sha1.contentDigestId = codec::kDigestSha1;
    recipes.push_back(
        {"aes192_pbkdf2_sha1_tags", sha1, {{"stored-2100", kKindStored, noise(2100, 3)}}});

    EncoderSettings passThrough = aes;
    passThrough.keyBits = 200; // 25 bytes: accepted, but no AES schedule
    passThrough.contentDigestId = codec::kDigestNone;
    recipes.push_back({"aes200_unscheduled_notags",
                       passThrough,
                       {{"plain.txt", kKindStored, text(64)}, {"z", kKindDeflated, text(900)}}});

    // A continuous document with a stored entry between two deflated ones. Only the second
    // deflated entry is flagged as the last, and the stored one is 9 bytes, one more than a Triple
    // DES block.
    EncoderSettings tdes102 = aes;
    tdes102.version = kVersion102;
    tdes102.cipherId = codec::kCipherTripleDes;
    tdes102.keyBits = 192;
    tdes102.kdfKind = codec::kKdfSelectedSimple;
    tdes102.documentDigestId = codec::kDigestSha1;
    tdes102.contentDigestId = codec::kDigestNone;
    tdes102.documentFlags = kFlagContinuous;
    recipes.push_back({"tdes192_v0102_kdf0_continuous",
                       tdes102,
                       {{"first.txt", kKindDeflated, text(1500)},
                        {"middle.bin", kKindStored, noise(9, 4)},
                        {"second.txt", kKindDeflated, text(2500)}}});

    // Copied from the settings above, so it keeps their version, cipher and document digest.
    // Clearing the flags takes away the continuity.
    EncoderSettings tdes128 = tdes102;
    tdes128.keyBits = 128;
    tdes128.kdfKind = codec::kKdfSimpleSha1;
    tdes128.documentFlags = 0;
    tdes128.contentDigestId = codec::kDigestSha512;
    recipes.push_back({"tdes128_v0102_sha512_independent",
                       tdes128,
                       {{"x.txt", kKindDeflated, text(700)}, {"y.txt", kKindDeflated, text(300)}}});

    // The entry sizes 0, 1, 7, 8 and 9 sit around the cipher's 8-byte block: empty, nearly empty,
    // one short, exact and one over.
    EncoderSettings des = aes;
    des.cipherId = codec::kCipherTripleDes;
    des.keyBits = 64;
    des.contentDigestId = codec::kDigestSha256;
    recipes.push_back({"des64_v0103_sha256_sizes",
                       des,
                       {{"e0", kKindStored, {}},
                        {"e1", kKindStored, noise(1, 5)},
                        {"e7", kKindStored, noise(7, 6)},
                        {"e8", kKindStored, noise(8, 7)},
                        {"e9", kKindStored, noise(9, 8)}}});

    // The one recipe in this list that carries information strings, so run also writes it to the
    // document_info folder. The end marker is spelled out only because the strings come after it
    // in the recipe.
    EncoderSettings continuous = aes;
    continuous.documentFlags = kFlagContinuous;
    continuous.contentDigestId = codec::kDigestSha256;
    recipes.push_back({"aes256_continuous_with_info",
                       continuous,
                       {{"p1", kKindDeflated, text(5000)}, {"p2", kKindDeflated, text(10000)}},
                       true,
                       sampleStrings()});

    // The trailing 1 is the expiry, the only one in the corpus other than 0.
    recipes.push_back({"aes256_expired_entry", aes, {{"late.txt", kKindStored, text(20), 1}}});
    recipes.push_back({"aes256_end_marker_only", aes, {}});

    // One name of 64 characters and one that would climb out of the folder it is extracted to.
    Entry longName{std::string(64, 'n'), kKindStored, text(5)};
    Entry hostile{"../escape", kKindStored, text(5)};
    recipes.push_back({"aes256_long_and_hostile_names", aes, {longName, hostile}});

    // States its single entry instead of ending with a marker, and deflates data that hardly
    // compresses.
    EncoderSettings oneStated = aes;
    oneStated.entryCount = 1;
    oneStated.documentFlags = kFlagNoCredentials | kFlagNoUserName;
    recipes.push_back(
        {"aes256_stated_count_flags", oneStated, {{"only", kKindDeflated, noise(600, 9)}}, false});
    return recipes;
}

// These documents go to the document_info folder only. The first four differ in nothing but the
// document digest, whose number is added to the file name to keep them apart.
std::vector<Recipe> infoRecipes() {
    std::vector<Recipe> recipes;
    const uint16_t digests[] = {2, 3, 4, 7};
    for (const uint16_t digest : digests) {
        EncoderSettings settings = baseSettings();
        settings.documentDigestId = digest;
        recipes.push_back({"info_digest" + std::to_string(digest),
                           settings,
                           {{"doc.txt", kKindStored, text(30)}},
                           true,
                           sampleStrings()});
    }
    // Has no entries at all: the information block follows directly after the end marker.
    EncoderSettings old = baseSettings();
    old.version = kVersion102;
    old.cipherId = codec::kCipherTripleDes;
    old.keyBits = 128;
    old.documentDigestId = codec::kDigestSha1;
    recipes.push_back({"info_v0102_one_string", old, {}, true, {{"T", "one", false}}});
    // Without strings, encode leaves the flag clear, so this seed covers a document that has no
    // block to find.
    recipes.push_back({"info_flag_clear", baseSettings(), {{"a", kKindStored, text(10)}}});
    return recipes;
}

// Appends the most significant byte first: 0x105 becomes 0, 0, 1, 5. The shift has to be signed,
// because the loop ends when it reaches -8.
void appendWord(Bytes& out, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(word >> shift));
    }
}

// Raw lists, mostly put together by hand so that they can break the format. An item is a length
// word and the name, then a length word and the value. The over-capacity list closes with a zero
// word, while the three after it simply stop.
std::vector<std::pair<std::string, Bytes>> stringLists() {
    std::vector<std::pair<std::string, Bytes>> lists;
    lists.emplace_back("sample", encodeInfoList(sampleStrings()));
    lists.emplace_back("empty", Bytes{0, 0, 0, 0});

    Bytes full;
    for (int i = 0; i < 130; ++i) { // two past the table's capacity
        char name[8];
        // The longest name, S129, takes five bytes with its terminator, so it fits the buffer and
        // the returned length is the number of bytes stored.
        const int length = std::snprintf(name, sizeof name, "S%d", i);
        appendWord(full, static_cast<uint32_t>(length));
        full.insert(full.end(), name, name + length);
        appendWord(full, 1);
        full.push_back('v');
    }
    appendWord(full, 0);
    lists.emplace_back("over_capacity", full);

    Bytes awkward;
    appendWord(awkward, 32); // a name one byte too long for the table
    awkward.insert(awkward.end(), 32, 'L');
    appendWord(awkward, 2);
    awkward.insert(awkward.end(), {'\\', '\\'});
    lists.emplace_back("name_too_long", awkward);

    Bytes unterminated;
    // The word is 0x100 plus the name's length of 5, so the length has to be separated from the
    // higher bit before it is used.
    appendWord(unterminated, 0x105);
    unterminated.insert(unterminated.end(), {'B', 'l', 'o', 'b', 's'});
    appendWord(unterminated, 3);
    unterminated.insert(unterminated.end(), {0, 1, 2});
    appendWord(unterminated, 4);
    unterminated.insert(unterminated.end(), {'T', 'e', 'x', 't'});
    appendWord(unterminated, 3);
    unterminated.insert(unterminated.end(), {'a', 'b', '\\'}); // lone trailing backslash
    lists.emplace_back("binary_then_lone_backslash", unterminated);

    Bytes huge;
    appendWord(huge, 1);
    huge.push_back('H');
    // Close enough to the top of 32 bits that adding 16 wraps to 0, so a bounds check based on a
    // 32-bit sum could be misled.
    appendWord(huge, 0xFFFFFFF0u); // states far more than it holds
    huge.insert(huge.end(), 10, 'h');
    lists.emplace_back("stated_length_too_large", huge);
    return lists;
}

// Truncates an existing file, so a repeated run replaces its seeds instead of adding to them.
bool writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Gives an empty vector when the file cannot be opened.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The selector byte of the credential pair that decodes the document, or 0.
uint8_t credentialSelector(const Bytes& document) {
    // Accepts everything, so the result of a trial decode depends on the document and the
    // credentials and not on the output.
    class NullWriter final : public SVDecodeWriter {
    public:
        bool write(const uint8_t*, uint32_t) override { return true; }
        bool beginDocument(const uint8_t*, uint32_t) override { return true; }
        bool openEntry(const char*, const SVCodecBase::EncodedHeader&) override { return true; }
        bool closeEntry() override { return true; }
        bool endDocument() override { return true; }
    };
    // Every attempt gets a fresh reader and decoder, because a decode consumes its input. The
    // first result other than wrong credentials settles the choice, even if it is some other
    // error, since the pair was not what the decoder objected to.
    for (size_t i = 0; i < kCredentialCount; ++i) {
        MemoryReader reader(document.data(), static_cast<uint32_t>(document.size()));
        NullWriter writer;
        DocumentDecoder decoder(&reader, &writer);
        const int result =
            decode(decoder, kCredentials[i].userName, kCredentials[i].password, true);
        if (result != kErrorWrongCredentials) {
            return static_cast<uint8_t>(i);
        }
    }
    return 0;
}

// Moves the document up by one byte to put the selector in front. Documents made here use 0, as
// encode always opens them with the first credential pair.
Bytes withSelector(uint8_t selector, const Bytes& document) {
    Bytes input(document.size() + 1);
    input[0] = selector;
    std::copy(document.begin(), document.end(), input.begin() + 1);
    return input;
}

// checkHeaderSection inputs from a document whose stream is plaintext: its
// cipher, version, continuity and first two entry kinds as setup bits, then
// the stream, once read through the cipher and once as if it were not.
std::vector<Bytes> headerSectionSeeds(const Bytes& plain, const Recipe& recipe) {
    const uint16_t version = storedVersion(plain.data());
    // The stream starts after the 30-byte record and, in version 103 only, the 32-byte salt: at 62
    // or at 30.
    const size_t streamStart = kPreambleSize + (version == kVersion103 ? kSaltSize : 0);
    uint8_t bits = 0;
    bits |= storedCipherId(plain.data()) == codec::kCipherAes ? 0x01 : 0;
    bits |= version == kVersion103 ? 0x02 : 0;
    bits |= (storedDocumentFlags(plain.data()) & kFlagContinuous) != 0 ? 0x08 : 0;
    // The first entry sets 0x20 and the second 0x40 when deflated. The continuous Triple DES
    // recipe, deflated then stored, gives 0x08 | 0x20 = 0x28, and 0x2C once the cipher bit is
    // added.
    for (size_t i = 0; i < 2 && i < recipe.entries.size(); ++i) {
        bits |= recipe.entries[i].kind == kKindDeflated ? 0x20 << i : 0;
    }
    std::vector<Bytes> seeds;
    // The order matters: run saves the first seed under the _cipher name and the second under
    // _plain. Each begins with four setup bytes, of which only the first is used here.
    for (const uint8_t throughCipher : {uint8_t{0x04}, uint8_t{0}}) {
        Bytes seed = {static_cast<uint8_t>(bits | throughCipher), 0, 0, 0};
        seed.insert(seed.end(), plain.begin() + static_cast<std::ptrdiff_t>(streamStart),
                    plain.end());
        seeds.push_back(std::move(seed));
    }
    return seeds;
}

// Creates the folders, then writes the seeds group by group. After the first failure the flag
// stays false and the && chains skip all further writes, but the remaining recipes are still
// encoded, so their own encoder errors are printed too. Any failure makes the result 1.
int run(const fs::path& outDir, const fs::path* referenceDir) {
    const fs::path decodeDir = outDir / "decode";
    const fs::path plainDir = outDir / "plain_decode";
    const fs::path infoDir = outDir / "document_info";
    const fs::path stringsDir = outDir / "document_strings";
    const fs::path sectionDir = outDir / "header_section";
    for (const fs::path& dir : {decodeDir, plainDir, infoDir, stringsDir, sectionDir}) {
        fs::create_directories(dir);
    }
    bool ok = true;
    for (const Recipe& recipe : documentRecipes()) {
        const Bytes document = encode(recipe);
        ok = ok && !document.empty() &&
             writeFile(decodeDir / recipe.file, withSelector(0, document));
        // The stream is changed in place, so this works on a copy; the untouched document is still
        // needed for the document_info folder below.
        Bytes plain = document;
        ok = ok && transformStream(plain, false) && writeFile(plainDir / recipe.file, plain);
        // Header seeds are cut out of the decrypted document, so they are made only when the steps
        // before have succeeded.
        if (ok) {
            const std::vector<Bytes> seeds = headerSectionSeeds(plain, recipe);
            ok = writeFile(sectionDir / (recipe.file + "_cipher"), seeds[0]) &&
                 writeFile(sectionDir / (recipe.file + "_plain"), seeds[1]);
        }
        if (!recipe.info.empty()) {
            ok = ok && writeFile(infoDir / recipe.file, document);
        }
    }
    for (const Recipe& recipe : infoRecipes()) {
        const Bytes document = encode(recipe);
        ok = ok && !document.empty() && writeFile(infoDir / recipe.file, document);
    }
    for (const auto& [name, list] : stringLists()) {
        ok = ok && writeFile(stringsDir / name, list);
    }
    // Other file types in the folder are passed over. The prefix keeps a reference document from
    // overwriting a recipe's seed of the same name.
    if (referenceDir != nullptr) {
        for (const auto& item : fs::directory_iterator(*referenceDir)) {
            if (item.path().extension() != ".emdf") {
                continue;
            }
            const Bytes document = readFile(item.path());
            const std::string stem = "reference_" + item.path().stem().string();
            ok = ok &&
                 writeFile(decodeDir / stem, withSelector(credentialSelector(document), document));
            ok = ok && writeFile(infoDir / stem, document);
        }
    }
    return ok ? 0 : 1;
}

} // namespace
} // namespace codec::fuzz

// Returns 2 for wrong usage, otherwise what run reports: 0 or 1. The reference path is a local
// that outlives the call, and a null pointer stands for no folder given.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTDIR [REFERENCE_DIR]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path referenceDir = argc == 3 ? argv[2] : "";
    return codec::fuzz::run(argv[1], argc == 3 ? &referenceDir : nullptr);
}
