#include "inflate/deflate_decoder.h"

#include "inflate/adler32.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace inflating {
namespace {

// A table entry: bits 0-7 the bits it takes, so that the entry itself can be
// the shift (the code's length; for a length or a distance its extra bits
// too, so that one shift takes both; for a link, the root's bits); 8-10 its
// kind; 11-15 for a length or a distance the code's own length (its extra
// bits are the taken bits above it), for a link the bits of the sub-table;
// 16-31 its value (literal, base, or the sub-table's offset).
enum Kind : uint32_t {
    kLiteral = 0,
    kLength = 1,
    kEnd = 2,
    kInvalid = 3,
    kLink = 4,
    kDistance = 5,
};

constexpr bool hasExtraBits(Kind kind) {
    return kind == kLength || kind == kDistance;
}
constexpr uint32_t entry(unsigned length, Kind kind, unsigned extra, unsigned value) {
    const unsigned taken = hasExtraBits(kind) ? length + extra : length;
    const unsigned field = hasExtraBits(kind) ? length : extra;
    return taken | (uint32_t{kind} << 8) | (field << 11) | (value << 16);
}
constexpr unsigned bitsTaken(uint32_t e) {
    return e & 0xFF;
}
constexpr Kind kindOf(uint32_t e) {
    return static_cast<Kind>((e >> 8) & 7);
}
constexpr unsigned fieldOf(uint32_t e) {
    return (e >> 11) & 31;
}
// A link's sub-table bits.
constexpr unsigned subBitsOf(uint32_t e) {
    return fieldOf(e);
}
constexpr unsigned valueOf(uint32_t e) {
    return e >> 16;
}
// One-bit tests for the fast loop: a literal has kind 0, and in the literal
// table only a link has the kind's top bit (kDistance, the other kind with
// it, is found in the distance table alone).
static_assert(kLink == 4 && kDistance == 5 && kLength < 4 && kEnd < 4 && kInvalid < 4);
constexpr bool isLiteral(uint32_t e) {
    return (e & (7u << 8)) == 0;
}
constexpr bool isLiteralTableLink(uint32_t e) {
    return (e & (4u << 8)) != 0;
}
// The code's own length, without its extra bits.
constexpr unsigned codeLength(uint32_t e) {
    return hasExtraBits(kindOf(e)) ? fieldOf(e) : bitsTaken(e);
}
// A length's or a distance's extra bits.
constexpr unsigned extraOf(uint32_t e) {
    return bitsTaken(e) - fieldOf(e);
}
// A length or a distance: its base plus its extra bits, read from the bit
// buffer as it was before the entry was taken.
constexpr unsigned lengthOrDistance(uint32_t e, uint64_t before) {
    const uint64_t taken = before & ((uint64_t{1} << bitsTaken(e)) - 1);
    return valueOf(e) + static_cast<unsigned>(taken >> fieldOf(e));
}

constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr unsigned kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

enum class TableKind { kCodeLengths, kLiterals, kDistances };

constexpr unsigned kLiteralRootBits = 10;
constexpr unsigned kDistanceRootBits = 8;
constexpr unsigned kCodeLengthBits = 7;
constexpr unsigned kMaxCodeLength = 15;
// A length code, its extra bits, a distance code and its extra bits.
constexpr unsigned kLongestElement = 15 + 5 + 15 + 13;
// The fast loop's four literals on one refill fit where one element does.
static_assert(kMaxCodeLength + 3 * kLiteralRootBits <= kLongestElement);

// Each symbol's entry for a code of length 0; a code of length n adds n to
// the bits taken and, for a length or a distance, n to its own-length field.
constexpr uint32_t symbolBase(TableKind kind, unsigned symbol) {
    switch (kind) {
    case TableKind::kCodeLengths:
        return entry(0, kLiteral, 0, symbol);
    case TableKind::kLiterals:
        if (symbol < 256) {
            return entry(0, kLiteral, 0, symbol);
        }
        if (symbol == 256) {
            return entry(0, kEnd, 0, 0);
        }
        if (symbol < 286) {
            return entry(0, kLength, kLengthExtra[symbol - 257], kLengthBase[symbol - 257]);
        }
        return entry(0, kInvalid, 0, 0);
    case TableKind::kDistances:
        if (symbol < 30) {
            return entry(0, kDistance, kDistanceExtra[symbol], kDistanceBase[symbol]);
        }
        return entry(0, kInvalid, 0, 0);
    }
    return entry(0, kInvalid, 0, 0);
}

template <TableKind kind, size_t count> constexpr std::array<uint32_t, count> symbolBases() {
    std::array<uint32_t, count> bases{};
    for (unsigned s = 0; s < count; ++s) {
        bases[s] = symbolBase(kind, s);
    }
    return bases;
}

// Enough for the fixed codes' 288 literals and 32 distances.
constexpr auto kCodeLengthBases = symbolBases<TableKind::kCodeLengths, 19>();
constexpr auto kLiteralBases = symbolBases<TableKind::kLiterals, 288>();
constexpr auto kDistanceBases = symbolBases<TableKind::kDistances, 32>();

const uint32_t* basesOf(TableKind kind) {
    switch (kind) {
    case TableKind::kCodeLengths:
        return kCodeLengthBases.data();
    case TableKind::kLiterals:
        return kLiteralBases.data();
    case TableKind::kDistances:
        return kDistanceBases.data();
    }
    return nullptr;
}

constexpr uint32_t withLength(uint32_t base, unsigned length) {
    static_assert(entry(3, kLength, 2, 0) == entry(0, kLength, 2, 0) + 3 * (1 + (1u << 11)));
    return base + (hasExtraBits(kindOf(base)) ? length * (1 + (1u << 11)) : length);
}

// The distance table's entry for the code at the bottom of bits, from the
// root or through a link.
inline uint32_t distanceEntry(const uint32_t* distances, uint64_t bits) {
    const uint32_t d = distances[bits & ((1u << kDistanceRootBits) - 1)];
    if (kindOf(d) != kLink) {
        return d;
    }
    return distances[valueOf(d) + ((bits >> kDistanceRootBits) & ((1u << subBitsOf(d)) - 1))];
}

// The extra bits of a repeat in the code lengths (symbols 16, 17 and 18).
constexpr unsigned repeatBits(unsigned symbol) {
    return symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
}

// Each byte with its bits in reverse order.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> reversed{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        for (unsigned i = 0; i < 8; ++i) {
            r |= ((b >> i) & 1) << (7 - i);
        }
        reversed[b] = static_cast<uint8_t>(r);
    }
    return reversed;
}();

