/*
 * Builds string lists and whole document files in memory and checks what loadDocumentStrings and
 * readDocumentInfo make of them. The list tests feed big-endian records through a BufferedInput
 * into a DocumentStrings table and then look entries up. The file tests describe a document in a
 * Document value, whose bytes() joins preamble, filler, deflated list, digest and a trailing
 * length word N; readInfo puts those bytes in a temporary file and returns the code, the file
 * position and the preamble. The damage cases change one or two fields of a good Document, so the
 * expected code can be tied to that change.
 */
#include "codec/document_info.h"

#include "codec/decode_error.h"

#include "codec/memory_reader.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"
#include "security/digest/digest.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace codec {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kSha1 = 2;
constexpr uint16_t kSha256 = 3;

void appendWord(Bytes& out, uint32_t word) {
    uint8_t bytes[4];
    security::storeBigEndian32(bytes, word);
    out.insert(out.end(), bytes, bytes + 4);
}

void appendText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// One record of an inflated list: the word, the name, the value length, the value.
void appendRecord(Bytes& list, const std::string& name, const std::string& value,
                  bool binary = false) {
    // The low byte holds the name length and bit 8 marks a binary value, so a binary record named
    // "Image" starts with 0x105. A name longer than 255 characters would spill into the flag.
    appendWord(list, static_cast<uint32_t>(name.size()) | (binary ? 0x100u : 0u));
    appendText(list, name);
    appendWord(list, static_cast<uint32_t>(value.size()));
    appendText(list, value);
}

std::string valueOf(const DocumentString* entry) {
    if (entry == nullptr) {
        return "<none>";
    }
    return std::string(reinterpret_cast<const char*>(entry->value), entry->length);
}

// Reads up to the terminator instead of using length, because the length of a text entry stays
// that of its escaped form: "Hi\j" is recorded as 4 but reads back as 3 characters.
std::string textOf(const DocumentString* entry) {
    return entry == nullptr ? "<none>" : std::string(reinterpret_cast<const char*>(entry->value));
}

void load(DocumentStrings& table, const Bytes& list) {
    MemoryReader reader(list.data(), static_cast<uint32_t>(list.size()));
    BufferedInput input(&reader);
    loadDocumentStrings(table, input);
}

// ---- loadDocumentStrings over inflated lists ----

struct TextCase {
    const char* stored;   // the escaped value as the list holds it
    std::string expected; // the text it reads back as
};

class UnescapeTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnescapeTest, TextValueReadsBackUnescaped) {
    const TextCase& c = GetParam();
    Bytes list;
    appendRecord(list, "Prompt", c.stored);
    appendWord(list, 0);
    DocumentStrings table;
    load(table, list);
    const DocumentString* entry = table.find("Prompt");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->binary);
    EXPECT_TRUE(entry->owned);
    EXPECT_EQ(entry->length, std::strlen(c.stored)) << "the stored length is recorded";
    // Reads one byte past the expected text so that the terminator is compared too. The explicit
    // size also carries the comparison over a zero byte inside the text: "nul\0end" is compared
    // over 8 bytes.
    const std::string readBack(reinterpret_cast<const char*>(entry->value), c.expected.size() + 1);
    EXPECT_EQ(readBack, c.expected + std::string(1, '\0'));
}

// A backslash followed by another backslash gives one backslash; followed by a different character
// it gives that character's code minus 0x60. So j (0x6A) becomes 0x0A, m (0x6D) becomes 0x0D, the
// backquote (0x60) a zero byte, and ! (0x21) wraps below zero to 0xC1. A backslash at the very end
// has nothing to escape and stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Escapes, UnescapeTest,
    ::testing::Values(TextCase{"Hi\\j", "Hi\n"}, TextCase{"a\\\\b", "a\\b"},
                      TextCase{"\\\\\\\\", "\\\\"}, TextCase{"x\\m\\j", "x\r\n"},
                      TextCase{"nul\\`end", std::string("nul\0end", 7)},
                      TextCase{"\\!", std::string(1, static_cast<char>(0x21 - 0x60))},
                      TextCase{"end\\", "end\\"}, TextCase{"\\", "\\"}, TextCase{"", ""},
                      TextCase{"plain", "plain"}));

