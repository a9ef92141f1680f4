// Every failure code of a decode, each from a document that differs from a
// good one in one place, and the entry-loop edge cases around them.
#include "codec_test_support.h"

#include "codec/key_setup.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace codec::test {
namespace {

// Builds a document entry by entry through the streaming encoder.
class Builder {
public:
    // begin writes what comes before the first entry, so even a Builder without entries holds a
    // preamble and salt. The random source always starts from the same seed, so two Builders given
    // the same settings and calls produce the same document.
    explicit Builder(const EncoderSettings& settings = {}, Credentials credentials = {})
        : encoder_(out_, settings, random_.source()) {
        EXPECT_EQ(encoder_.begin(credentials.userName, credentials.password), kDecodeOk);
    }

    Builder& entry(const std::string& name, const Bytes& data, int32_t expiry = 0,
                   uint16_t kind = kKindStored) {
        EntrySettings e;
        e.name = name;
        e.kind = kind;
        e.expiry = expiry;
        EXPECT_EQ(encoder_.addEntry(e, data.data(), static_cast<uint32_t>(data.size())), 0);
        return *this;
    }
    // An entry whose stored bytes and delivered bytes are given separately.
    Builder& raw(EntrySettings e, const Bytes& stored, const Bytes& delivered,
                 const uint8_t* tag = nullptr, uint32_t checkWordXor = 0) {
        // The stored size replaces any contentLength the caller had set. The delivered bytes are
        // handed over separately because a deflated entry's stored bytes are not what the decoder
        // writes out. A non-null tag is written instead of the encoder's own, and a nonzero
        // checkWordXor damages the header's check word.
        e.contentLength = static_cast<uint32_t>(stored.size());
        EXPECT_EQ(encoder_.beginEntry(e, checkWordXor), 0);
        EXPECT_EQ(encoder_.writeContent(stored.data(), e.contentLength), 0);
        encoder_.addDelivered(delivered.data(), static_cast<uint32_t>(delivered.size()));
        EXPECT_EQ(encoder_.endEntry(tag), 0);
        return *this;
    }
    Builder& endMarker(const uint8_t* plaintext = nullptr) {
        EXPECT_EQ(encoder_.writeEndMarker(plaintext), 0);
        return *this;
    }
    FixtureEncoder& encoder() { return encoder_; }
    // Refers to the Builder's own buffer. For a temporary Builder it may be used only within the
    // same statement, or must be copied, as goodDocument does by returning a value.
    const Bytes& bytes() const { return out_.bytes; }
    size_t size() const { return out_.bytes.size(); }

private:
    // The order of these members matters: encoder_ is constructed from the other two and uses them
    // throughout, so it must be declared last.
    TestRandom random_{7};
    VectorWriter out_;
    FixtureEncoder encoder_;
};

// 56 bytes, not a multiple of 16, so a stored entry with this text is padded to 64.
const Bytes kText = stringBytes("The quick brown fox jumps over the lazy dog, twice over.");

// Without a content digest no tag follows an entry, so a failure in the content itself decides the
// result and no tag check can replace it.
EncoderSettings noTags() {
    EncoderSettings settings;
    settings.contentDigestId = codec::kDigestNone;
    return settings;
}

Bytes goodDocument(const EncoderSettings& settings = {}) {
    return Builder(settings)
        .entry("a.txt", Bytes(700, 'a'))
        .entry("b.txt", kText)
        .endMarker()
        .bytes();
}

// One byte or field of the preamble changed; the decode fails before any header.
struct PreamblePatch {
    const char* label;
    std::function<void(Bytes&)> patch;
    int result;
};

// Preamble fields of two bytes are stored with the high byte first.
void set16(Bytes& d, uint32_t offset, uint16_t v) {
    security::storeBigEndian16(&d[offset], v);
}

// Each case expects its own code and no call to beginDocument, so the preamble is judged before
// the writer is touched. The last case depends on the default document digest: kind 0 leaves the
// choice to the selector, and SHA-256 is refused there, while the next test shows SHA-1 accepted.
TEST(DecodeErrors, PreambleFieldsThatStopTheDecode) {
    const std::vector<PreamblePatch> patches = {
        {"magic", [](Bytes& d) { d[3] = 'g'; }, kErrorNotDocument},
        {"version_0101", [](Bytes& d) { set16(d, preamble_offset::kVersion, 0x0101); },
         kErrorVersion},
        {"cipher_6", [](Bytes& d) { set16(d, preamble_offset::kCipherId, 6); },
         kErrorUnknownCipher},
        {"key_bits_120", [](Bytes& d) { set16(d, preamble_offset::kKeyBits, 120); },
         kErrorKeyLength},
        {"content_digest_5", [](Bytes& d) { d[preamble_offset::kContentDigestId] = 5; },
         kErrorUnknownDigest},
        {"kdf_kind_1", [](Bytes& d) { d[preamble_offset::kKdfKind] = 1; }, kErrorKeyDerivation},
        {"kdf_kind_7", [](Bytes& d) { d[preamble_offset::kKdfKind] = 7; }, kErrorKeyDerivation},
        {"kdf_kind_0_sha256_selector", [](Bytes& d) { d[preamble_offset::kKdfKind] = 0; },
         kErrorKeyDerivation},
    };
    const Bytes good = goodDocument();
    for (const PreamblePatch& p : patches) {
        SCOPED_TRACE(p.label);
        // A fresh copy for each case, so the patches do not add up.
        Bytes document = good;
        p.patch(document);
        DecodeRun run;
        decodeInto(run, document);
        EXPECT_EQ(run.result, p.result);
        EXPECT_EQ(run.writer.beginCalls, 0);
    }
}

TEST(DecodeErrors, KdfKindZeroWithSha1SelectorIsKindTwo) {
    EncoderSettings settings = noTags(); // the preamble is patched below
    settings.kdfKind = codec::kKdfSelectedSimple;
    settings.documentDigestId = codec::kDigestSha1;
    Bytes document = goodDocument(settings);
    DecodeRun asWritten;
    decodeInto(asWritten, document);
    EXPECT_EQ(asWritten.result, kDecodeOk);
    // Only this byte changes. The headers are still accepted, so kind 2 must give the same key as
    // kind 0 with the SHA-1 selector.
    document[preamble_offset::kKdfKind] = 2;
    DecodeRun asKindTwo;
    decodeInto(asKindTwo, document);
    EXPECT_EQ(asKindTwo.result, kDecodeOk);
}

TEST(DecodeErrors, PasswordDerivationsNeedASaltAndAPositiveCount) {
    EncoderSettings v102;
    v102.version = kVersion102;
    v102.kdfKind = codec::kKdfSimpleSha1;
    // Version 0102 has no salt, so these kinds cannot work. The document is built with a kind that
    // needs none and patched afterwards.
    for (const uint8_t kind : {3, 4}) {
        Bytes document = goodDocument(v102);
        document[preamble_offset::kKdfKind] = kind;
        DecodeRun run;
        decodeInto(run, document);
        EXPECT_EQ(run.result, kErrorKeyDerivation) << int{kind};
    }
    // kdfRounds 0: the count is the first salt byte, signed.
    for (const uint8_t first : {0x00, 0x80, 0xFF}) {
        // Read as signed bytes these are 0, -128 and -1, so none gives a positive count. The salt
        // is set by the test so that its first byte is known, and the rounds field is cleared only
        // after the document has been built with a usable count.
        uint8_t salt[kSaltSize] = {first};
        EncoderSettings settings;
        settings.salt = salt;
        Bytes document = goodDocument(settings);
        set16(document, preamble_offset::kKdfRounds, 0);
        DecodeRun run;
        decodeInto(run, document);
        EXPECT_EQ(run.result, kErrorKeyDerivation) << int{first};
    }
    uint8_t salt[kSaltSize] = {0xF6}; // 1000 - 10 iterations
    EXPECT_NE(createKdf(salt, 4, 1000, 3, 32), nullptr);
    // 10 - 10 leaves 0 iterations, which is refused with a null result.
    EXPECT_EQ(createKdf(salt, 4, 10, 3, 32), nullptr);
    // The count is fine here; the null salt alone causes the refusal.
    EXPECT_EQ(createKdf(nullptr, 3, 1000, 3, 32), nullptr);
}

// Known answers for SimpleKdf over SHA-1 at its native 20 bytes, computed
// outside the project: SHA-1 of user name, ~BE16(length) FF FF, password,
// ~BE16(length) FF FF.
TEST(DecodeErrors, DocumentKeyFromThePreambleAndTheCredentials) {
    // In the failing cases key is empty, so the comparison at the end also requires that a failed
    // derivation leaves a key length of 0.
    struct Case {
        const char* label;
        uint16_t version;
        uint8_t kdfKind;
        uint16_t digestSelector;
        const char* userName;
        const char* password;
        uint32_t keyLength;
        int result;
        const char* key;
    };
    const Case cases[] = {
        {"kind_2", kVersion103, 2, 3, "user", "secret", 20, kDecodeOk,
         "2cfcceab2accfebd1d3c465687b4c6072aacbecc"},
        {"kind_0_sha1_no_user", kVersion102, 0, 2, nullptr, "pw", 20, kDecodeOk,
         "ae3eb6d2dd70795239f2cd15ce417dcf3f80fe1b"},
        {"pbkdf2_without_salt", kVersion102, 4, 3, "user", "secret", 32, kErrorKeyDerivation, ""},
        {"key_over_64", kVersion103, 2, 3, "user", "secret", 65, kErrorKeyLength, ""},
    };
    // The salt is passed in every case, including those of version 0102, so the PBKDF2 case shows
    // that the version decides whether there is a salt and not the pointer. Its first byte, 5,
    // added to the rounds field of 1 gives a positive count, so the count is not what fails.
    const uint8_t salt[kSaltSize] = {0x05};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes preamble(kPreambleSize, 0);
        set16(preamble, preamble_offset::kVersion, c.version);
        set16(preamble, preamble_offset::kDocumentDigestId, c.digestSelector);
        set16(preamble, preamble_offset::kKdfRounds, 1);
        preamble[preamble_offset::kKdfKind] = c.kdfKind;
        DocumentKey key;
        ASSERT_EQ(
            deriveDocumentKey(preamble.data(), salt, c.userName, c.password, c.keyLength, key),
            c.result);
        EXPECT_EQ(toHex(key.bytes, key.length), c.key);
    }
}

