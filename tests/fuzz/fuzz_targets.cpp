/*
 * Each check feeds raw bytes to the codec and returns an empty string when its rules held, or a
 * text naming one that broke. The decode checks run under one fixed clock with a built-in
 * credential pair and skip costly key derivations. The plain variants first encrypt the bytes with
 * transformStream, so that changed input reaches the code behind the cipher as chosen plaintext.
 * Most comparisons read the same bytes twice through readers with different block sizes and demand
 * equal results. The extraction check instead writes real files into a scratch folder shared by
 * the whole process, and empties it after every decode.
 */
#include "fuzz_targets.h"

#include "codec/decode_error.h"
#include "codec/document_decoder.h"
#include "codec/document_info.h"
#include "codec/document_strings.h"
#include "codec/file_decode_writer.h"
#include "codec/file_writer.h"
#include "codec/key_setup.h"
#include "codec/memory_reader.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"
#include "security/common/secure_wipe.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

namespace codec::fuzz {

// checkDecode picks a pair by the first input byte modulo the count: with these 15 pairs, byte 16
// picks index 1, the empty pair. Inserting or reordering pairs therefore changes what a saved
// input tests. Pair 0 must stay first, because transformStream encrypts with it and both plain
// checks decode with it.
const Credentials kCredentials[] = {
    {"fuzz-user", "fuzz-pass"},
    {"", ""},
    {"golden-user", "Golden Pass 1"},
    {"keccak", "sponge-136"},
    {"simple", "kdf-two"},
    {"tdes", "three-stages"},
    {"old", "format-102"},
    {"single", "stage"},
    {"odd", "bits"},
    {"stream", "one-zlib"},
    {"gui", "Strings"},
    {"swap", "tags"},
    {"late", "expired"},
    {"v", "v"},
    {"", "pw only"},
};
const size_t kCredentialCount = sizeof kCredentials / sizeof kCredentials[0];

namespace {

// Any decode of a fuzzed document uses the same clock, so expiry is reproducible.
constexpr std::time_t kFixedNow = 1700000000;
// Follows the contract of std::time: the result is returned and, unless the pointer is null,
// stored through it as well.
std::time_t fixedClock(std::time_t* out) {
    if (out != nullptr) {
        *out = kFixedNow;
    }
    return kFixedNow;
}

// A deflated entry can expand a thousandfold; past this the writer refuses,
// which the decoder must report as -13 like any other refusal.
constexpr uint64_t kOutputLimit = 16u << 20;
// PBKDF2 kinds with more rounds (in thousands) than this are skipped.
constexpr uint32_t kMaxCheapRounds = 2;

// FNV-1a over everything the writer is told, so two decodes can be compared
// however their output was cut into writes.
class Fingerprint {
public:
    // Hashes byte by byte and mixes in no length, so adding "ab" and then "c" gives the same value
    // as adding "abc". Any per-call data added here would break the comparison between differently
    // cut outputs.
    void add(const void* data, size_t length) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < length; ++i) {
            hash_ = (hash_ ^ bytes[i]) * 0x100000001B3ull;
        }
    }
    // Event letters go into the same hash as the data, so the place where an entry opens or closes
    // counts too, not just the joined bytes.
    void mark(char event) { add(&event, 1); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// A decode writer that writes nothing, checks the order of the calls the
// decoder makes and fingerprints them.
class CheckingDecodeWriter final : public SVDecodeWriter {
public:
    bool beginDocument(const uint8_t* /*preamble*/, uint32_t maxEntryCount) override {
        if (begun_) {
            fail("beginDocument called twice");
        }
        begun_ = true;
        fingerprint_.mark('B');
        // The count is hashed as it lies in memory, so fingerprints are meant for comparison
        // within one run, not for storing across machines.
        fingerprint_.add(&maxEntryCount, sizeof maxEntryCount);
        return true;
    }
    bool openEntry(const char* name, const SVCodecBase::EncodedHeader& /*header*/) override {
        if (!begun_ || open_ || ended_) {
            fail("openEntry out of order");
        }
        // The bound of 65 keeps the scan short even when the name has no terminator. A length of
        // 64 is still allowed; 65 means that no zero byte was found in time.
        const size_t length = strnlen(name, 65);
        if (length > 64) {
            fail("entry name longer than 64 characters");
        }
        open_ = true;
        fingerprint_.mark('O');
        fingerprint_.add(name, length);
        return true;
    }
    bool write(const uint8_t* data, uint32_t length) override {
        if (!open_) {
            fail("write outside an entry");
            return false;
        }
        // The total runs over all entries of the document, not per entry. Output of exactly
        // 16777216 bytes is accepted, and the write that goes past it is refused.
        written_ += length;
        if (written_ > kOutputLimit) {
            return false;
        }
        fingerprint_.add(data, length);
        return true;
    }
    bool closeEntry() override {
        if (!open_) {
            fail("closeEntry without an open entry");
        }
        open_ = false;
        fingerprint_.mark('C');
        return true;
    }
    bool endDocument() override {
        // An entry still open counts as out of order here, while a document with no entries at
        // all, begun and then ended, is fine.
        if (!begun_ || open_ || ended_) {
            fail("endDocument out of order");
        }
        ended_ = true;
        fingerprint_.mark('E');
        return true;
    }

    // The rules that tie the calls to the decode's result.
    void finish(int result) {
        if (result == kDecodeOk && !ended_) {
            fail("success without endDocument");
        }
        if (result != kDecodeOk && ended_) {
            fail("endDocument accepted, yet the decode failed");
        }
    }

    const std::string& problem() const { return problem_; }
    uint64_t fingerprint() const { return fingerprint_.value(); }

private:
    // Keeps only the first broken rule, since later ones are often its consequences. Most callers
    // carry on and still return true, so the decoder is not steered by the finding.
    void fail(const char* what) {
        if (problem_.empty()) {
            problem_ = what;
        }
    }

    bool begun_ = false;
    bool open_ = false;
    bool ended_ = false;
    uint64_t written_ = 0;
    Fingerprint fingerprint_;
    std::string problem_;
};

// Hands out the bytes a few at a time, so every field straddles block borders.
class TrickleReader final : public SVReader {
public:
    // Keeps only the pointer, so the bytes must outlive the reader. The block size must not be 0,
    // or nextBlock would hand out empty blocks without advancing.
    TrickleReader(const uint8_t* data, size_t size, uint32_t blockSize)
        : data_(data), size_(size), blockSize_(blockSize) {}
    const uint8_t* nextBlock(uint32_t& length) override {
        if (position_ >= size_) {
            length = 0;
            return nullptr;
        }
        // The minimum is taken in size_t before narrowing, so a large remainder cannot be cut off.
        // Seven bytes in blocks of 3 come out as 3, 3 and 1, then null with length 0.
        length = static_cast<uint32_t>(std::min<size_t>(blockSize_, size_ - position_));
        const uint8_t* block = data_ + position_;
        position_ += length;
        return block;
    }

private:
    const uint8_t* data_;
    size_t size_;
    uint32_t blockSize_;
    size_t position_ = 0;
};

struct DecodeOutcome {
    int result;
    uint64_t fingerprint;
};

std::string describe(const char* what, int code) {
    return std::string(what) + " (code " + std::to_string(code) + ")";
}

// Runs one complete decode with a fresh writer and decoder. The outcome is filled in even when a
// problem is returned, and a code outside the table takes precedence over what the writer found.
std::string decodeOnce(SVReader& reader, const Credentials& credentials, DecodeOutcome& outcome) {
    CheckingDecodeWriter writer;
    DocumentDecoder decoder(&reader, &writer);
    decoder.clock = &fixedClock;
    outcome.result = decode(decoder, credentials.userName, credentials.password, false);
    // Must come before problem() is read, because the rules that link the result to endDocument
    // are only checked here.
    writer.finish(outcome.result);
    outcome.fingerprint = writer.fingerprint();
    if (!isDecodeCode(outcome.result)) {
        return describe("decode ended with a code outside its table", outcome.result);
    }
    return writer.problem();
}

// unique_ptr calls its deleter only for a non-null pointer, so fclose is not reached with null.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// A real FILE over the bytes, as the front end would open a document.
FileHandle openAsFile(const uint8_t* data, size_t size) {
    // The file lives in memory, which spares the disk on every input; where that cannot be
    // created, an ordinary temporary file serves.
    const int fd = memfd_create("fuzz-document", MFD_CLOEXEC);
    FILE* file = fd >= 0 ? fdopen(fd, "w+b") : std::tmpfile();
    if (file == nullptr) {
        // When fdopen fails, the descriptor still belongs to this function. Once it succeeds,
        // fclose closes both.
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    FileHandle handle(file);
    // Empty input skips the write, as its data pointer may be null. On a short write the handle
    // closes the file on return.
    if (size != 0 && std::fwrite(data, 1, size, file) != size) {
        return nullptr;
    }
    // A stream opened for update needs a flush or a seek between writing and reading. It also puts
    // the position at 0, where the reader starts.
    if (std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    return handle;
}

std::string checkTable(const DocumentStrings& table) {
    if (table.count() > DocumentStrings::kCapacity) {
        return "string table over its capacity";
    }
    for (uint32_t i = 0; i < table.count(); ++i) {
        const DocumentString& entry = table.entry(i);
        // The search is bounded by the array itself, so a name that fills it without a terminator
        // is reported rather than read past.
        const void* end = std::memchr(entry.name, 0, sizeof entry.name);
        if (end == nullptr) {
            return "string name without terminator";
        }
        if (!entry.owned || entry.value == nullptr) {
            return "string value missing or not owned";
        }
        // A text of length 3 has four bytes searched, the last being the place of its terminator.
        // The length is widened before 1 is added, so the largest value cannot wrap to 0.
        if (!entry.binary && std::memchr(entry.value, 0, size_t{entry.length} + 1) == nullptr) {
            return "text value without terminator";
        }
    }
    return {};
}

bool sameString(const DocumentString& a, const DocumentString& b) {
    // The whole name array is compared, including bytes behind the terminator, so leftovers that
    // differ between two loads count as a difference.
    if (std::memcmp(a.name, b.name, sizeof a.name) != 0 || a.length != b.length ||
        a.binary != b.binary) {
        return false;
    }
    if (a.binary) {
        return a.length == 0 || std::memcmp(a.value, b.value, a.length) == 0;
    }
    // Text is compared up to its first zero byte; what follows within the length does not count.
    return std::strcmp(reinterpret_cast<const char*>(a.value),
                       reinterpret_cast<const char*>(b.value)) == 0;
}

bool sameTable(const DocumentStrings& a, const DocumentStrings& b) {
    if (a.count() != b.count()) {
        return false;
    }
    for (uint32_t i = 0; i < a.count(); ++i) {
        if (!sameString(a.entry(i), b.entry(i))) {
            return false;
        }
    }
    return true;
}

// The buffered input is gone when this returns, yet the table is inspected afterwards. Its values
// must therefore not point into that buffer, which is why checkTable insists on owned ones.
void loadThrough(SVReader& reader, DocumentStrings& table) {
    BufferedInput input(&reader);
    loadDocumentStrings(table, input);
}

namespace fs = std::filesystem;

// A scratch folder per process, holding the output directory "out" and
// nothing else between two inputs.
class ScratchRoot {
public:
    ScratchRoot() {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable string
        // and holds the real folder name only after the call.
        std::string pattern = (fs::temp_directory_path() / "tesmera-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        root_ = pattern;
        out_ = root_ / "out";
        std::error_code error;
        fs::create_directory(out_, error);
        ready_ = !error;
    }
    // The error code form does not throw on a failed removal, which matters in a destructor. If no
    // folder was made, root_ is empty and there is nothing to remove.
    ~ScratchRoot() {
        std::error_code error;
        fs::remove_all(root_, error);
    }
    // A copy would remove the same folder a second time, while the other object was still using
    // it.
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;

    bool ready() const { return ready_; }
    const fs::path& root() const { return root_; }
    const fs::path& out() const { return out_; }

private:
    fs::path root_;
    fs::path out_;
    bool ready_ = false;
};

// Created on first use and removed at normal exit. Every extraction shares it, so two must not run
// at once in one process, and each has to leave "out" empty for the next.
ScratchRoot& scratchRoot() {
    static ScratchRoot root;
    return root;
}

// Checks the tree under the scratch root, then empties the output directory.
std::string inspectAndEmpty(const ScratchRoot& scratch, const std::set<std::string>& recorded) {
    std::string problem;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(scratch.root(), error)) {
        if (item.path() != scratch.out()) {
            problem = "created outside the output directory: " + item.path().string();
        }
    }
    // symlink_status does not follow links, so a link to a directory put in the place of "out" is
    // caught too.
    if (!fs::is_directory(fs::symlink_status(scratch.out()))) {
        return "the output directory is no longer a directory";
    }
    // The paths are collected first, because removing files during the walk leaves it unspecified
    // whether the iterator notices. The loop below goes on removing after a problem, so that one
    // bad input does not taint the next.
    std::vector<fs::path> created;
    for (const auto& item : fs::directory_iterator(scratch.out(), error)) {
        created.push_back(item.path());
    }
    for (const fs::path& path : created) {
        const fs::file_status status = fs::symlink_status(path);
        if (problem.empty() && !fs::is_regular_file(status)) {
            problem = "not a regular file: " + path.string();
        }
        // Checked in this direction only: a recorded path without a file is no problem, since a
        // failed decode may name an entry it did not complete.
        if (problem.empty() && recorded.count(path.string()) == 0) {
            problem = "a file no entry path names: " + path.string();
        }
        fs::remove_all(path, error);
    }
    for (const std::string& path : recorded) {
        // Compares the path as text, without resolving it. For "out/a/b" the parent is "out/a" and
        // for "out/../x" it is "out/..", so both are reported even if no such file exists.
        if (problem.empty() && fs::path(path).parent_path() != scratch.out()) {
            problem = "an entry path outside the output directory: " + path;
        }
    }
    return problem;
}

// The codes settled by the preamble alone, before it is converted and before any string table
// matters. kErrorVersion is left out, because checkDocumentInfo expects a converted preamble with
// it.
bool endsBeforeTheBlock(int code) {
    return code == kErrorNotDocument || code == kErrorShortPreamble || code == kErrorUnknownDigest;
}

} // namespace

// The ranges have gaps: -2 and -9 are not results of a decode, although -2 is valid for
// readDocumentInfo.
bool isDecodeCode(int code) {
    return code == 0 || code == -1 || (code <= -3 && code >= -8) || (code <= -10 && code >= -16) ||
           code == -25;
}

// A code that readDocumentInfo newly returns must be added here, or checkDocumentInfo reports it
// as a finding.
bool isDocumentInfoCode(int code) {
    switch (code) {
    case kDecodeOk:
    case kErrorNotDocument:
    case kErrorShortPreamble:
    case kErrorVersion:
    case kErrorCorrupt:
    case kErrorUnknownDigest:
    case kErrorBadEntry:
    case kErrorWrite:
    case kErrorTruncated:
    case kErrorOutOfMemory:
        return true;
    default:
        return false;
    }
}

bool derivationTooCostly(const uint8_t* document, size_t size) {
    // Input too short to hold both round bytes counts as cheap, so it still reaches the decoder
    // and tests how short documents are handled.
    if (size < preamble_offset::kKdfRounds + 2) {
        return false;
    }
    const uint8_t kind = document[preamble_offset::kKdfKind];
    // The rounds are stored high byte first: bytes 0 and 2 give 2, which still runs, while 0 and 3
    // give 3 and are skipped. Other kinds run whatever their count.
    const uint32_t rounds = uint32_t{document[preamble_offset::kKdfRounds]} << 8 |
                            document[preamble_offset::kKdfRounds + 1];
    return (kind == 3 || kind == 4) && rounds > kMaxCheapRounds;
}

std::string checkDecode(const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    const Credentials& credentials = kCredentials[data[0] % kCredentialCount];
    const uint8_t* document = data + 1;
    const size_t length = size - 1;
    if (derivationTooCostly(document, length) || length > UINT32_MAX) {
        return {};
    }

    MemoryReader blocks(document, static_cast<uint32_t>(length));
    DecodeOutcome whole{};
    std::string problem = decodeOnce(blocks, credentials, whole);
    if (!problem.empty()) {
        return problem;
    }
    // The block reader is used up by the first decode, so the second gets its own reader over the
    // same bytes. Results are compared before fingerprints, which gives the more telling message.
    TrickleReader trickle(document, length, 3);
    DecodeOutcome pieces{};
    problem = decodeOnce(trickle, credentials, pieces);
    if (!problem.empty()) {
        return problem + " (3-byte blocks)";
    }
    if (whole.result != pieces.result) {
        return "result depends on the reader's block size: " + std::to_string(whole.result) +
               " and " + std::to_string(pieces.result);
    }
    if (whole.fingerprint != pieces.fingerprint) {
        return "output depends on the reader's block size";
    }
    return {};
}

// Encrypts or decrypts the part behind the preamble in place, deriving the key as the document's
// own preamble asks. Every return before the cipher call leaves the document unchanged.
bool transformStream(std::vector<uint8_t>& document, bool encrypt) {
    if (document.size() < kPreambleSize || document.size() > UINT32_MAX ||
        derivationTooCostly(document.data(), document.size())) {
        return false;
    }
    const uint8_t* preamble = document.data();
    const uint16_t version = storedVersion(preamble);
    if (!isKnownVersion(version)) {
        return false;
    }
    const std::unique_ptr<security::Cipher> cipher =
        security::createCipher(storedCipherId(preamble));
    security::BlockCipher* blockCipher = cipher->blockCipher();
    constexpr uint32_t kMaxKeyLength = 64;
    // The preamble gives the key length in bits and the cipher takes bytes. Checking the resulting
    // length against 64 guards the fixed key array below, which derive fills to that length.
    if (blockCipher == nullptr || !blockCipher->setKeyLength(storedKeyBits(preamble) / 8) ||
        blockCipher->keyLength() > kMaxKeyLength) {
        return false;
    }
    // Only version 103 has a salt, placed between preamble and stream and left unencrypted. The
    // size is tested again below, since a document may end inside the salt and the subtraction for
    // the length would then wrap.
    const bool salted = version == kVersion103;
    const size_t streamStart = kPreambleSize + (salted ? kSaltSize : 0);
    if (document.size() < streamStart) {
        return false;
    }
    const uint8_t* salt = salted ? preamble + kPreambleSize : nullptr;
    const uint32_t keyLength = blockCipher->keyLength();
    // Rounds are stored in thousands, so a stored 2 means 2000. The salt pointer is null for
    // versions without one.
    auto kdf = createKdf(salt, kdfKind(preamble), int64_t{storedKdfRounds(preamble)} * 1000,
                         storedDocumentDigestId(preamble), keyLength);
    if (kdf == nullptr) {
        return false;
    }
    const Credentials& credentials = kCredentials[0];
    // User name and password go in one after the other, without terminators or a separator. The
    // order is part of the derivation: swapping them would give a different key.
    kdf->update(reinterpret_cast<const uint8_t*>(credentials.userName),
                static_cast<uint32_t>(std::strlen(credentials.userName)));
    kdf->update(reinterpret_cast<const uint8_t*>(credentials.password),
                static_cast<uint32_t>(std::strlen(credentials.password)));
    uint8_t key[kMaxKeyLength];
    kdf->derive(key, keyLength);
    blockCipher->setKey(key);
    // The local copy has served its purpose once setKey returns, so it is wiped before any later
    // step can leave the function.
    security::secureWipe(key, sizeof key);
    if (salted) {
        // The first block of the salt serves as the reset value, so this cannot move above the
        // block where the salt's presence is checked.
        cipher->reset(salt, blockCipher->blockSize());
    }
    const uint32_t blockSize = blockCipher->blockSize();
    // Rounds down to whole blocks: 45 bytes with a block size of 16 give 32, and the last 13 stay
    // as they were.
    const uint32_t length =
        static_cast<uint32_t>(document.size() - streamStart) / blockSize * blockSize;
    uint8_t* stream = document.data() + streamStart;
    return encrypt ? cipher->encrypt(stream, stream, length)
                   : cipher->decrypt(stream, stream, length);
}

std::string checkPlainDecode(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return {}; // no document is that long (and size + 1 below cannot wrap)
    }
    std::vector<uint8_t> input(size + 1);
    input[0] = 0; // credential pair 0, the one the stream is encrypted with
    std::copy(data, data + size, input.begin() + 1);
    // The transform works on a copy, so when it returns false the input still holds the original
    // bytes and is decoded as it is.
    std::vector<uint8_t> document(data, data + size);
    if (transformStream(document, true)) {
        std::copy(document.begin(), document.end(), input.begin() + 1);
    }
    return checkDecode(input.data(), input.size());
}

std::string checkPlainExtraction(const uint8_t* data, size_t size) {
    std::vector<uint8_t> document(data, data + size);
    if (document.size() > UINT32_MAX || derivationTooCostly(document.data(), document.size())) {
        return {};
    }
    // The result is ignored on purpose: a document that cannot be encrypted is still worth
    // extracting, as damaged input.
    transformStream(document, true);
    ScratchRoot& scratch = scratchRoot();
    if (!scratch.ready()) {
        return {}; // no scratch folder: nothing to learn
    }
    std::set<std::string> recorded;
    int result = 0;
    {
        // Reader, writers and decoder end with this scope, before the folder is inspected; only
        // the result and the recorded paths outlive it.
        MemoryReader reader(document.data(), static_cast<uint32_t>(document.size()));
        FileWriter sink;
        // The closing slash keeps entry names inside "out" instead of being glued to its name. The
        // string is declared before the writer that gets its pointer, so it outlives it.
        const std::string prefix = scratch.out().string() + "/";
        FileDecodeWriter writer(&sink, prefix.c_str());
        // Every complete file is told; the writer still knows the first and
        // the one it was writing when the decode failed.
        writer.onFileWritten = [&](const char* path, uint64_t) { recorded.insert(path); };
        DocumentDecoder decoder(&reader, &writer);
        decoder.clock = &fixedClock;
        result = decode(decoder, kCredentials[0].userName, kCredentials[0].password, false);
        // Paths are copied into the set while the writer still exists. With a single entry both
        // indexes are 0, and the set drops the duplicate.
        for (const uint32_t i : {0u, writer.entryCount() - 1}) {
            if (const char* path = writer.entryPath(i)) {
                recorded.insert(path);
            }
        }
    }
    // Runs before the result is judged, so the folder is emptied even when the code turns out to
    // be wrong.
    const std::string problem = inspectAndEmpty(scratch, recorded);
    if (!isDecodeCode(result)) {
        return describe("decode ended with a code outside its table", result);
    }
    return problem;
}

std::string checkDocumentInfo(const uint8_t* data, size_t size) {
    FileHandle file = openAsFile(data, size);
    if (!file) {
        return {}; // no file to test with; nothing learnt about the code
    }
    uint8_t preamble[kPreambleSize] = {};
    DocumentStrings table;
    const int result = readDocumentInfo(file.get(), preamble, true, &table, nullptr);
    if (!isDocumentInfoCode(result)) {
        return describe("readDocumentInfo ended with a code outside its table", result);
    }
    // Tests both directions at once: 29 bytes must give this code, and 30 or more must not.
    if ((size < kPreambleSize) != (result == kErrorShortPreamble)) {
        return describe("-2 must mean exactly: fewer than 30 bytes", result);
    }
    if (result != kErrorShortPreamble && std::ftell(file.get()) != 0) {
        return describe("file not rewound", result);
    }
    const bool accepted = result == kDecodeOk;
    // On success the preamble has been converted to host order, hence hostVersion here, where
    // transformStream reads the raw bytes with storedVersion.
    if (accepted && (!hasMagic(preamble) || !isKnownVersion(hostVersion(preamble)))) {
        return "accepted a preamble with a wrong magic or version";
    }
    // The table is checked after failures as well, since a load that stopped halfway must still
    // leave every entry it counts in good order.
    std::string problem = checkTable(table);
    if (!problem.empty()) {
        return problem;
    }

    // Without a table the end of the file is never looked at.
    uint8_t plain[kPreambleSize] = {};
    std::fseek(file.get(), 0, SEEK_SET);
    const int withoutTable = readDocumentInfo(file.get(), plain, true, nullptr, nullptr);
    const bool preambleOnly = withoutTable == kDecodeOk || withoutTable == kErrorVersion ||
                              endsBeforeTheBlock(withoutTable);
    if (!preambleOnly) {
        return describe("without a table, a code only the block can give", withoutTable);
    }
    // A preamble failure must appear in both runs with the same code. An error from the string
    // block with the table and kDecodeOk without it is no contradiction.
    if (endsBeforeTheBlock(result) != endsBeforeTheBlock(withoutTable) ||
        (endsBeforeTheBlock(result) && result != withoutTable)) {
        return "the preamble's verdict depends on the string table";
    }
    const bool converted = !endsBeforeTheBlock(withoutTable);
    // Compared after kErrorVersion as well, because the preamble counts as converted there; after
    // an earlier failure its contents are not compared.
    if (converted && std::memcmp(preamble, plain, sizeof plain) != 0) {
        return "the converted preamble depends on the string table";
    }
    return {};
}

std::string checkDocumentStrings(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) {
        return {};
    }
    DocumentStrings whole;
    MemoryReader blocks(data, static_cast<uint32_t>(size));
    loadThrough(blocks, whole);
    // Holds for any input, even empty or damaged: pending says that a load took place, not that it
    // found strings.
    if (!whole.pending()) {
        return "strings not marked pending after a load";
    }
    std::string problem = checkTable(whole);
    if (!problem.empty()) {
        return problem;
    }
    DocumentStrings bytewise;
    // One-byte blocks put a border inside every field longer than a byte, so code that expects a
    // field in one piece shows up here.
    TrickleReader trickle(data, size, 1);
    loadThrough(trickle, bytewise);
    if (!sameTable(whole, bytewise)) {
        return "table depends on the reader's block size";
    }
    // Loading again over a full table must clear it first: same table, no leak.
    blocks.reset(data, static_cast<uint32_t>(size));
    // The first load consumed the reader, hence the reset. The table already filled bytewise is
    // reused, so leftover entries would make the count or the contents differ.
    loadThrough(blocks, bytewise);
    if (!sameTable(whole, bytewise)) {
        return "a second load does not replace the first";
    }
    return {};
}

} // namespace codec::fuzz