TEST(LoadDocumentStrings, BinaryEntryKeepsItsBytesAndIsNotUnescaped) {
    Bytes list;
    // Backslash, j, zero and 0xFF: an escape that must stay two bytes, and a zero that must not
    // end the value. The explicit length 4 keeps the zero in the string.
    appendRecord(list, "Image", std::string("\\j\0\xff", 4), true);
    list[3] = 0x05; // the word 0x105: binary, 5-byte name
    ASSERT_EQ(security::loadBigEndian32(list.data()), 0x105u);
    appendRecord(list, "Title", "t");
    appendWord(list, 0);
    DocumentStrings table;
    load(table, list);
    ASSERT_EQ(table.count(), 2u);
    const DocumentString* image = table.find("Image");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(image->binary);
    EXPECT_EQ(valueOf(image), std::string("\\j\0\xff", 4));
    EXPECT_EQ(textOf(table.find("Title")), "t");
}

TEST(LoadDocumentStrings, LargeValuesArriveWhole) {
    // Values are read in pieces; these span several, ending on and off a boundary.
    for (const uint32_t size : {65535u, 65536u, 200001u}) {
        SCOPED_TRACE(size);
        std::string big(size, 'x');
        big[size - 1] = 'z';
        Bytes list;
        appendRecord(list, "Big", big);
        appendRecord(list, "Blob", big, true);
        appendWord(list, 0);
        DocumentStrings table;
        load(table, list);
        ASSERT_EQ(table.count(), 2u);
        EXPECT_EQ(textOf(table.find("Big")), big);
        EXPECT_EQ(valueOf(table.find("Blob")), big);
    }
}

TEST(LoadDocumentStrings, EmptyListSetsPendingAndClearsTheTable) {
    DocumentStrings table;
    Bytes first;
    appendRecord(first, "Old", "value");
    appendWord(first, 0);
    load(table, first);
    ASSERT_EQ(table.count(), 1u);
    // Reset here so that the pending state checked below can come from the second load alone.
    table.setPending(false);

    load(table, Bytes{0, 0, 0, 0});
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(table.pending());
    EXPECT_EQ(table.find("Old"), nullptr);
}

TEST(LoadDocumentStrings, KeepsListOrderAndTheFirstOfTwoNames) {
    Bytes list;
    appendRecord(list, "Title", "one");
    appendRecord(list, "Prompt", "p");
    appendRecord(list, "Title", "two");
    appendWord(list, 0);
    appendRecord(list, "After", "ignored"); // past the zero word
    DocumentStrings table;
    load(table, list);
    ASSERT_EQ(table.count(), 3u);
    EXPECT_STREQ(table.entry(1).name, "Prompt");
    EXPECT_EQ(textOf(table.find("Title")), "one");
    EXPECT_EQ(table.find("After"), nullptr);
}

// Lists the format does not define: the load stops at the record that does
// not fit or is cut short, keeping every entry before it.
struct StopCase {
    const char* what;
    Bytes list;
    uint32_t loaded;
};

// "S0", "v7": built by append, which spares GCC 12 a false -Wrestrict alarm.
std::string numbered(char letter, uint32_t i) {
    return std::string(1, letter).append(std::to_string(i));
}

// Builds count well-formed records S0, S1 and so on, then the tail as given. No closing zero word
// is added, so a caller that wants one has to put it in the tail.
Bytes recordsThen(uint32_t count, const Bytes& tail) {
    Bytes list;
    for (uint32_t i = 0; i < count; ++i) {
        appendRecord(list, numbered('S', i), numbered('v', i));
    }
    list.insert(list.end(), tail.begin(), tail.end());
    return list;
}