// The length low bits of code in reverse order (length at most 16), as the
// stream sends a code's bits.
unsigned reverseBits(unsigned code, unsigned length) {
    const unsigned reversed16 =
        unsigned{kReversedBytes[code & 0xFF]} << 8 | kReversedBytes[(code >> 8) & 0xFF];
    return reversed16 >> (16 - length);
}

// Builds a canonical Huffman table with zlib's rules: an over-subscribed set
// is refused; an incomplete one is refused too, except for literals and
// distances with one code of one bit, whose other bit is an invalid code;
// no code at all gives a table whose every one-bit code is invalid (for the
// code lengths: a length of 0). Returns false for a refused set.
//
// The root is filled a length at a time: the codes of length n go into the
// first 2^n entries, which are then copied onto the next 2^n (each shorter
// code so repeats every 2^its length, and each entry longer codes have yet to
// write is written by them); codes longer than the root go into sub-tables
// of 2^(longest - root) entries, one for each root entry they start with.
bool buildTable(TableKind kind, const uint8_t* lengths, unsigned count, uint32_t* table,
                unsigned rootBits) {
    // Counted four ways, so that runs of one length do not wait on each other.
    unsigned partCounts[4][kMaxCodeLength + 1] = {};
    unsigned s = 0;
    for (; s + 4 <= count; s += 4) {
        ++partCounts[0][lengths[s]];
        ++partCounts[1][lengths[s + 1]];
        ++partCounts[2][lengths[s + 2]];
        ++partCounts[3][lengths[s + 3]];
    }
    for (; s < count; ++s) {
        ++partCounts[0][lengths[s]];
    }
    unsigned counts[kMaxCodeLength + 1];
    for (unsigned length = 0; length <= kMaxCodeLength; ++length) {
        counts[length] = partCounts[0][length] + partCounts[1][length] + partCounts[2][length] +
                         partCounts[3][length];
    }
    unsigned longest = kMaxCodeLength;
    while (longest > 0 && counts[longest] == 0) {
        --longest;
    }
    const unsigned rootSize = 1u << rootBits;
    const uint32_t invalidBit =
        kind == TableKind::kCodeLengths ? entry(1, kLiteral, 0, 0) : entry(1, kInvalid, 0, 0);
    if (longest == 0) {
        std::fill(table, table + rootSize, invalidBit);
        return true;
    }
    int left = 1;
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        left = (left << 1) - static_cast<int>(counts[length]);
        if (left < 0) {
            return false;
        }
    }
    if (left > 0 && (kind == TableKind::kCodeLengths || longest != 1)) {
        return false;
    }
    // The symbols by code length, each length in symbol order: canonical order.
    unsigned offsets[kMaxCodeLength + 2] = {};
    for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
        offsets[length + 1] = offsets[length] + counts[length];
    }
    uint16_t sorted[320];
    for (s = 0; s < count; ++s) {
        if (lengths[s] != 0) {
            sorted[offsets[lengths[s]]++] = static_cast<uint16_t>(s);
        }
    }
    const uint32_t* const bases = basesOf(kind);
    const uint16_t* symbol = sorted;
    unsigned shortest = 1;
    while (counts[shortest] == 0) {
        ++shortest;
    }
    const unsigned rootLongest = std::min(longest, rootBits);
    unsigned length = std::min(shortest, rootLongest);
    // The one set left incomplete, one code of one bit: its other bit stays invalid.
    if (left > 0) {
        table[1] = invalidBit;
    }
    // The next code in canonical order; each length's first code is the
    // last one's successor with a 0 appended.
    unsigned code = 0;
    for (;; ++length, code <<= 1) {
        for (unsigned n = counts[length]; n > 0; --n) {
            table[reverseBits(code++, length)] = withLength(bases[*symbol++], length);
        }
        if (length == rootLongest) {
            break;
        }
        std::memcpy(table + (1u << length), table, sizeof *table << length);
    }
    for (unsigned filled = 1u << rootLongest; filled < rootSize; filled <<= 1) {
        std::memcpy(table + filled, table, sizeof *table * filled);
    }
    const unsigned subBits = longest - rootLongest;
    const unsigned subSize = 1u << subBits;
    unsigned used = rootSize;
    // Codes longer than the root that share its bits come one after another
    // in canonical order, so each root entry links to one sub-table.
    unsigned linkedRoot = rootSize;
    uint32_t* sub = nullptr;
    for (length = rootLongest + 1; length <= longest; ++length) {
        code <<= 1;
        const unsigned step = 1u << (length - rootBits);
        for (unsigned n = counts[length]; n > 0; --n) {
            const unsigned reversed = reverseBits(code++, length);
            const unsigned root = reversed & (rootSize - 1);
            if (root != linkedRoot) {
                table[root] = entry(rootBits, kLink, subBits, used);
                sub = table + used;
                used += subSize;
                linkedRoot = root;
            }
            const uint32_t e = withLength(bases[*symbol++], length);
            for (unsigned i = reversed >> rootBits; i < subSize; i += step) {
                sub[i] = e;
            }
        }
    }
    return true;
}