TEST(DecodeErrors, KeyOfTheWrongLength) {
    const Bytes document = goodDocument();
    SliceReader reader(document);
    RecordingDecodeWriter writer;
    DocumentDecoder decoder(&reader, &writer);
    // The preamble has to be read first, since it states the key length that decodeWithKey
    // compares with the 16 bytes given here.
    ASSERT_EQ(readPreamble(decoder), kDecodeOk);
    const uint8_t key[16] = {};
    EXPECT_EQ(decodeWithKey(decoder, key, sizeof key, false), kErrorKeyLength);
}

TEST(DecodeErrors, WrongPasswordFailsTheFirstHeader) {
    DecodeRun run;
    // The password differs from the default in one capital letter. The key then comes out wrong,
    // the first header does not check, and no entry is opened.
    decodeInto(run, goodDocument(), {"user", "Secret"});
    EXPECT_EQ(run.result, kErrorWrongCredentials);
    EXPECT_TRUE(run.writer.entries.empty());
}

TEST(DecodeErrors, TruncationAnywhereIsReportedAsTruncated) {
    Builder builder;
    builder.entry("a.txt", Bytes(100, 'a'));
    const size_t afterEntry = builder.size();
    // Copied, so document also holds the marker, while afterEntry keeps the size before it.
    const Bytes document = builder.endMarker().bytes();
    // Preamble 30 + salt 32 + header 96 + content 112 + tag 16 + marker 16.
    ASSERT_EQ(afterEntry, 30u + 32 + 96 + 112 + 16);
    struct Cut {
        const char* label;
        size_t keep;
    };
    // The salt fills bytes 30 to 61, the header 62 to 157, the content 158 to 269 and the tag 270
    // to 285. Keeping 40, 100, 200 or 285 bytes therefore ends inside each of these in turn, 286
    // leaves out the whole marker, and 294 cuts it in half.
    for (const Cut cut : {Cut{"salt", 40}, Cut{"first_header", 100}, Cut{"content", 200},
                          Cut{"tag", afterEntry - 1}, Cut{"before_marker", afterEntry},
                          Cut{"inside_marker", afterEntry + 8}}) {
        SCOPED_TRACE(cut.label);
        DecodeRun run;
        decodeInto(run, Bytes(document.begin(), document.begin() + cut.keep));
        EXPECT_EQ(run.result, kErrorTruncated);
    }
    // The uncut document decodes, so the failures above come from the cuts alone.
    DecodeRun whole;
    decodeInto(whole, document);
    EXPECT_EQ(whole.result, kDecodeOk);
}