Bytes recordBytes(const std::string& name, const std::string& value) {
    Bytes record;
    appendRecord(record, name, value);
    return record;
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Cuts bytes off the end. cut must not exceed the size, since the unsigned subtraction would wrap
// to a huge length.
Bytes truncatedBy(Bytes bytes, size_t cut) {
    bytes.resize(bytes.size() - cut);
    return bytes;
}

class StopTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopTest, LoadStopsAndKeepsTheEntriesBefore) {
    const StopCase& c = GetParam();
    DocumentStrings table;
    load(table, c.list);
    EXPECT_EQ(table.count(), c.loaded) << c.what;
    EXPECT_TRUE(table.pending()) << c.what;
    for (uint32_t i = 0; i < table.count(); ++i) {
        const DocumentString& entry = table.entry(i);
        if (entry.name[0] == 'S') {
            EXPECT_EQ(entry.name, numbered('S', i));
            EXPECT_EQ(textOf(&entry), numbered('v', i));
        }
    }
}

// The cuts are counted from the end of a record. "Name" with "v" takes 4 + 4 + 4 + 1 = 13 bytes,
// so cutting 7 leaves the word and "Na". "S1" with "v1" takes 12: cutting 4 leaves two bytes of
// the value length, cutting 1 leaves half the value. The 32-character name is followed by a good
// record S2, yet two entries are expected, which shows that the load ends there and does not skip
// ahead.
INSTANTIATE_TEST_SUITE_P(
    Lists, StopTest,
    ::testing::Values(
        StopCase{"128 records fill the table", recordsThen(128, {0, 0, 0, 0}), 128},
        StopCase{"a 129th record stops the load",
                 recordsThen(128, concat(recordBytes("S128", "x"), {0, 0, 0, 0})), 128},
        StopCase{"a 31-character name fits",
                 recordsThen(2, concat(recordBytes(std::string(31, 'n'), "x"), {0, 0, 0, 0})), 3},
        StopCase{"a 32-character name stops the load",
                 recordsThen(2, concat(concat(recordBytes(std::string(32, 'n'), "x"),
                                              recordBytes("S2", "v2")),
                                       {0, 0, 0, 0})),
                 2},
        StopCase{"no zero word", recordsThen(3, {}), 3},
        StopCase{"cut inside a word", recordsThen(2, {0, 0}), 2},
        StopCase{"cut inside a name", recordsThen(2, truncatedBy(recordBytes("Name", "v"), 7)), 2},
        StopCase{"cut inside a value length",
                 recordsThen(1, truncatedBy(recordBytes("S1", "v1"), 4)), 1},
        StopCase{"cut inside a value", recordsThen(1, truncatedBy(recordBytes("S1", "v1"), 1)), 1},
        StopCase{"a value length beyond the data",
                 recordsThen(1, concat(Bytes{0, 0, 0, 2, 'S', '1', 0xFF, 0xFF, 0xFF, 0xFF}, {'v'})),
                 1}));

// ---- readDocumentInfo over document files ----

struct Document {
    uint16_t version = 0x0103;
    uint16_t digestId = kSha1;
    uint32_t flags = kFlagInfoBlock;
    Bytes list;                // inflated list
    // Counts towards N but not towards the digest, which lets a test set N exactly without
    // spoiling the block.
    uint32_t listFiller = 0;   // bytes after the zlib stream, inside the block
    bool damageDigest = false; // flip a bit of the stored digest
    int32_t sizeAdjust = 0;    // added to the stated N
    uint8_t reservedByte = 0;  // preamble offset 25, as digested
    // The same byte as the file stores it. When it differs from reservedByte, the digest no longer
    // matches the file.
    uint8_t storedReserved = 0;

    // Lays out the fields big-endian and leaves the other bytes zero. The reserved byte is a
    // parameter because bytes() needs two preambles, one to store and one to digest.
    Bytes preamble(uint8_t reserved) const {
        Bytes p(kPreambleSize, 0);
        std::memcpy(p.data(), "emdf", 4);
        security::storeBigEndian16(&p[4], version);
        security::storeBigEndian16(&p[6], 5);
        security::storeBigEndian16(&p[8], digestId);
        security::storeBigEndian16(&p[10], 256);
        security::storeBigEndian16(&p[12], 1);
        security::storeBigEndian32(&p[14], flags);
        p[25] = reserved;
        return p;
    }