uint64_t loadLittle64(const uint8_t* p) {
    uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) {
        v = __builtin_bswap64(v);
    }
    return v;
}

void copy8(uint8_t* to, const uint8_t* from) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(to, &word, 8);
}

void copy16(uint8_t* to, const uint8_t* from) {
    uint8_t block[16];
    std::memcpy(block, from, 16);
    std::memcpy(to, block, 16);
}

// Copies a match of length bytes (3 to 258) from less than 16 bytes back,
// in steps whose source is written before the step reads it; may write up to
// 45 bytes past its end. Out of line: the fast loop keeps its own variables
// in registers for the far more frequent longer distances.
__attribute__((noinline)) void copyShortMatch(uint8_t* out, unsigned distance, unsigned length) {
    uint8_t* const end = out + length;
    if (distance >= 8) {
        const uint8_t* from = out - distance;
        do {
            copy8(out, from);
            out += 8;
            from += 8;
        } while (out < end);
        return;
    }
    if (distance == 1) {
        const uint64_t word = uint64_t{out[-1]} * 0x0101010101010101u;
        do {
            std::memcpy(out, &word, 8);
            out += 8;
        } while (out < end);
        return;
    }
    // A distance of 2 to 7: the bytes repeat every distance, so also every
    // multiple of it. Steps of the distance (each word right in its first
    // distance bytes) give a period of 8 or more; then eight bytes a step.
    uint8_t* patterned = out;
    do {
        copy8(patterned, patterned - distance);
        patterned += distance;
    } while (patterned < out + 8);
    const size_t period = static_cast<size_t>(patterned - out);
    for (out = patterned; out < end; out += 8) {
        copy8(out, out - period);
    }
}

// Copies a match of length bytes (3 to 258) from distance back; may write up
// to 45 bytes past its end.
inline void copyMatch(uint8_t* out, unsigned distance, unsigned length) {
    if (distance < 16) {
        copyShortMatch(out, distance, length);
        return;
    }
    // Three blocks of 16 whatever the length: most matches are done in them,
    // with no branch on the length. Each block's source was written before
    // the block reads it.
    const uint8_t* from = out - distance;
    uint8_t* const end = out + length;
    do {
        copy16(out, from);
        copy16(out + 16, from + 16);
        copy16(out + 32, from + 32);
        out += 48;
        from += 48;
    } while (out < end);
}

// The tables of fixed blocks (RFC 1951 section 3.2.6), built once per
// process: no fixed code is longer than a root, so the roots are all of them.
struct FixedTables {
    uint32_t literals[1u << kLiteralRootBits];
    uint32_t distances[1u << kDistanceRootBits];
};

const FixedTables& fixedTables() {
    static const FixedTables tables = [] {
        FixedTables made;
        uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        buildTable(TableKind::kLiterals, lengths, 288, made.literals, kLiteralRootBits);
        buildTable(TableKind::kDistances, lengths + 288, 32, made.distances, kDistanceRootBits);
        return made;
    }();
    return tables;
}

} // namespace

