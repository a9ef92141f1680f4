#include "codec/document_info.h"

#include "codec/copy_section.h"
#include "codec/decode_error.h"
#include "codec/inflater.h"
#include "codec/memory_reader.h"
#include "codec/memory_writer.h"
#include "codec/preamble.h"
#include "security/common/byte_order.h"
#include "security/common/constant_time.h"
#include "security/digest/digest.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <zlib.h>

namespace codec {
namespace {

constexpr uint32_t kBinaryFlag = 0x100;
constexpr uint8_t kEscape = '\\';
constexpr uint8_t kEscapeShift = 0x60;
constexpr uint32_t kLengthWordSize = 4;
// Values are read in pieces of at most this size, so a hostile length costs
// no more memory than the list really holds.
constexpr size_t kValuePiece = 64 * 1024;

// The random-access reader of this file: the block is read from the end of
// the document, so this reader seeks and reads counted items; it has no blocks.
class FileReader final : public SVReader {
public:
    explicit FileReader(FILE* file) : file_(file) {}

    const uint8_t* nextBlock(uint32_t& length) override {
        length = 0;
        return nullptr;
    }
    bool seek(int32_t offset, int origin) override {
        return std::fseek(file_, offset, origin) == 0;
    }
    uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override {
        return static_cast<uint32_t>(std::fread(buffer, itemSize, itemCount, file_));
    }

private:
    FILE* file_;
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

bool readWord(BufferedInput& input, uint32_t& word) {
    uint8_t bytes[4];
    if (input.read(bytes, 4) != 4) {
        return false;
    }
    word = security::loadBigEndian32(bytes);
    return true;
}

// Reads length bytes into a new buffer of length + extra bytes; null when the
// data ends first or memory runs out. The buffer grows with the data read (at
// most doubling), so a stated length the list does not hold costs nothing.
MallocBuffer readValue(BufferedInput& input, uint32_t length, uint32_t extra) {
    const size_t total = size_t{length} + extra;
    if (total < length) {
        return nullptr; // a 32-bit size_t cannot hold it
    }
    MallocBuffer value;
    size_t capacity = 0;
    size_t filled = 0;
    for (;;) {
        const bool complete = filled == length;
        const size_t next = complete ? total : std::min(total, std::max(2 * capacity, kValuePiece));
        const size_t wanted = std::max<size_t>(next, 1);
        if (capacity < wanted) {
            void* larger = std::realloc(value.get(), wanted);
            if (larger == nullptr) {
                return nullptr;
            }
            static_cast<void>(value.release());
            value.reset(static_cast<uint8_t*>(larger));
            capacity = wanted;
        }
        if (complete) {
            return value;
        }
        const uint32_t piece =
            static_cast<uint32_t>(std::min<size_t>(length - filled, capacity - filled));
        if (input.read(value.get() + filled, piece) != piece) {
            return nullptr;
        }
        filled += piece;
    }
}

// In place; the result is never longer than the stored text.
uint32_t unescape(uint8_t* text, uint32_t length) {
    uint32_t out = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const bool escape = text[i] == kEscape && i + 1 < length;
        if (!escape) {
            text[out++] = text[i];
            continue;
        }
        const uint8_t next = text[++i];
        text[out++] = next == kEscape ? kEscape : static_cast<uint8_t>(next - kEscapeShift);
    }
    return out;
}

// One record after its word; false when the load must stop here.
bool loadRecord(DocumentStrings& table, BufferedInput& input, uint32_t word) {
    const bool binary = (word & kBinaryFlag) != 0;
    const uint32_t nameLength = word & ~kBinaryFlag;
    if (nameLength > DocumentStrings::kMaxNameLength) {
        return false;
    }
    DocumentString* entry = table.prepareEntry();
    if (entry == nullptr) {
        return false;
    }
    uint32_t valueLength = 0;
    const bool named =
        input.read(reinterpret_cast<uint8_t*>(entry->name), nameLength) == nameLength;
    if (!named || !readWord(input, valueLength)) {
        return false;
    }
    entry->name[nameLength] = '\0';
    MallocBuffer value = readValue(input, valueLength, binary ? 0 : 1);
    if (!value) {
        return false;
    }
    if (!binary) {
        value.get()[unescape(value.get(), valueLength)] = '\0';
    }
    entry->length = valueLength;
    entry->value = value.release();
    entry->owned = true;
    entry->binary = binary;
    table.commit();
    return true;
}

// The block's N and the digest length D; the result code when they are unusable.
DecodeError readBlockSize(SVReader& reader, uint32_t digestLength, uint32_t& blockSize) {
    uint8_t sizeBytes[kLengthWordSize];
    if (!reader.seek(-static_cast<int32_t>(kLengthWordSize), SEEK_END) ||
        reader.read(sizeBytes, 1, kLengthWordSize) != kLengthWordSize) {
        return kErrorTruncated;
    }
    blockSize = security::loadBigEndian32(sizeBytes);
    const bool inRange = blockSize <= kMaxInfoBlockSize && blockSize >= digestLength;
    return inRange ? kDecodeOk : kErrorCorrupt;
}

// Steps from the length word to the loaded strings; the preamble's digest is
// already fed with the 30 stored bytes.
DecodeError readInfoBlock(SVReader& reader, security::Digest& digest, DocumentStrings& strings,
                          SealvaneCuratorBase* observer) {
    const uint32_t digestLength = digest.outputLength();
    uint32_t blockSize = 0;
    const DecodeError sizeResult = readBlockSize(reader, digestLength, blockSize);
    if (sizeResult != kDecodeOk) {
        return sizeResult;
    }
    const int32_t blockStart = -static_cast<int32_t>(blockSize + kLengthWordSize);
    std::vector<uint8_t> block(blockSize);
    if (!reader.seek(blockStart, SEEK_END) ||
        reader.read(block.data(), 1, blockSize) != blockSize) {
        return kErrorTruncated;
    }

    const uint32_t listLength = blockSize - digestLength;
    MemoryWriter inflated(2 * listLength);
    MemoryReader listReader(block.data(), listLength);
    BufferedInput listInput(&listReader);
    Inflater inflater;
    const int copied =
        copySection(inflated, listLength, listInput, inflater, nullptr, &digest, observer);
    if (copied < 0) {
        return static_cast<DecodeError>(copied);
    }

    uint8_t computed[security::Digest::kMaxOutputLength];
    digest.finish(computed, digestLength);
    if (!security::constantTimeEqual(computed, block.data() + listLength, digestLength)) {
        return kErrorCorrupt;
    }
    listReader.reset(inflated.data(), inflated.size());
    BufferedInput stringsInput(&listReader);
    loadDocumentStrings(strings, stringsInput);
    return kDecodeOk;
}

// Writing the block: the list, escaped, deflated and digested.

bool needsEscape(uint8_t byte) {
    return byte < 0x20;
}

void appendWord(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t word[4];
    security::storeBigEndian32(word, value);
    out.insert(out.end(), word, word + 4);
}

// A deflate stream (RFC 1950) over a whole buffer, for the information block.
std::vector<uint8_t> deflateAll(const uint8_t* data, uint32_t length) {
    uLongf size = compressBound(length);
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data, length, Z_BEST_COMPRESSION) != Z_OK) {
        throw std::bad_alloc();
    }
    out.resize(size);
    return out;
}

} // namespace