    // Preamble, a stand-in for the entry stream, then the block.
    Bytes bytes() const {
        Bytes file = preamble(storedReserved);
        file.insert(file.end(), 100, 0xEE);
        uLongf deflatedSize = compressBound(list.size());
        Bytes deflated(deflatedSize);
        EXPECT_EQ(compress(deflated.data(), &deflatedSize, list.data(), list.size()), Z_OK);
        deflated.resize(deflatedSize);
        deflated.insert(deflated.end(), listFiller, 0x55);

        // The digest runs over the preamble and then the inflated list, in that order. The
        // deflated bytes and the filler are not part of it.
        security::Digest digest(digestId);
        const Bytes digested = preamble(reservedByte);
        digest.update(digested.data(), kPreambleSize);
        digest.update(list.data(), static_cast<uint32_t>(list.size()));
        Bytes tag(digest.outputLength());
        digest.finish(tag.data(), 0);
        if (damageDigest) {
            tag[0] ^= 1;
        }
        file.insert(file.end(), deflated.begin(), deflated.end());
        file.insert(file.end(), tag.begin(), tag.end());
        // N covers the deflated list, the filler and the digest, but not these four bytes
        // themselves. A sizeAdjust of -1 wraps in the unsigned sum and comes out as N - 1 after
        // the cast to 32 bits.
        appendWord(file, static_cast<uint32_t>(deflated.size() + tag.size() + sizeAdjust));
        return file;
    }
};

Bytes simpleList() {
    Bytes list;
    appendRecord(list, "Title", "Hi\\j");
    appendWord(list, 0);
    return list;
}

// Holds a temporary file for the length of one read; it vanishes when it is closed. The seek after
// writing puts the reader at the preamble and is also needed by the C library before a stream
// switches from output to input.
struct OpenFile {
    explicit OpenFile(const Bytes& bytes) : file(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fseek(file, 0, SEEK_SET);
    }
    ~OpenFile() { std::fclose(file); }
    FILE* file;
};

struct InfoResult {
    int code;
    long position;
    uint8_t preamble[kPreambleSize];
};

InfoResult readInfo(const Bytes& bytes, DocumentStrings* strings, bool rewind = true) {
    OpenFile open(bytes);
    InfoResult result{};
    result.code = readDocumentInfo(open.file, result.preamble, rewind, strings, nullptr);
    result.position = std::ftell(open.file);
    return result;
}

TEST(ReadDocumentInfo, LoadsAValidBlockAndRewinds) {
    Document doc;
    doc.list = simpleList();
    DocumentStrings table;
    const InfoResult r = readInfo(doc.bytes(), &table);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(hostVersion(r.preamble), 0x0103);
    EXPECT_EQ(hostDocumentFlags(r.preamble), kFlagInfoBlock);
    EXPECT_TRUE(table.pending());
    ASSERT_EQ(table.count(), 1u);
    EXPECT_EQ(textOf(table.find("Title")), "Hi\n");
}

TEST(ReadDocumentInfo, WorksWithEveryBlockDigest) {
    for (const uint16_t id : {kSha1, kSha256, uint16_t{4}, uint16_t{7}}) {
        SCOPED_TRACE("digest id " + std::to_string(id));
        Document doc;
        doc.digestId = id;
        doc.list = simpleList();
        DocumentStrings table;
        EXPECT_EQ(readInfo(doc.bytes(), &table).code, 0);
        EXPECT_EQ(table.count(), 1u);
    }
}