struct DeflateDecoder::Tables {
    // Root tables plus room for every sub-table a set of codes can need.
    uint32_t literals[(1u << kLiteralRootBits) + 286 * (1u << (kMaxCodeLength - kLiteralRootBits))];
    uint32_t
        distances[(1u << kDistanceRootBits) + 30 * (1u << (kMaxCodeLength - kDistanceRootBits))];
    uint32_t codeLengths[1u << kCodeLengthBits];
};

DeflateDecoder::DeflateDecoder()
    // The buffer starts cleared: a short-distance copy reads bytes past the
    // output before it writes them.
    : buffer_(new uint8_t[kBufferSize]()), out_(buffer_.get()), tables_(new Tables) {}

DeflateDecoder::~DeflateDecoder() = default;

void DeflateDecoder::reset() {
    mode_ = Mode::kHeader;
    lastBlock_ = false;
    faultWhenWriting_ = false;
    in_ = inEnd_ = nullptr;
    bitBuffer_ = 0;
    bitCount_ = 0;
    written_ = released_ = summedTo_ = 0;
    streamOutput_ = 0;
    adler_ = 1;
}

void DeflateDecoder::give(const uint8_t* input, size_t length) {
    in_ = input;
    inEnd_ = input + length;
}

bool DeflateDecoder::need(unsigned bits) {
    while (bitCount_ < bits) {
        if (in_ == inEnd_) {
            return false;
        }
        bitBuffer_ |= uint64_t{*in_++} << bitCount_;
        bitCount_ += 8;
    }
    return true;
}

uint32_t DeflateDecoder::take(unsigned bits) {
    const uint32_t value = static_cast<uint32_t>(bitBuffer_ & ((uint64_t{1} << bits) - 1));
    bitBuffer_ >>= bits;
    bitCount_ -= bits;
    return value;
}

bool DeflateDecoder::decode(const uint32_t* root, unsigned rootBits, uint32_t& found) {
    for (;;) {
        uint32_t e = root[bitBuffer_ & ((1u << rootBits) - 1)];
        if (kindOf(e) == kLink) {
            e = root[valueOf(e) + ((bitBuffer_ >> rootBits) & ((1u << subBitsOf(e)) - 1))];
        }
        // Missing bits read as zeros; a code no longer than the bits in is decided.
        if (codeLength(e) <= bitCount_) {
            found = e;
            return true;
        }
        if (in_ == inEnd_) {
            return false;
        }
        bitBuffer_ |= uint64_t{*in_++} << bitCount_;
        bitCount_ += 8;
    }
}

DeflateDecoder::Result DeflateDecoder::fail(bool whenWriting) {
    mode_ = Mode::kFailed;
    faultWhenWriting_ = whenWriting;
    return Result::kFault;
}

uint64_t DeflateDecoder::reach() const {
    return streamOutput_;
}

void DeflateDecoder::release(size_t count) {
    adler_ = adler32Update(adler_, out_ + summedTo_, written_ - summedTo_);
    summedTo_ = written_;
    released_ += count;
    if (written_ > kHistory + kRoom / 2) {
        // Keep what a distance can reach and what is not taken yet.
        const size_t keepFrom = released_ > kHistory ? released_ - kHistory : 0;
        std::memmove(out_, out_ + keepFrom, written_ - keepFrom);
        written_ -= keepFrom;
        released_ -= keepFrom;
        summedTo_ -= keepFrom;
    }
}

// A step of the code lengths takes at most 14 bits: a 7-bit code and 7 bits
// of repeat count. While a word of input is left, a refill tops the buffer up
// to 56 bits or more; then the bits in the buffer last a few steps more. Each
// step is taken only when its longest bits are in, in one go, with the order
// and the checks of the stepwise reading: a fault is found by the same input.
// What is left behind is the stepwise state with whole bytes more in the
// buffer: the same bits, read no further.
// A repeat in the code lengths: the last length (16) or zeros (17, 18), as
// many times as its extra bits say. False when it has no length to repeat or
// runs past the lengths the header announced.
bool DeflateDecoder::repeatLength(unsigned symbol, unsigned extraValue, unsigned& have,
                                  unsigned total) {
    if (symbol == 16 && have == 0) {
        return false;
    }
    const unsigned times = (symbol == 18 ? 11 : 3) + extraValue;
    if (have + times > total) {
        return false;
    }
    std::memset(lengths_ + have, symbol == 16 ? lengths_[have - 1] : 0, times);
    have += times;
    return true;
}

