// checkHeaderSection: the entry-header parser and the section copy on their
// own, without a preamble or key derivation in front of them, so the fuzzer
// spends its time on header records, padding and deflate data.
#include "fuzz_targets.h"

#include "codec/copy_section.h"
#include "codec/decode_error.h"
#include "codec/encoded_header.h"
#include "codec/inflater.h"
#include "codec/memory_reader.h"
#include "codec/preamble.h"
#include "security/cipher/cipher.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace codec::fuzz {
namespace {

// Drives parseHeader and copySection directly over a stream made from the input bytes and returns
// a text for the first rule that breaks. The first four bytes become a Setup; the rest is
// plaintext that one keyed cipher encrypts in place and a second, identically keyed one reads
// back. That reading cipher, the BufferedInput and the Inflater are shared by both entries, so the
// second starts wherever the first left the stream. Each round parses a header, opens the section
// in the inflater, copies it into a CountingWriter and compares the returned code with what the
// writer saw.
constexpr uint32_t kMaxWrite = 4096;
// The 24 bytes cover both key lengths keyedCipher sets: 16 for AES and 24 for Triple DES.
constexpr uint8_t kFixedKey[24] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x48, 0xbd, 0x16,
                                   0x6f, 0xd0, 0x29, 0x84, 0xc3, 0x5e, 0x1b, 0xa7,
                                   0x72, 0x0d, 0xf8, 0x33, 0x9e, 0x41, 0xb6, 0x6a};
constexpr uint8_t kFixedIv[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                  0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
// Sizes Setup::deflated as well as the loop. Setup::from fills two flags, so a larger value would
// leave the extra entries stored until it reads more bits.
constexpr uint32_t kEntries = 2;

// The input's first bytes: what the fuzzer chooses besides the stream.
struct Setup {
    bool aes;
    bool version103;
    bool sectionCipher;
    bool continuous;
    bool refuse;
    bool deflated[kEntries];
    uint32_t refuseAfter;    // bytes the writer takes before it refuses
    uint32_t fallbackLength; // content length when no header was parsed

    // Reads four bytes unchecked, so the caller must test the size first. The initializers are
    // positional and must follow the field order. For example, 31 02 01 00 in hex gives AES,
    // format 0x0102, a first section deflated and a second stored, refusal after 128 bytes and a
    // fallback length of 256.
    static Setup from(const uint8_t* data) {
        const uint8_t bits = data[0];
        return {(bits & 0x01) != 0,     (bits & 0x02) != 0,
                (bits & 0x04) != 0,     (bits & 0x08) != 0,
                (bits & 0x10) != 0,     {(bits & 0x20) != 0, (bits & 0x40) != 0},
                uint32_t{data[1]} * 64, uint32_t{data[2]} << 8 | data[3]};
    }
};

// Counts what it is given; refuses every write once its limit is passed.
class CountingWriter final : public SVWriter {
public:
    CountingWriter(bool refuse, uint32_t limit) : refuse_(refuse), limit_(limit) {}

    bool write(const uint8_t*, uint32_t length) override {
        // Only recorded, not refused, so the copy runs on and checkCopied reports it afterwards.
        if (length > kMaxWrite) {
            oversized_ = true;
        }
        // A write is taken whole or not at all, and a refused one is not counted. With a limit of
        // 128 and 100 bytes taken, 28 more fit and 29 are refused.
        if (refuse_ && total_ + length > limit_) {
            refused_ = true;
            return false;
        }
        total_ += length;
        return true;
    }

    uint64_t total() const { return total_; }
    bool refused() const { return refused_; }
    bool oversized() const { return oversized_; }
    // Gives each entry its own count and its own refusal limit. The oversized flag is kept, since
    // the run ends on it anyway.
    void restart() {
        total_ = 0;
        refused_ = false;
    }

private:
    bool refuse_;
    uint32_t limit_;
    uint64_t total_ = 0;
    bool refused_ = false;
    bool oversized_ = false;
};

std::unique_ptr<security::Cipher> keyedCipher(const Setup& setup) {
    auto cipher =
        security::createCipher(setup.aes ? security::kCipherAes : security::kCipherTripleDes);
    security::BlockCipher* block = cipher->blockCipher();
    // The length has to be set before the key, because setKey is given only a pointer.
    if (block == nullptr || !block->setKeyLength(setup.aes ? 16 : 24)) {
        return nullptr;
    }
    block->setKey(kFixedKey);
    if (setup.version103) {
        cipher->reset(kFixedIv, block->blockSize());
    }
    return cipher;
}

// The stream after the setup bytes is plaintext: the first header (its length
// set by its own first byte) is encrypted, and so is everything after it when
// the sections are read through the cipher, as an encoder would have done.
void encryptStream(std::vector<uint8_t>& stream, const Setup& setup, security::Cipher& cipher,
                   uint32_t blockSize) {
    // Rounds down to whole blocks; a shorter tail stays plaintext. With 8-byte blocks, 29 bytes
    // give 24 encrypted and 5 left as they are.
    const size_t whole = stream.size() - stream.size() % blockSize;
    // Also covers an empty stream, which makes reading stream[0] below valid.
    if (whole == 0) {
        return;
    }
    // The length comes from the plaintext first byte, so it must be read before encrypting
    // overwrites it. That byte may claim more than the stream holds, hence the cap on the next
    // line.
    size_t length = setup.sectionCipher ? whole : headerLength(stream[0], blockSize);
    length = std::min(length, whole);
    cipher.encrypt(stream.data(), stream.data(), static_cast<uint32_t>(length));
}

// Non-negative values are byte counts. Any negative code outside these four counts as a broken
// rule, even if it is a valid decode code elsewhere.
bool isCopyCode(int code) {
    return code >= 0 || code == kErrorTruncated || code == kErrorWrite || code == kErrorBadEntry ||
           code == kErrorOutOfMemory;
}

std::string checkParsed(const HeaderBlock& block, const Setup& setup, uint32_t blockSize) {
    // An allowed error passes here, and the caller still goes on to copy a section using the
    // fallback length.
    if (block.error != kDecodeOk) {
        const bool known = block.error == kErrorTruncated || block.error == kErrorCorrupt;
        return known ? std::string() : "parseHeader error " + std::to_string(block.error);
    }
    // No error and no header means the end marker, which must occupy exactly one block.
    if (block.header == nullptr) {
        return block.length == blockSize ? std::string() : "end marker of the wrong length";
    }
    // The header pointer must refer to the block's own record for the format in use, so addresses
    // are compared, not contents.
    const SVCodecBase::EncodedHeader* expected =
        setup.version103 ? static_cast<const SVCodecBase::EncodedHeader*>(&block.header103)
                         : &block.header102;
    if (block.header != expected) {
        return "header of the other version";
    }
    if (block.length != headerLength(block.buffer[0], blockSize) ||
        block.length > kMaxHeaderLength || block.length < block.header->recordSize()) {
        return "header length " + std::to_string(block.length);
    }
    return {};
}

std::string checkCopied(int copied, const CountingWriter& writer, bool deflated,
                        uint32_t contentLength) {
    if (!isCopyCode(copied)) {
        return "copySection code " + std::to_string(copied);
    }
    if (writer.oversized()) {
        return "a write of more than 4096 bytes";
    }
    // Checked in both directions: a refusal must surface as kErrorWrite, and kErrorWrite must not
    // appear without one.
    if (writer.refused() != (copied == kErrorWrite)) {
        return "refused write reported as " + std::to_string(copied);
    }
    // The int result saturates, so 3,000,000,000 bytes written must be reported as 2,147,483,647.
    if (copied >= 0 && uint64_t(copied) != std::min<uint64_t>(writer.total(), INT_MAX)) {
        return "copySection counted " + std::to_string(copied) + " of " +
               std::to_string(writer.total()) + " bytes written";
    }
    // A stored section that runs out of input must end in a negative code, not a short count.
    // Deflated output is exempt, as its size depends on the data.
    if (copied >= 0 && !deflated &&
        uint32_t(copied) != std::min<uint32_t>(contentLength, INT_MAX)) {
        return "stored section delivered " + std::to_string(copied) + " of " +
               std::to_string(contentLength);
    }
    return {};
}

} // namespace