TEST(DecodeErrors, EntryKindAboveOne) {
    EntrySettings e;
    e.name = "k.bin";
    e.kind = 2;
    DecodeRun run;
    decodeInto(run, Builder().raw(e, kText, kText).endMarker().bytes());
    EXPECT_EQ(run.result, kErrorBadEntry);
    EXPECT_TRUE(run.writer.entries.empty()); // refused before openEntry
}

TEST(DecodeErrors, DeflateDataThatDoesNotInflate) {
    EntrySettings e;
    e.name = "z.bin";
    e.kind = kKindDeflated;
    const Bytes garbage = TestRandom(1).bytes(300);
    DecodeRun run;
    // Nothing is given as delivered, since no content is expected from the garbage.
    decodeInto(run, Builder(noTags()).raw(e, garbage, {}).endMarker().bytes());
    EXPECT_EQ(run.result, kErrorBadEntry);
    ASSERT_EQ(run.writer.entries.size(), 1u);
    // Without tags the entry is still closed after its content fails, and the bad-entry code is
    // returned all the same.
    EXPECT_TRUE(run.writer.entries[0].closed);

    // With tags the tag is still read, from wherever the copy stopped (inside
    // the second chunk here), and that check decides.
    DecodeRun tagged;
    decodeInto(tagged, Builder().raw(e, TestRandom(1).bytes(3000), {}).endMarker().bytes());
    // The tag check replaces the bad-entry result with its own and ends the decode before
    // closeEntry.
    EXPECT_EQ(tagged.result, kErrorCorrupt);
    EXPECT_FALSE(tagged.writer.entries[0].closed);
}