bool DeflateDecoder::readCodeLengthsByWords(unsigned total) {
    constexpr unsigned kLongestStep = kCodeLengthBits + 7;
    unsigned have = have_;
    if (have >= total) {
        return true;
    }
    const uint8_t* in = in_;
    // A word can be loaded while in is below this.
    const uint8_t* const wordEnd = inEnd_ - std::min<size_t>(unread(), 7);
    uint64_t bits = bitBuffer_;
    unsigned count = bitCount_;
    // The bits above count are the input's next bits, or zeros.
    const auto refill = [&bits, &count, &in] {
        bits |= loadLittle64(in) << count;
        in += (63 - count) >> 3;
        count |= 56;
    };
    if (count < 56 && in < wordEnd) {
        refill();
    }
    const uint32_t* const table = tables_->codeLengths;
    while (count >= kLongestStep) {
        const uint32_t e = table[bits & ((1u << kCodeLengthBits) - 1)];
        const unsigned symbol = valueOf(e);
        bits >>= bitsTaken(e);
        count -= bitsTaken(e);
        if (symbol < 16) {
            lengths_[have++] = static_cast<uint8_t>(symbol);
        } else {
            const unsigned extra = repeatBits(symbol);
            const auto extraValue = static_cast<unsigned>(bits & ((1u << extra) - 1));
            bits >>= extra;
            count -= extra;
            if (!repeatLength(symbol, extraValue, have, total)) {
                return false;
            }
        }
        if (have == total) {
            break;
        }
        // A step took a bit or more: count is at most 63.
        if (in < wordEnd) {
            refill();
        }
    }
    have_ = have;
    bitBuffer_ = bits & ((uint64_t{1} << count) - 1);
    bitCount_ = count;
    in_ = in;
    return true;
}

bool DeflateDecoder::buildDynamicTables() {
    Tables& t = *tables_;
    literals_ = t.literals;
    distances_ = t.distances;
    return buildTable(TableKind::kLiterals, lengths_, lengthCount_, t.literals, kLiteralRootBits) &&
           buildTable(TableKind::kDistances, lengths_ + lengthCount_, distanceCount_, t.distances,
                      kDistanceRootBits);
}

bool DeflateDecoder::startFixedBlock(uint64_t& bits, unsigned& count) {
    for (;;) {
        if (lastBlock_ || count < 3) {
            return false;
        }
        const unsigned type = (bits >> 1) & 3;
        if (type == 1) {
            lastBlock_ = (bits & 1) != 0;
            bits >>= 3;
            count -= 3;
            literals_ = fixedTables().literals;
            distances_ = fixedTables().distances;
            mode_ = Mode::kLength;
            return true;
        }
        // A stored block: its lengths start at the next byte.
        const unsigned header = 3 + ((count - 3) & 7);
        constexpr uint32_t kEmptyStoredLengths = 0xFFFF0000; // length 0, and its complement
        const bool emptyStored = type == 0 && count >= header + 32 &&
                                 static_cast<uint32_t>(bits >> header) == kEmptyStoredLengths;
        if (!emptyStored) {
            return false;
        }
        lastBlock_ = (bits & 1) != 0;
        bits >>= header + 32;
        count -= header + 32;
    }
}

// The last bytes of a chunk, once the fast loop can no longer load a word:
// whole literals and matches only, each taken when all its bits are in (a
// bit not in reads as zero, and any code it could end is longer than the
// bits in). An element cut by the end of the input, a block's end and every
// fault are left to run(), which reads them in zlib's steps. Out of line, so
// that the fast loop's own variables stay in registers.
__attribute__((noinline)) DeflateDecoder::LoopState
DeflateDecoder::decodeTail(LoopState s, const uint32_t* literals, const uint32_t* distances,
                           uint64_t reachBase) const {
    constexpr uint64_t kRootMask = (1u << kLiteralRootBits) - 1;
    const uint8_t* const outLimit = out_ + kBufferSize - kSlack;
    while (s.out < outLimit) {
        while (s.count <= 56 && s.in < inEnd_) {
            s.bits |= uint64_t{*s.in++} << s.count;
            s.count += 8;
        }
        uint32_t e = literals[s.bits & kRootMask];
        if (isLiteralTableLink(e)) {
            e = literals[valueOf(e) + ((s.bits >> kLiteralRootBits) & ((1u << subBitsOf(e)) - 1))];
        }
        if (bitsTaken(e) > s.count) {
            break;
        }
        if (isLiteral(e)) {
            s.bits >>= bitsTaken(e);
            s.count -= bitsTaken(e);
            *s.out++ = static_cast<uint8_t>(valueOf(e));
            continue;
        }
        if (kindOf(e) != kLength) {
            break;
        }
        const uint64_t afterLength = s.bits >> bitsTaken(e);
        const uint32_t d = distanceEntry(distances, afterLength);
        const unsigned taken = bitsTaken(e) + bitsTaken(d);
        if (kindOf(d) != kDistance || taken > s.count) {
            break;
        }
        const unsigned length = lengthOrDistance(e, s.bits);
        const unsigned distance = lengthOrDistance(d, afterLength);
        if (distance > reachBase + reinterpret_cast<uintptr_t>(s.out)) {
            break;
        }
        s.bits >>= taken;
        s.count -= taken;
        copyMatch(s.out, distance, length);
        s.out += length;
    }
    return s;
}