std::string checkHeaderSection(const uint8_t* data, size_t size) {
    constexpr size_t kSetupSize = 4;
    // Setup::from needs four bytes and MemoryReader takes a 32-bit length; inputs outside that
    // range count as passing.
    if (size < kSetupSize || size > UINT32_MAX) {
        return {};
    }
    const Setup setup = Setup::from(data);
    // Two ciphers, so that encrypting the stream leaves the reading one in its starting state.
    const std::unique_ptr<security::Cipher> encryptor = keyedCipher(setup);
    const std::unique_ptr<security::Cipher> cipher = keyedCipher(setup);
    // Reported rather than skipped: the key is constant, so no input should be able to cause this.
    if (encryptor == nullptr || cipher == nullptr) {
        return "the fixed key is refused";
    }
    const uint32_t blockSize = cipher->blockCipher()->blockSize();
    std::vector<uint8_t> stream(data + kSetupSize, data + size);
    encryptStream(stream, setup, *encryptor, blockSize);

    MemoryReader reader(stream.data(), static_cast<uint32_t>(stream.size()));
    BufferedInput input(&reader);
    Inflater inflater(setup.continuous);
    CountingWriter writer(setup.refuse, setup.refuseAfter);
    const uint16_t version = setup.version103 ? kVersion103 : kVersion102;
    auto block = std::make_unique<HeaderBlock>();
    for (uint32_t entry = 0; entry < kEntries; ++entry) {
        parseHeader(*block, version, input, *cipher);
        std::string problem = checkParsed(*block, setup, blockSize);
        if (!problem.empty()) {
            return "entry " + std::to_string(entry) + ": " + problem;
        }
        // An error or end marker does not stop the round; the copy is then exercised with the
        // length from bytes 2 and 3.
        const bool parsed = block->error == kDecodeOk && block->header != nullptr;
        const uint32_t contentLength =
            parsed ? block->header->getContentLength() : setup.fallbackLength;
        const bool deflated = setup.deflated[entry];
        if (deflated) {
            const int begun = inflater.beginDeflatedEntry();
            // Running out of memory or a bad entry is an acceptable end of the run; any other
            // failure code is a finding.
            if (begun != kDecodeOk) {
                return begun == kErrorOutOfMemory || begun == kErrorBadEntry
                           ? std::string()
                           : "beginDeflatedEntry code " + std::to_string(begun);
            }
        } else {
            inflater.beginStoredEntry();
        }
        writer.restart();
        const int copied =
            copySection(writer, contentLength, input, inflater,
                        setup.sectionCipher ? cipher.get() : nullptr, nullptr, nullptr);
        problem = checkCopied(copied, writer, deflated, contentLength);
        if (!problem.empty()) {
            return "entry " + std::to_string(entry) + ": " + problem;
        }
        // A failed copy ends the run without a second round, even though its code was an allowed
        // one.
        if (copied < 0) {
            break;
        }
        block->discard();
    }
    return {};
}

} // namespace codec::fuzz
