#include "codec/piece_pipeline.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace codec {
namespace {

// A stage is woken once this many pieces wait for it (or when the decode
// settles), and a full ring lets the decode thread go on once this many slots
// are free again: a wake-up per piece would cost more than the piece.
constexpr uint64_t kBatch = 16;

// Blocks every signal on this thread for its lifetime, so that the threads
// started meanwhile inherit the mask: signals keep reaching the decode thread
// alone, as in a one-thread decode.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

} // namespace

DecodeThreading threadingFromEnvironment() {
    const char* value = std::getenv("TESMERA_THREADS");
    if (value == nullptr || *value < '0' || *value > '9') {
        return DecodeThreading::kAutomatic;
    }
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (*end != '\0' || count == 0) {
        return DecodeThreading::kAutomatic;
    }
    return count == 1 ? DecodeThreading::kOneThread : DecodeThreading::kPipelined;
}

bool pipelinePays(DecodeThreading asked, uint32_t contentLength) {
    switch (asked) {
    case DecodeThreading::kOneThread:
        return false;
    case DecodeThreading::kPipelined:
        return true;
    case DecodeThreading::kAutomatic:
        break;
    }
    return contentLength >= kPipelineThreshold;
}

PiecePipeline::PiecePipeline(SVWriter& writer, security::Digest* digest)
    : writer_(writer), digest_(digest), stageCount_(digest == nullptr ? 1 : 2),
      slots_(std::make_unique<Slot[]>(kSlotCount)) {
    const SignalsBlocked blocked;
    threads_[kWriteStage] = std::thread(&PiecePipeline::run, this, kWriteStage);
    if (stageCount_ == 1) {
        return;
    }
    try {
        threads_[kDigestStage] = std::thread(&PiecePipeline::run, this, kDigestStage);
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        piecesReady_.notify_all();
        threads_[kWriteStage].join();
        throw;
    }
}

PiecePipeline::~PiecePipeline() {
    settle();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    piecesReady_.notify_all();
    for (uint32_t stage = 0; stage < stageCount_; ++stage) {
        threads_[stage].join();
    }
}

bool PiecePipeline::deliver(const uint8_t* data, uint32_t length) {
    while (length > kSlotSize) {
        deliverSlot(data, kSlotSize);
        data += kSlotSize;
        length -= kSlotSize;
    }
    deliverSlot(data, length);
    return !writeFailed_.load(std::memory_order_acquire);
}

uint64_t PiecePipeline::slowestTail() const {
    return stageCount_ == 1 ? tails_[0] : std::min(tails_[0], tails_[1]);
}

void PiecePipeline::deliverSlot(const uint8_t* data, uint32_t length) {
    uint64_t head = 0;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (head_ - slowestTail() >= kSlotCount) {
            producerWaiting_ = true;
            spaceFree_.wait(lock, [this] { return head_ - slowestTail() <= kSlotCount - kBatch; });
            producerWaiting_ = false;
        }
        head = head_;
    }
    // No stage reads this slot: each reads only below head_, and the one
    // furthest behind is less than a ring's length behind.
    Slot& slot = slots_[head % kSlotCount];
    slot.length = length;
    if (length != 0) {
        std::memcpy(slot.bytes, data, length);
    }
    bool wake = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++head_;
        for (uint32_t stage = 0; stage < stageCount_; ++stage) {
            wake = wake || (stageWaiting_[stage] && head_ - tails_[stage] >= kBatch);
        }
    }
    if (wake) {
        piecesReady_.notify_all();
    }
}

bool PiecePipeline::settle() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (slowestTail() != head_) {
        settling_ = true;
        piecesReady_.notify_all();
        spaceFree_.wait(lock, [this] { return slowestTail() == head_; });
        settling_ = false;
    }
    return !writeFailed_.load(std::memory_order_acquire);
}

bool PiecePipeline::waitForPieces(uint32_t stage, uint64_t& head) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto ready = [this, stage] {
        const uint64_t waiting = head_ - tails_[stage];
        return waiting >= kBatch || stopping_ || (waiting != 0 && settling_);
    };
    if (!ready()) {
        stageWaiting_[stage] = true;
        piecesReady_.wait(lock, ready);
        stageWaiting_[stage] = false;
    }
    head = head_;
    return head != tails_[stage]; // nothing left only when stopping
}

void PiecePipeline::run(uint32_t stage) {
    uint64_t tail = 0;
    uint64_t head = 0;
    while (waitForPieces(stage, head)) {
        while (tail < head) {
            const uint64_t end = std::min(head, tail + kBatch);
            for (; tail < end; ++tail) {
                take(stage, slots_[tail % kSlotCount]);
            }
            bool wake = false;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                tails_[stage] = tail;
                const uint64_t pending = head_ - slowestTail();
                wake = (producerWaiting_ && pending <= kSlotCount - kBatch) ||
                       (settling_ && pending == 0);
            }
            if (wake) {
                spaceFree_.notify_all();
            }
        }
    }
}

void PiecePipeline::take(uint32_t stage, const Slot& slot) {
    if (stage == kDigestStage) {
        digest_->update(slot.bytes, slot.length);
        return;
    }
    // After a refused piece the one-thread decode writes nothing more.
    if (writeFailed_.load(std::memory_order_relaxed)) {
        return;
    }
    if (!writer_.write(slot.bytes, slot.length)) {
        writeFailed_.store(true, std::memory_order_release);
    }
}

} // namespace codec