TEST(ReadDocumentInfo, WithoutFlagBit30TheEndIsNeverRead) {
    Document doc;
    doc.flags = kFlagNoUserName;
    Bytes bytes = doc.preamble(0);
    appendWord(bytes, 0xFFFFFFFF); // a length word that would be refused
    DocumentStrings table;
    Bytes kept;
    appendRecord(kept, "Kept", "k");
    appendWord(kept, 0);
    // Filled beforehand and marked not pending, so that a load or a clear by the call would show
    // in the count or in the flag.
    load(table, kept);
    table.setPending(false);

    const InfoResult r = readInfo(bytes, &table);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(hostDocumentFlags(r.preamble), kFlagNoUserName);
    EXPECT_EQ(table.count(), 1u) << "the table keeps what it held";
    EXPECT_FALSE(table.pending());
}

TEST(ReadDocumentInfo, WithoutTableTheBlockIsNotRead) {
    Document doc;
    // The default flags announce a block and the length word below would be refused, so a result
    // of 0 means that a null table keeps the block from being examined.
    Bytes bytes = doc.preamble(0);
    appendWord(bytes, 0xFFFFFFFF);
    EXPECT_EQ(readInfo(bytes, nullptr).code, 0);
}

TEST(ReadDocumentInfo, BlockSizeLimits) {
    // The zlib stream is padded with filler (never inflated) to reach an exact N.
    Document probe;
    probe.list = simpleList();
    const Bytes plain = probe.bytes();
    // N of the block without filler, read from the last four bytes. Each filler byte adds one to
    // it, so n - unpaddedN bytes give exactly n, provided that both documents hold the same list.
    const uint32_t unpaddedN = security::loadBigEndian32(&plain[plain.size() - 4]);

    struct Case {
        uint32_t n;
        int code;
    };
    // 51200 is the largest N accepted; one more is refused and leaves the table empty.
    for (const Case c : {Case{51200, 0}, Case{51201, kErrorCorrupt}}) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        Document doc;
        doc.list = simpleList();
        doc.listFiller = c.n - unpaddedN;
        const Bytes bytes = doc.bytes();
        ASSERT_EQ(security::loadBigEndian32(&bytes[bytes.size() - 4]), c.n);
        DocumentStrings table;
        const InfoResult r = readInfo(bytes, &table);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.position, 0);
        EXPECT_EQ(table.count(), c.code == 0 ? 1u : 0u);
    }
}

TEST(ReadDocumentInfo, BlockShorterThanItsDigestIsCorrupt) {
    struct Case {
        uint16_t digestId;
        uint32_t n;
    };
    // 20 bytes would hold a SHA-1 digest but not the 32 of SHA-256, so the minimum has to follow
    // the document's own digest id. 31 and 19 are one byte short.
    for (const Case c : {Case{kSha256, 20}, Case{kSha256, 31}, Case{kSha1, 19}}) {
        SCOPED_TRACE("N = " + std::to_string(c.n));
        Document doc;
        doc.digestId = c.digestId;
        Bytes bytes = doc.preamble(0);
        // Enough bytes for N to lie within the file, so that the code is not the one for
        // truncation.
        bytes.insert(bytes.end(), 64, 0);
        appendWord(bytes, c.n);
        DocumentStrings table;
        EXPECT_EQ(readInfo(bytes, &table).code, kErrorCorrupt);
        EXPECT_FALSE(table.pending());
    }
}

TEST(ReadDocumentInfo, BlockOfOnlyADigestHasAnEmptyList) {
    // N = D: no list bytes, the digest covers the preamble alone.
    Document doc;
    Bytes bytes = doc.preamble(0);
    security::Digest digest(kSha1);
    digest.update(bytes.data(), kPreambleSize);
    Bytes tag(digest.outputLength());
    digest.finish(tag.data(), 0);
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    // N is 20 here, so the deflated part is empty and there is no zlib stream at all. This must
    // pass as an empty list, not fail as one that does not inflate.
    appendWord(bytes, static_cast<uint32_t>(tag.size()));
    DocumentStrings table;
    EXPECT_EQ(readInfo(bytes, &table).code, 0);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_TRUE(table.pending());
}