TEST(DecodeErrors, OutputWriterRefusals) {
    const Bytes tagged = goodDocument();
    const Bytes untagged = goodDocument(noTags());
    struct Refusal {
        const char* label;
        const Bytes& document;
        // Sets one refusal switch on the writer. Indices count from 0, so 1 means the second
        // entry.
        std::function<void(RecordingDecodeWriter&)> arm;
        int result;
    };
    const Refusal refusals[] = {
        {"begin", tagged, [](RecordingDecodeWriter& w) { w.refuseBegin = true; },
         kErrorBeginDocument},
        {"end", tagged, [](RecordingDecodeWriter& w) { w.refuseEnd = true; }, kErrorEndDocument},
        {"open_second", tagged, [](RecordingDecodeWriter& w) { w.refuseOpenAt = 1; }, kErrorWrite},
        {"close_first", tagged, [](RecordingDecodeWriter& w) { w.refuseCloseAt = 0; }, kErrorWrite},
        {"write_untagged", untagged, [](RecordingDecodeWriter& w) { w.refuseWriteAt = 0; },
         kErrorWrite},
        // A refused write ends the decode before the tag is read.
        {"write_tagged", tagged, [](RecordingDecodeWriter& w) { w.refuseWriteAt = 0; },
         kErrorWrite},
        {"write_second_tagged", tagged, [](RecordingDecodeWriter& w) { w.refuseWriteAt = 1; },
         kErrorWrite},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        DecodeRun run;
        // The writer must be armed before the decode begins.
        r.arm(run.writer);
        decodeInto(run, r.document);
        EXPECT_EQ(run.result, r.result);
    }
}

struct ExpiryCase {
    const char* label;
    int32_t expiry;
    bool ignoreExpiry;
    int result;
};