void loadDocumentStrings(DocumentStrings& table, BufferedInput& input) {
    table.clear();
    uint32_t word = 0;
    while (readWord(input, word) && word != 0) {
        if (!loadRecord(table, input, word)) {
            break;
        }
    }
    table.setPending(true);
}

DecodeError readDocumentInfo(FILE* file, uint8_t* preamble, bool rewind, DocumentStrings* strings,
                             SealvaneCuratorBase* observer) {
    FileReader reader(file);
    if (reader.read(preamble, 1, kPreambleSize) != kPreambleSize) {
        return kErrorShortPreamble;
    }
    security::Digest digest(storedDocumentDigestId(preamble));
    DecodeError result = kDecodeOk;
    bool checkVersion = false;
    if (!hasMagic(preamble)) {
        result = kErrorNotDocument;
    } else if (!digest.hasImplementation()) {
        result = kErrorUnknownDigest;
    } else {
        digest.update(preamble, kPreambleSize);
        convertPreamble(preamble);
        checkVersion = true;
        const bool hasBlock = (hostDocumentFlags(preamble) & kFlagInfoBlock) != 0;
        if (strings != nullptr && hasBlock) {
            result = readInfoBlock(reader, digest, *strings, observer);
            // Only a block that was read, right or wrong, leaves room for the
            // version verdict; a truncated file or a bad list stands as it is.
            checkVersion = result == kDecodeOk || result == kErrorCorrupt;
        }
    }
    if (checkVersion && !isKnownVersion(hostVersion(preamble))) {
        result = kErrorVersion;
    }
    if (rewind) {
        reader.seek(0, SEEK_SET);
    }
    return result;
}

std::vector<uint8_t> encodeInfoList(const std::vector<InfoString>& strings) {
    std::vector<uint8_t> list;
    for (const InfoString& s : strings) {
        appendWord(list, static_cast<uint32_t>(s.name.size()) | (s.binary ? kBinaryFlag : 0));
        list.insert(list.end(), s.name.begin(), s.name.end());
        if (s.binary) {
            appendWord(list, static_cast<uint32_t>(s.value.size()));
            list.insert(list.end(), s.value.begin(), s.value.end());
            continue;
        }
        std::vector<uint8_t> escaped;
        for (const char c : s.value) {
            const uint8_t byte = static_cast<uint8_t>(c);
            if (byte == kEscape) {
                escaped.push_back(kEscape);
                escaped.push_back(kEscape);
            } else if (needsEscape(byte)) {
                escaped.push_back(kEscape);
                escaped.push_back(static_cast<uint8_t>(byte + kEscapeShift));
            } else {
                escaped.push_back(byte);
            }
        }
        appendWord(list, static_cast<uint32_t>(escaped.size()));
        list.insert(list.end(), escaped.begin(), escaped.end());
    }
    appendWord(list, 0);
    return list;
}

int writeInfoBlock(SVWriter& output, const uint8_t* storedPreamble, uint16_t digestId,
                   const uint8_t* list, uint32_t listLength) {
    security::Digest digest(digestId);
    if (!digest.hasImplementation()) {
        return kErrorUnknownDigest;
    }
    digest.update(storedPreamble, kPreambleSize);
    digest.update(list, listLength);
    uint8_t value[security::Digest::kMaxOutputLength];
    const uint32_t digestLength = digest.outputLength();
    digest.finish(value, digestLength);
    const std::vector<uint8_t> deflated = deflateAll(list, listLength);
    uint8_t trailer[4];
    security::storeBigEndian32(trailer, static_cast<uint32_t>(deflated.size()) + digestLength);
    const bool written = output.write(deflated.data(), static_cast<uint32_t>(deflated.size())) &&
                         output.write(value, digestLength) && output.write(trailer, 4);
    return written ? kDecodeOk : kErrorWrite;
}

} // namespace codec