// The fast loop's body, compiled once plainly and once (on x86-64) for CPUs
// with BMI2, whose shifts by a register (shrx, shlx) and masks (bzhi) need no
// count register: the table entry itself is the shift.
__attribute__((always_inline)) inline void DeflateDecoder::fastLoopBody() {
    const uint32_t* literals = literals_;
    const uint32_t* distances = distances_;
    constexpr uint64_t kRootMask = (1u << kLiteralRootBits) - 1;
    const uint8_t* in = in_;
    // A word can be loaded while in is below this: 7 bytes before the end,
    // or the start itself when fewer are given.
    const uint8_t* const inWordEnd = inEnd_ - std::min<size_t>(static_cast<size_t>(inEnd_ - in), 7);
    uint64_t bits = bitBuffer_;
    unsigned count = bitCount_;
    uint8_t* const start = out_ + written_;
    uint8_t* out = start;
    uint8_t* const outLimit = out_ + kBufferSize - kSlack;
    // A distance may reach the output of the stream so far: what came
    // before start, and what the loop wrote since. Counted from address 0
    // (modulo 2^64) so that the check needs only out.
    const uint64_t reachBase = streamOutput_ - reinterpret_cast<uintptr_t>(start);
    // Only count's low byte is the count of bits in: taking an entry
    // subtracts the whole entry, whose low byte is the bits it takes (the
    // borrow runs into the bits above, which nothing reads).
    const auto consume = [&bits, &count](uint32_t e) {
        bits >>= e & 63; // bitsTaken: the bits above it are below 64
        count -= e;
    };
    const auto held = [&count] { return count & 0xFF; };
    // Tops the buffer up to 56 bits or more while 8 bytes of input are left
    // (false after that: the tail takes over). It loads a word: the bits
    // above count are then the input's next bits too, so an entry looked up
    // in the buffer before stays right as long as the code took at most 54
    // bits since (what one element takes at most).
    const auto refill = [&bits, &count, &in, inWordEnd]() {
        if (in >= inWordEnd) {
            return false;
        }
        // The count is at most 63 here: the whole bytes above it are
        // 63 - count, that is ~count & 63, bits.
        bits |= loadLittle64(in) << (count & 63);
        in += (~count & 63) >> 3;
        count |= 56;
        return true;
    };
    // The entry of the code at the bottom of the buffer, from the root table
    // or through a link.
    const auto resolve = [&literals](uint32_t e, uint64_t from) {
        if (!isLiteralTableLink(e)) {
            return e;
        }
        return literals[valueOf(e) + ((from >> kLiteralRootBits) & ((1u << subBitsOf(e)) - 1))];
    };
    const auto takeTail = [&]() {
        const LoopState left = decodeTail({bits, held(), in, out}, literals, distances, reachBase);
        bits = left.bits;
        count = left.count;
        in = left.in;
        out = left.out;
    };
    // Hands the loop's state back to the decoder.
    const auto save = [&]() {
        count = held();
        bitBuffer_ = count == 64 ? bits : bits & ((uint64_t{1} << count) - 1);
        bitCount_ = count;
        in_ = in;
        written_ = static_cast<size_t>(out - out_);
        streamOutput_ += static_cast<uint64_t>(out - start);
    };
    if (out >= outLimit) {
        return;
    }
    uint32_t e = 0;
    if (!refill()) {
        takeTail();
        save();
        return;
    }
    e = literals[bits & kRootMask];
    for (;;) {
        // Here a longest element fits in the buffer and e is the root entry
        // of its bits. Literals first: they are the most, and none links.
        if (!isLiteral(e)) {
            e = resolve(e, bits);
        }
        if (isLiteral(e)) {
            // Up to four literals on one refill: the first takes at most 15
            // bits, the three after it come from the root (at most 10 each),
            // 45 in all.
            consume(e);
            *out++ = static_cast<uint8_t>(valueOf(e));
            e = literals[bits & kRootMask];
            if (isLiteral(e)) {
                consume(e);
                *out++ = static_cast<uint8_t>(valueOf(e));
                e = literals[bits & kRootMask];
                if (isLiteral(e)) {
                    consume(e);
                    *out++ = static_cast<uint8_t>(valueOf(e));
                    e = literals[bits & kRootMask];
                    if (isLiteral(e)) {
                        consume(e);
                        *out++ = static_cast<uint8_t>(valueOf(e));
                        e = literals[bits & kRootMask];
                    }
                }
            }
        } else if (kindOf(e) == kLength) {
            // One shift takes a length or distance code and its extra bits;
            // the extra bits are read from the buffer as it was before it.
            const uint64_t beforeLength = bits;
            consume(e);
            const unsigned length = lengthOrDistance(e, beforeLength);
            const uint32_t d = distanceEntry(distances, bits);
            const uint64_t beforeDistance = bits;
            consume(d);
            if (kindOf(d) != kDistance) {
                mode_ = Mode::kFailed;
                faultWhenWriting_ = false;
                break;
            }
            const unsigned distance = lengthOrDistance(d, beforeDistance);
            if (distance > reachBase + reinterpret_cast<uintptr_t>(out)) {
                mode_ = Mode::kFailed;
                faultWhenWriting_ = true;
                break;
            }
            e = literals[bits & kRootMask];
            copyMatch(out, distance, length);
            out += length;
        } else if (kindOf(e) == kEnd) {
            consume(e);
            mode_ = Mode::kBlockType;
            // Through copies, so that the loop's own stay in registers.
            uint64_t headerBits = bits;
            unsigned headerCount = held();
            const bool started = startFixedBlock(headerBits, headerCount);
            bits = headerBits;
            count = headerCount;
            if (!started) {
                break;
            }
            literals = literals_;
            distances = distances_;
            if (!refill()) {
                takeTail();
                break;
            }
            e = literals[bits & kRootMask];
            continue;
        } else {
            consume(e);
            mode_ = Mode::kFailed;
            faultWhenWriting_ = false;
            break;
        }
        if (out >= outLimit) {
            break;
        }
        if (!refill()) {
            takeTail();
            break;
        }
    }
    save();
}