// An entry has expired when its time lies before the clock's: 1699999999 fails against 1700000000,
// while the equal time passes. 0, -1 and the largest time all mean no expiry, so -1 must not be
// taken for a moment before 1970.
TEST(DecodeErrors, ExpiryAgainstTheTimeTakenAtTheStart) {
    const ExpiryCase cases[] = {
        {"never_zero", 0, false, kDecodeOk},
        {"one_second_after_1970", 1, false, kErrorExpired},
        {"one_second_ignored", 1, true, kDecodeOk},
        {"all_ones", -1, false, kDecodeOk},
        {"max_time", codec::kExpiryNeverAsTime, false, kDecodeOk},
        {"equal_to_now", kFixedNow, false, kDecodeOk},
        {"one_before_now", kFixedNow - 1, false, kErrorExpired},
        {"future", kFixedNow + 86400, false, kDecodeOk},
    };
    for (const ExpiryCase& c : cases) {
        SCOPED_TRACE(c.label);
        DecodeRun run;
        // The second entry expires: the first is extracted before the failure.
        decodeInto(run, Builder().entry("a", kText).entry("b", kText, c.expiry).endMarker().bytes(),
                   {}, c.ignoreExpiry);
        EXPECT_EQ(run.result, c.result);
        // The first entry has expiry 0 and always gets through. The expired one is stopped before
        // openEntry, so it is not in the list.
        EXPECT_EQ(run.writer.entries.size(), c.result == kDecodeOk ? 2u : 1u);
    }
}

TEST(DecodeErrors, DamagedSecondHeaderAfterTheFirstEntryIsComplete) {
    EntrySettings damaged;
    damaged.name = "b.txt";
    DecodeRun run;
    // The header's check word has one bit flipped. As one header has already been accepted, the
    // key is known to be right, and the result is corrupt rather than wrong credentials.
    decodeInto(run, Builder()
                        .entry("a.txt", kText)
                        .raw(damaged, kText, kText, nullptr, 0x100)
                        .endMarker()
                        .bytes());
    EXPECT_EQ(run.result, kErrorCorrupt);
    ASSERT_EQ(run.writer.entries.size(), 1u);
    EXPECT_TRUE(run.writer.entries[0].closed);
    EXPECT_EQ(run.writer.entries[0].bytes, kText);
}

TEST(DecodeErrors, BadEndMarker) {
    uint8_t marker[16];
    for (uint8_t i = 0; i < 16; ++i) {
        marker[i] = i;
    }
    marker[15] = 14;
    DecodeRun afterEntry;
    decodeInto(afterEntry, Builder().entry("a", kText).endMarker(marker).bytes());
    EXPECT_EQ(afterEntry.result, kErrorCorrupt);
    // The document's end was not confirmed, so endDocument must not be called.
    EXPECT_EQ(afterEntry.writer.endCalls, 0);
    DecodeRun first;
    // The same marker right after the salt gives another code: nothing has yet shown the key to be
    // right, so the credentials are blamed.
    decodeInto(first, Builder().endMarker(marker).bytes());
    EXPECT_EQ(first.result, kErrorWrongCredentials);
}

TEST(DecodeErrors, SwappedTagsFailAtEntryOneWithEntryZeroKept) {
    EncoderSettings settings;
    // With a stated count the document needs no end marker, so none is written below.
    settings.entryCount = 3;
    const Bytes a = stringBytes("first"), b = stringBytes("second"), c = stringBytes("third");
    // Learn the tags, then write entries 1 and 2 with each other's.
    Builder probe(settings);
    probe.entry("0", a).entry("1", b);
    // Copied at once, because the next entry replaces the encoder's last tag.
    const Bytes tag1(probe.encoder().lastTag(), probe.encoder().lastTag() + 16);
    probe.entry("2", c);
    const Bytes tag2(probe.encoder().lastTag(), probe.encoder().lastTag() + 16);
    EXPECT_NE(tag1, tag2);

    // Both Builders start from the same seed, so salt and keys agree and a tag learned from probe
    // would be right here in its own place. Only the exchange makes it fail.
    Builder swapped(settings);
    EntrySettings e1, e2;
    e1.name = "1";
    e2.name = "2";
    swapped.entry("0", a).raw(e1, b, b, tag2.data()).raw(e2, c, c, tag1.data());
    DecodeRun run;
    decodeInto(run, swapped.bytes());
    EXPECT_EQ(run.result, kErrorCorrupt);
    // Decoding stops at the tag of entry 1, so entry 2 is never opened.
    ASSERT_EQ(run.writer.entries.size(), 2u);
    EXPECT_TRUE(run.writer.entries[0].closed);
    EXPECT_EQ(run.writer.entries[0].bytes, a);
    EXPECT_EQ(run.writer.entries[1].bytes, b); // written before its tag failed
    EXPECT_FALSE(run.writer.entries[1].closed);

    // The same entries with their tags in place decode, so neither the entries nor the missing end
    // marker cause the failure.
    DecodeRun unchanged;
    decodeInto(unchanged, probe.bytes());
    EXPECT_EQ(unchanged.result, kDecodeOk);
}

