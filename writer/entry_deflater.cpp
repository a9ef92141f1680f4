#include "writer/entry_deflater.h"

#include <algorithm>
#include <new>

namespace writer {
namespace {

constexpr uint8_t kMethodDeflate32K = 0x78; // CM 8, CINFO 7 (32 KiB window)

// The zlib header's second byte: the level class and the check bits that
// make the two bytes a multiple of 31 (RFC 1950, 2.2).
uint8_t headerFlags(int level) {
    const int effective = level == Z_DEFAULT_COMPRESSION ? 6 : level;
    const int levelClass = effective < 2 ? 0 : effective < 6 ? 1 : effective == 6 ? 2 : 3;
    const unsigned base = (kMethodDeflate32K << 8) | (levelClass << 6);
    return static_cast<uint8_t>((levelClass << 6) | (31 - base % 31) % 31);
}

// Two blocks per thread keep every thread busy while the oldest is written;
// at about 300 KiB a block that bounds the memory to a few MiB.
size_t inFlightLimit(unsigned threads) {
    return threads <= 1 ? 1 : size_t{2} * threads;
}

// fread until length bytes or the end; a short count with ferror clear is the end.
size_t readFully(std::FILE* input, uint8_t* data, size_t length) {
    size_t got = 0;
    while (got < length) {
        const size_t now = std::fread(data + got, 1, length - got, input);
        if (now == 0) {
            break;
        }
        got += now;
    }
    return got;
}

void slideWindow(std::vector<uint8_t>& window, const std::vector<uint8_t>& input) {
    if (input.size() >= kDeflateWindowSize) {
        window.assign(input.end() - kDeflateWindowSize, input.end());
        return;
    }
    window.insert(window.end(), input.begin(), input.end());
    if (window.size() > kDeflateWindowSize) {
        window.erase(window.begin(), window.end() - kDeflateWindowSize);
    }
}

} // namespace

EntryDeflater::EntryDeflater(bool continuous, unsigned threads, int level)
    : continuous_(continuous), level_(level), maxInFlight_(inFlightLimit(threads)) {
    if (threads > 1) {
        try {
            workers_ = std::make_unique<DeflateWorkers>(threads, level);
        } catch (const std::bad_alloc&) {
            // No room for a pool: this thread deflates alone.
        }
        const size_t started = workers_ != nullptr ? workers_->threads() : 0;
        maxInFlight_ = inFlightLimit(static_cast<unsigned>(started));
        if (started == 0) {
            workers_.reset();
        }
    }
    if (workers_ == nullptr) {
        compressor_ = std::make_unique<BlockCompressor>(level);
    }
}

// The pool goes first: its threads finish the blocks they hold and drop the
// queued ones, so no block is freed while a worker may still touch it.
EntryDeflater::~EntryDeflater() {
    workers_.reset();
}

// One worker fewer, so that its memory serves this thread, and fewer blocks
// in flight from now on; false when no worker is left to give up.
bool EntryDeflater::shedWorker() {
    if (workers_ == nullptr || !workers_->retireOne()) {
        return false;
    }
    maxInFlight_ =
        std::min(maxInFlight_, inFlightLimit(static_cast<unsigned>(workers_->serving())));
    return true;
}

// Runs step, which must be safe to run again after std::bad_alloc, until it
// succeeds; where memory runs short, workers are given up for it one at a
// time, and without any the std::bad_alloc is thrown on.
template <typename Step> void EntryDeflater::withRoom(Step step) {
    for (;;) {
        try {
            step();
            return;
        } catch (const std::bad_alloc&) {
            if (!shedWorker()) {
                throw;
            }
        }
    }
}

// Compresses block on this thread, with a compressor made on first use.
void EntryDeflater::compressHere(DeflateBlock& block) {
    withRoom([this, &block] {
        if (compressor_ == nullptr) {
            compressor_ = std::make_unique<BlockCompressor>(level_);
        }
        compressor_->compress(block);
    });
}

// A block with room for a whole input block and the dictionary, and the
// window room to slide over it, so that nothing is allocated once input has
// been read.
std::unique_ptr<DeflateBlock> EntryDeflater::emptyBlock() {
    std::unique_ptr<DeflateBlock> block;
    if (!spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
    }
    withRoom([this, &block] {
        if (block == nullptr) {
            block = std::make_unique<DeflateBlock>();
        }
        block->input.resize(kDeflateBlockSize);
        block->dictionary.reserve(kDeflateWindowSize);
        state_.window.reserve(2 * kDeflateWindowSize);
    });
    return block;
}

std::unique_ptr<DeflateBlock> EntryDeflater::readBlock(std::FILE* input, DeflateResult& result) {
    std::unique_ptr<DeflateBlock> block = emptyBlock();
    const size_t got = readFully(input, block->input.data(), kDeflateBlockSize);
    block->input.resize(got);
    if (std::ferror(input)) {
        result.readFailed = true;
        spare_.push_back(std::move(block));
        return nullptr;
    }
    block->dictionary = state_.window;
    slideWindow(state_.window, block->input);
    result.inputBytes += got;
    return block;
}

void EntryDeflater::submit(std::unique_ptr<DeflateBlock> block) {
    const bool pooled = workers_ != nullptr && workers_->serving() > 0;
    if (pooled) {
        workers_->submit(*block);
    } else {
        compressHere(*block);
    }
    inFlight_.push_back({std::move(block), pooled});
}

// The oldest block in flight, compressed here when no worker was left for it.
void EntryDeflater::waitForOldest() {
    InFlight& oldest = inFlight_.front();
    if (oldest.pooled && !workers_->waitFor(*oldest.block)) {
        compressHere(*oldest.block);
    }
    oldest.pooled = false;
}

bool EntryDeflater::writeBytes(std::FILE* output, const uint8_t* data, size_t length,
                               DeflateResult& result) {
    if (length != 0 && std::fwrite(data, 1, length, output) != length) {
        return false;
    }
    result.outputBytes += length;
    return true;
}

bool EntryDeflater::writeOldest(std::FILE* output, DeflateResult& result, uLong& crc) {
    // A worker's failure rethrows here with the block still in flight, so it
    // is freed only once the pool has stopped.
    waitForOldest();
    std::unique_ptr<DeflateBlock> block = std::move(inFlight_.front().block);
    inFlight_.pop_front();
    const z_off_t length = static_cast<z_off_t>(block->input.size());
    const bool written =
        !block->failed && writeBytes(output, block->output.data(), block->output.size(), result);
    state_.adler = static_cast<uint32_t>(adler32_combine(state_.adler, block->adler, length));
    crc = crc32_combine(crc, block->crc, length);
    if (written && progress_ != nullptr) {
        progress_->advance(block->input.size());
    }
    spare_.push_back(std::move(block));
    return written;
}

// Every block handed to the workers back before the next entry reuses it;
// rethrows a worker's failure.
void EntryDeflater::drain() {
    while (!inFlight_.empty()) {
        if (inFlight_.front().pooled) {
            workers_->waitFor(*inFlight_.front().block); // done, or no longer queued
        }
        spare_.push_back(std::move(inFlight_.front().block));
        inFlight_.pop_front();
    }
}

DeflateResult EntryDeflater::deflateEntry(std::FILE* input, std::FILE* output, bool endsStream) {
    if (continuous_) {
        saved_ = state_;
        savedValid_ = true;
    } else {
        state_ = StreamState{};
    }
    const bool finish = !continuous_ || endsStream;
    DeflateResult result;
    uLong crc = crc32(0, nullptr, 0);
    if (!state_.headerWritten) {
        const uint8_t header[2] = {kMethodDeflate32K, headerFlags(level_)};
        if (!writeBytes(output, header, sizeof header, result)) {
            return result;
        }
        state_.headerWritten = true;
    }
    // One block read ahead tells whether the current one is the last.
    std::unique_ptr<DeflateBlock> current = readBlock(input, result);
    while (current != nullptr) {
        std::unique_ptr<DeflateBlock> next;
        if (current->input.size() == kDeflateBlockSize) {
            next = readBlock(input, result);
            if (next == nullptr) {
                break;
            }
            if (next->input.empty()) {
                spare_.push_back(std::move(next));
            }
        }
        const bool last = next == nullptr;
        current->finish = last && finish;
        submit(std::move(current));
        while (inFlight_.size() >= maxInFlight_ || (last && !inFlight_.empty())) {
            if (!writeOldest(output, result, crc)) {
                drain();
                return result;
            }
        }
        if (last) {
            result.inputCrc = static_cast<uint32_t>(crc);
            break;
        }
        current = std::move(next);
    }
    if (result.readFailed) {
        drain();
        return result;
    }
    if (finish) {
        const uint8_t trailer[4] = {
            static_cast<uint8_t>(state_.adler >> 24), static_cast<uint8_t>(state_.adler >> 16),
            static_cast<uint8_t>(state_.adler >> 8), static_cast<uint8_t>(state_.adler)};
        if (!writeBytes(output, trailer, sizeof trailer, result)) {
            return result;
        }
    }
    result.ok = true;
    return result;
}

void EntryDeflater::undoEntry() {
    if (!continuous_ || !savedValid_) {
        return;
    }
    state_ = saved_;
}

} // namespace writer