void DeflateDecoder::fastLoopPlain() {
    fastLoopBody();
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("bmi2"))) void DeflateDecoder::fastLoopBmi2() {
    fastLoopBody();
}

void DeflateDecoder::fastLoop() {
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) {
        fastLoopBmi2();
    } else {
        fastLoopPlain();
    }
}
#else
void DeflateDecoder::fastLoop() {
    fastLoopPlain();
}
#endif

DeflateDecoder::Result DeflateDecoder::run() {
    Tables& t = *tables_;
    for (;;) {
        switch (mode_) {
        case Mode::kHeader: {
            if (!need(16)) {
                return Result::kNeedInput;
            }
            const uint32_t method = bitBuffer_ & 0xFF;
            const uint32_t flags = (bitBuffer_ >> 8) & 0xFF;
            // Header check, then method 8, then a window of at most 32 KiB.
            if ((method * 256 + flags) % 31 != 0 || (method & 15) != 8 || (method >> 4) > 7) {
                return fail(false);
            }
            take(16);
            mode_ = (flags & 0x20) != 0 ? Mode::kDictionaryId : Mode::kBlockType;
            break;
        }
        case Mode::kDictionaryId:
            // No caller can give a preset dictionary: refused, as zlib refuses it.
            if (!need(32)) {
                return Result::kNeedInput;
            }
            return fail(false);
        case Mode::kBlockType: {
            if (lastBlock_) {
                take(bitCount_ & 7);
                mode_ = Mode::kTrailer;
                break;
            }
            if (!need(3)) {
                return Result::kNeedInput;
            }
            lastBlock_ = take(1) != 0;
            switch (take(2)) {
            case 0:
                mode_ = Mode::kStoredLengths;
                break;
            case 1:
                literals_ = fixedTables().literals;
                distances_ = fixedTables().distances;
                mode_ = Mode::kLength;
                break;
            case 2:
                mode_ = Mode::kTableSizes;
                break;
            default:
                return fail(false);
            }
            break;
        }
        case Mode::kStoredLengths: {
            take(bitCount_ & 7);
            if (!need(32)) {
                return Result::kNeedInput;
            }
            const uint32_t lengths = take(32);
            if ((lengths & 0xFFFF) != ((lengths >> 16) ^ 0xFFFF)) {
                return fail(false);
            }
            length_ = lengths & 0xFFFF;
            mode_ = Mode::kStoredCopy;
            break;
        }
        case Mode::kStoredCopy: {
            if (length_ == 0) {
                mode_ = Mode::kBlockType;
                break;
            }
            if (room() == 0) {
                return Result::kOutputFull;
            }
            if (bitCount_ >= 8) {
                out_[written_++] = static_cast<uint8_t>(take(8));
                ++streamOutput_;
                --length_;
                break;
            }
            const size_t n = std::min({size_t{length_}, unread(), room()});
            if (n == 0) {
                return Result::kNeedInput;
            }
            std::memcpy(out_ + written_, in_, n);
            in_ += n;
            written_ += n;
            streamOutput_ += n;
            length_ -= static_cast<uint32_t>(n);
            break;
        }
        case Mode::kTableSizes:
            if (!need(14)) {
                return Result::kNeedInput;
            }
            lengthCount_ = take(5) + 257;
            distanceCount_ = take(5) + 1;
            codeCount_ = take(4) + 4;
            if (lengthCount_ > 286 || distanceCount_ > 30) {
                return fail(false);
            }
            have_ = 0;
            mode_ = Mode::kCodeLengthLengths;
            break;
        case Mode::kCodeLengthLengths:
            while (have_ < codeCount_) {
                if (!need(3)) {
                    return Result::kNeedInput;
                }
                lengths_[kCodeLengthOrder[have_++]] = static_cast<uint8_t>(take(3));
            }
            while (have_ < 19) {
                lengths_[kCodeLengthOrder[have_++]] = 0;
            }
            if (!buildTable(TableKind::kCodeLengths, lengths_, 19, t.codeLengths,
                            kCodeLengthBits)) {
                return fail(false);
            }
            have_ = 0;
            mode_ = Mode::kCodeLengths;
            break;
        case Mode::kCodeLengths: {
            const unsigned total = lengthCount_ + distanceCount_;
            if (!readCodeLengthsByWords(total)) {
                return fail(false);
            }
            while (have_ < total) {
                uint32_t e = 0;
                if (!decode(t.codeLengths, kCodeLengthBits, e)) {
                    return Result::kNeedInput;
                }
                const unsigned symbol = valueOf(e);
                if (symbol < 16) {
                    take(codeLength(e));
                    lengths_[have_++] = static_cast<uint8_t>(symbol);
                    continue;
                }
                const unsigned extra = repeatBits(symbol);
                if (!need(codeLength(e) + extra)) {
                    return Result::kNeedInput;
                }
                take(codeLength(e));
                if (!repeatLength(symbol, take(extra), have_, total)) {
                    return fail(false);
                }
            }
            if (lengths_[256] == 0 || !buildDynamicTables()) {
                return fail(false);
            }
            mode_ = Mode::kLength;
            break;
        }
        case Mode::kLength: {
            // The fast loop runs while it can load a word of input and a
            // longest match surely fits; its tail takes the whole elements
            // of the last bytes. Whatever is left, it leaves to the steps
            // below.
            if (room() > kSlack && unread() >= 8) {
                fastLoop();
                if (mode_ == Mode::kFailed) {
                    return Result::kFault;
                }
                break;
            }
            uint32_t e = 0;
            if (!decode(literals_, kLiteralRootBits, e)) {
                return Result::kNeedInput;
            }
            take(codeLength(e));
            switch (kindOf(e)) {
            case kLiteral:
                length_ = valueOf(e);
                mode_ = Mode::kLiteral;
                break;
            case kEnd:
                mode_ = Mode::kBlockType;
                break;
            case kLength:
                length_ = valueOf(e);
                extra_ = extraOf(e);
                mode_ = Mode::kLengthExtra;
                break;
            default:
                return fail(false);
            }
            break;
        }
        case Mode::kLengthExtra:
            if (!need(extra_)) {
                return Result::kNeedInput;
            }
            length_ += take(extra_);
            mode_ = Mode::kDistance;
            break;
        case Mode::kDistance: {
            uint32_t e = 0;
            if (!decode(distances_, kDistanceRootBits, e)) {
                return Result::kNeedInput;
            }
            take(codeLength(e));
            if (kindOf(e) != kDistance) {
                return fail(false);
            }
            distance_ = valueOf(e);
            extra_ = extraOf(e);
            mode_ = Mode::kDistanceExtra;
            break;
        }
        case Mode::kDistanceExtra:
            if (!need(extra_)) {
                return Result::kNeedInput;
            }
            distance_ += take(extra_);
            mode_ = Mode::kMatch;
            break;
        case Mode::kMatch: {
            if (room() == 0) {
                return Result::kOutputFull;
            }
            if (distance_ > reach()) {
                return fail(true);
            }
            const size_t n = std::min(size_t{length_}, room());
            uint8_t* out = out_ + written_;
            const uint8_t* from = out - distance_;
            if (distance_ >= n) {
                std::memcpy(out, from, n);
            } else {
                for (size_t i = 0; i < n; ++i) {
                    out[i] = from[i];
                }
            }
            written_ += n;
            streamOutput_ += n;
            length_ -= static_cast<uint32_t>(n);
            if (length_ == 0) {
                mode_ = Mode::kLength;
            }
            break;
        }
        case Mode::kLiteral:
            if (room() == 0) {
                return Result::kOutputFull;
            }
            out_[written_++] = static_cast<uint8_t>(length_);
            ++streamOutput_;
            mode_ = Mode::kLength;
            break;
        case Mode::kTrailer: {
            if (!need(32)) {
                return Result::kNeedInput;
            }
            const uint32_t stored = take(32);
            const uint32_t expected = (stored >> 24) | ((stored >> 8) & 0xFF00) |
                                      ((stored << 8) & 0xFF0000) | (stored << 24);
            adler_ = adler32Update(adler_, out_ + summedTo_, written_ - summedTo_);
            summedTo_ = written_;
            if (expected != adler_) {
                return fail(false);
            }
            mode_ = Mode::kDone;
            return Result::kStreamEnd;
        }
        case Mode::kDone:
            return Result::kStreamEnd;
        case Mode::kFailed:
            return Result::kFault;
        }
    }
}

} // namespace inflating