TEST(EntryLoop, EndMarkerBeforeTheStatedCountEndsTheDocument) {
    EncoderSettings settings;
    settings.entryCount = 3;
    DecodeRun run;
    // One entry of a stated three: the marker ends the document early and without an error, and
    // endDocument is still called once.
    decodeInto(run, Builder(settings).entry("only", kText).endMarker().bytes());
    EXPECT_EQ(run.result, kDecodeOk);
    EXPECT_EQ(run.writer.entries.size(), 1u);
    EXPECT_EQ(run.writer.endCalls, 1);
}

TEST(EntryLoop, StatedCountStopsReadingAfterTheLastEntry) {
    EncoderSettings settings;
    settings.entryCount = 1;
    Bytes document = Builder(settings).entry("only", kText).bytes();
    const size_t length = document.size();
    document.resize(length + 100, 0xEE); // whatever follows is not read
    // Blocks of one byte make position() equal to what the decoder asked for, so reading a single
    // byte too far would show.
    SliceReader reader(document, 1);
    RecordingDecodeWriter writer;
    DocumentDecoder decoder(&reader, &writer);
    EXPECT_EQ(decode(decoder, "user", "secret", false), kDecodeOk);
    EXPECT_EQ(reader.position(), length);
}

TEST(EntryLoop, UnstatedCountWithoutEndMarkerIsTruncated) {
    DecodeRun run;
    // With no count given only an end marker can finish the document. After the second entry the
    // decoder looks for another header or a marker and meets the end of the input; both entries
    // have been delivered by then.
    decodeInto(run, Builder().entry("a", kText).entry("b", kText).bytes());
    EXPECT_EQ(run.result, kErrorTruncated);
    EXPECT_EQ(run.writer.entries.size(), 2u);
}

TEST(EntryLoop, ContentLengthWhosePaddingOverflowsIsTruncated) {
    Builder builder(noTags());
    EntrySettings e;
    e.name = "huge";
    // Rounded up to 16-byte blocks this is 2^32, which is 0 in 32 bits. The 4096 bytes added below
    // mean that input is at hand, so the error comes from the length itself. The entry is opened
    // first but nothing is written to it.
    e.contentLength = 0xFFFFFFF8u;
    ASSERT_EQ(builder.encoder().beginEntry(e), 0);
    Bytes document = builder.bytes();
    document.resize(document.size() + 4096, 0);
    DecodeRun run;
    decodeInto(run, document);
    EXPECT_EQ(run.result, kErrorTruncated);
    ASSERT_EQ(run.writer.entries.size(), 1u);
    EXPECT_TRUE(run.writer.entries[0].bytes.empty());
}

std::string numbered(char prefix, size_t number) {
    // Room for the prefix, the 20 digits of the largest 64-bit number and the closing zero.
    char name[32];
    std::snprintf(name, sizeof name, "%c%zu", prefix, number);
    return name;
}

