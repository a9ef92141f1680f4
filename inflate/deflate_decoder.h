// DeflateDecoder: a zlib-format (RFC 1950/1951) stream decoder of our own,
// fed input in pieces of any size and writing into a buffer of its own that
// also holds the 32 KiB the stream may reach back into.
//
// It decodes exactly as far as zlib's inflate would with the same input and
// unbounded room to write, and finds every fault zlib finds at the same
// point: once the same bits are in, and (for a distance reaching back before
// the stream) only when about to write. The fields of a header are read in
// the same steps as zlib reads them, so a fault that needs bits of the next
// input is found with the next input, as zlib finds it. The Adler-32 trailer
// is compared with the sum of the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace inflating {

class DeflateDecoder {
public:
    enum class Result {
        kNeedInput,  // every byte given is used; the stream goes on
        kOutputFull, // no room left: take the output (release) and run again
        kStreamEnd,  // the trailer matched; input after it is never read
        kFault,      // damaged: the stream stays failed
    };

    // Bytes of output the buffer holds beyond the history.
    static constexpr size_t kRoom = 256 * 1024;

    DeflateDecoder();
    ~DeflateDecoder();
    DeflateDecoder(const DeflateDecoder&) = delete;
    DeflateDecoder& operator=(const DeflateDecoder&) = delete;

    // Starts a fresh stream; input not yet used is dropped.
    void reset();

    // Gives the next input; it must stay untouched until run() says
    // kNeedInput (the decoder keeps none of it beyond that, except bits it
    // has copied).
    void give(const uint8_t* input, size_t length);
    Result run();
    // Input given and not yet read (after the stream's end, the rest).
    size_t unread() const { return static_cast<size_t>(inEnd_ - in_); }

    // Output written since the last release().
    const uint8_t* output() const { return out_ + released_; }
    size_t outputLength() const { return written_ - released_; }
    // The caller has taken the first count bytes of output(); makes room.
    void release(size_t count);

    // After kFault: whether it was found when about to write (a distance
    // reaching back before the stream) rather than while reading codes.
    bool faultFoundWhenWriting() const { return faultWhenWriting_; }
    bool ended() const { return mode_ == Mode::kDone; }

private:
    enum class Mode {
        kHeader,
        kDictionaryId,
        kBlockType,
        kStoredLengths,
        kStoredCopy,
        kTableSizes,
        kCodeLengthLengths,
        kCodeLengths,
        kLength,
        kLengthExtra,
        kDistance,
        kDistanceExtra,
        kMatch,
        kLiteral,
        kTrailer,
        kDone,
        kFailed,
    };

    struct Tables;

    bool need(unsigned bits);
    uint32_t take(unsigned bits);
    // Decodes one code from the table at root; false when the bits are not in yet.
    bool decode(const uint32_t* root, unsigned rootBits, uint32_t& entry);
    // Reads code lengths up to total, refilling by words, while the bits of a
    // longest step are in; the rest is left to run(). False on a fault.
    bool readCodeLengthsByWords(unsigned total);
    bool repeatLength(unsigned symbol, unsigned extraValue, unsigned& have, unsigned total);
    Result fail(bool whenWriting);
    bool buildDynamicTables();
    void fastLoop();
    void fastLoopBody();
    void fastLoopPlain();
    void fastLoopBmi2();
    // At the end of a block in the fast loop, the headers that follow in
    // bits (count of them in): empty stored blocks (sync flushes) are
    // skipped, and a fixed block is begun (true). Anything else, or a header
    // not wholly in, is left untaken for run() (false).
    bool startFixedBlock(uint64_t& bits, unsigned& count);
    // The fast loop's state, handed to the tail and back.
    struct LoopState {
        uint64_t bits;
        unsigned count; // bits in
        const uint8_t* in;
        uint8_t* out;
    };
    LoopState decodeTail(LoopState state, const uint32_t* literals, const uint32_t* distances,
                         uint64_t reachBase) const;
    void slide();
    size_t room() const { return kBufferSize - written_; }
    uint64_t reach() const; // bytes a distance may reach back

    static constexpr size_t kHistory = 32 * 1024;
    // A literal or match of the fast loop may write up to 258 bytes, and up
    // to 45 bytes past its end (it copies in steps of 48).
    static constexpr size_t kSlack = 258 + 64;
    static constexpr size_t kBufferSize = kHistory + kRoom + kSlack;

    Mode mode_ = Mode::kHeader;
    bool lastBlock_ = false;
    bool faultWhenWriting_ = false;

    const uint8_t* in_ = nullptr;
    const uint8_t* inEnd_ = nullptr;
    uint64_t bitBuffer_ = 0;
    unsigned bitCount_ = 0;

    std::unique_ptr<uint8_t[]> buffer_;
    uint8_t* out_;
    size_t written_ = 0;  // into out_, history included
    size_t released_ = 0; // the caller has taken out_[.., released_)
    uint64_t streamOutput_ = 0;

    // The current code or header being read.
    uint32_t length_ = 0;
    uint32_t distance_ = 0;
    unsigned extra_ = 0;
    unsigned lengthCount_ = 0;
    unsigned distanceCount_ = 0;
    unsigned codeCount_ = 0;
    unsigned have_ = 0;
    uint8_t lengths_[320] = {};

    uint32_t adler_ = 1;
    size_t summedTo_ = 0; // out_ offset the sum has covered

    std::unique_ptr<Tables> tables_;
    // The block's codes: the dynamic tables above or the fixed ones.
    const uint32_t* literals_ = nullptr;
    const uint32_t* distances_ = nullptr;
};

} // namespace inflating