TEST(ReadDocumentInfo, DamagedBlocksAreRejected) {
    struct Case {
        const char* what;
        Document doc;
        int code;
    };
    Document good;
    good.list = simpleList();
    Document changedPreamble = good;
    changedPreamble.storedReserved = 0x01; // the file differs from what was digested
    Document badDigest = good;
    badDigest.damageDigest = true;
    Document longer = good;
    longer.sizeAdjust = 5000; // reaches before the start of the file
    Document shorter = good;
    shorter.sizeAdjust = -1; // the list loses its first byte: no zlib header
    Document wrongVersion = good;
    wrongVersion.version = 0x0104;
    // Two faults at once show which code wins: the version outranks a bad digest, but a block
    // reaching before the file outranks the version.
    Document wrongVersionBadDigest = badDigest;
    wrongVersionBadDigest.version = 0x0101;
    Document wrongVersionTruncated = longer;
    wrongVersionTruncated.version = 0x0104;

    const Case cases[] = {
        {"changed preamble byte", changedPreamble, kErrorCorrupt},
        {"damaged digest", badDigest, kErrorCorrupt},
        {"N reaches before the file", longer, kErrorTruncated},
        {"list does not inflate", shorter, kErrorBadEntry},
        {"wrong version with a bad digest", wrongVersionBadDigest, kErrorVersion},
        {"wrong version, truncated block", wrongVersionTruncated, kErrorTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentStrings table;
        const InfoResult r = readInfo(c.doc.bytes(), &table);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.position, 0);
        // The digest covers the inflated list, so a mismatch can be known only after inflating;
        // the table must end up empty all the same.
        EXPECT_EQ(table.count(), 0u);
    }
}

TEST(ReadDocumentInfo, WrongVersionWithAValidBlockLoadsItsStrings) {
    Document doc;
    doc.version = 0x0104;
    doc.list = simpleList();
    DocumentStrings table;
    const InfoResult r = readInfo(doc.bytes(), &table);
    // A wrong version does not stop a valid block from being taken in; the caller gets the error
    // and the strings together.
    EXPECT_EQ(r.code, kErrorVersion);
    EXPECT_EQ(r.position, 0);
    EXPECT_TRUE(table.pending());
    EXPECT_EQ(textOf(table.find("Title")), "Hi\n");

    doc.flags = 0;
    EXPECT_EQ(readInfo(doc.bytes(), &table).code, kErrorVersion);
}

TEST(ReadDocumentInfo, MagicAndDigestAreCheckedBeforeTheBlock) {
    Document doc;
    doc.list = simpleList();
    Bytes noMagic = doc.bytes();
    // The rest of the file stays valid, so the unset pending flag shows that the block was left
    // alone.
    noMagic[3] = 'g';
    Document unknownDigest;
    unknownDigest.flags = 0; // tested even without a block
    unknownDigest.digestId = 99;
    Bytes badBoth = unknownDigest.preamble(0);
    badBoth[0] = 'E';

    struct Case {
        const char* what;
        Bytes bytes;
        int code;
    };
    const Case cases[] = {{"no magic", noMagic, kErrorNotDocument},
                          {"unknown digest", unknownDigest.preamble(0), kErrorUnknownDigest},
                          {"no magic and unknown digest", badBoth, kErrorNotDocument}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentStrings table;
        const InfoResult r = readInfo(c.bytes, &table);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.position, 0);
        EXPECT_FALSE(table.pending());
    }
}

TEST(ReadDocumentInfo, ShortPreambleIsNotRewound) {
    Document doc;
    Bytes bytes = doc.preamble(0);
    bytes.resize(29);
    const InfoResult r = readInfo(bytes, nullptr);
    // The position stays at the 29 bytes that could be read, although readInfo asks for a rewind
    // by default.
    EXPECT_EQ(r.code, kErrorShortPreamble);
    EXPECT_EQ(r.position, 29);
}

TEST(ReadDocumentInfo, WithoutRewindTheFileStaysWhereTheReadEnded) {
    Document doc;
    // With no block announced only the preamble is read, so the file position is exactly its size.
    doc.flags = 0;
    const InfoResult r = readInfo(doc.bytes(), nullptr, false);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.position, static_cast<long>(kPreambleSize));
}

} // namespace
} // namespace codec