// Lengths around the 2048-byte chunk, the cipher block and the 4096-byte
// inflate buffer, and names that fill the name field.
TEST(EntryLoop, BoundaryLengthsAndFullNames) {
    for (const uint16_t version : {kVersion102, kVersion103}) {
        SCOPED_TRACE(version == kVersion102 ? "format 0102" : "format 0103");
        EncoderSettings settings;
        settings.version = version;
        // A kind that needs no salt, so the same settings serve both versions.
        settings.kdfKind = codec::kKdfSimpleSha1;
        // Seeded anew for each version, so both carry the same content.
        TestRandom random(21);
        std::vector<TestEntry> entries;
        for (const size_t length : {0u, 1u, 15u, 16u, 17u, 2047u, 2048u, 2049u, 4096u, 4112u}) {
            entries.push_back({numbered('s', length), random.bytes(length)});
        }
        for (const size_t length : {0u, 4095u, 4096u, 4097u, 8192u, 10000u}) {
            Bytes data(length);
            for (size_t i = 0; i < length; ++i) {
                // One random byte in seven among equal ones deflates to much less than its length
                // but not to a single long run.
                data[i] = static_cast<uint8_t>(i % 7 == 0 ? random.next() : 'q');
            }
            entries.push_back({numbered('d', length), data, kKindDeflated});
        }
        // Such a name takes up the whole field and leaves no zero byte in it, yet openEntry must
        // get a string that ends after exactly 34 or 64 characters.
        const size_t fullName = version == kVersion102 ? 34 : 64;
        entries.push_back({std::string(fullName, 'N'), kText});
        DecodeRun run;
        decodeInto(run, encodeDocument(settings, entries));
        // These two stop the test on failure, since the loop below indexes both lists together.
        ASSERT_EQ(run.result, kDecodeOk);
        ASSERT_EQ(run.writer.entries.size(), entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(run.writer.entries[i].name, entries[i].name);
            EXPECT_EQ(run.writer.entries[i].bytes, entries[i].data) << entries[i].name;
        }
        // Stored content goes out 2048 bytes at a time, so only inflated content reaches this
        // limit.
        EXPECT_LE(run.writer.largestWrite, 4096u);
    }
}

class RecordingObserver final : public SealvaneCuratorBase {
public:
    void onSalt(const uint8_t* salt, uint32_t length) override {
        this->salt.assign(salt, salt + length);
    }
    void onEntryHeader(const char* name, const uint8_t* header, uint32_t shownLength,
                       uint32_t blockSize) override {
        headers.push_back({name, header, shownLength, blockSize});
    }
    void onPadding(const uint8_t*, uint32_t length) override { paddings.push_back(length); }
    void onOutput(const uint8_t* data, uint32_t length) override {
        output.insert(output.end(), data, data + length);
    }
    struct Header {
        std::string name;
        // Keeps the address and not a copy. After the decode it may be compared with another, but
        // not read through.
        const uint8_t* bytes;
        uint32_t shownLength;
        uint32_t blockSize;
    };
    Bytes salt;
    std::vector<Header> headers;
    std::vector<uint32_t> paddings;
    Bytes output;
};

TEST(EntryLoop, ObserverSeesSaltHeadersPaddingAndOutput) {
    EncoderSettings settings;
    settings.entryCount = 2;
    Builder builder(settings);
    // Expired, but an observer replaces the expiry test.
    builder.entry("five", stringBytes("12345"), 1).entry("empty", {});
    RecordingObserver observer;
    DecodeRun run;
    decodeInto(run, builder.bytes(), {}, false, 4096, &observer);
    ASSERT_EQ(run.result, kDecodeOk);
    EXPECT_EQ(observer.salt, Bytes(builder.encoder().salt(), builder.encoder().salt() + 32));
    ASSERT_EQ(observer.headers.size(), 2u);
    EXPECT_EQ(observer.headers[0].name, "five");
    // The first header is shown differently from the later one: 86 bytes with block size 16,
    // against 16 bytes with block size 0, starting one byte further on in the same buffer.
    EXPECT_EQ(observer.headers[0].shownLength, 86u);
    EXPECT_EQ(observer.headers[0].blockSize, 16u);
    EXPECT_EQ(observer.headers[1].name, "empty");
    EXPECT_EQ(observer.headers[1].shownLength, 16u);
    EXPECT_EQ(observer.headers[1].blockSize, 0u);
    EXPECT_EQ(observer.headers[1].bytes - observer.headers[0].bytes, 1); // from the second byte
    // 16 - 5 = 11, and the empty entry has no padding to report, so there is just one element.
    EXPECT_EQ(observer.paddings, (std::vector<uint32_t>{11}));           // 5 bytes in one AES block
    EXPECT_EQ(observer.output, stringBytes("12345"));
    // The preamble is a member of the base class and stays readable after the decode; its count
    // matches the two entries stated in the settings.
    EXPECT_EQ(hostEntryCount(observer.preamble), 2);
    ASSERT_EQ(run.writer.entries.size(), 2u);
    EXPECT_TRUE(run.writer.entries[1].bytes.empty());
}

} // namespace
} // namespace codec::test
