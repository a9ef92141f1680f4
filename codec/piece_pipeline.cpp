#include "codec/piece_pipeline.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <pthread.h>

namespace codec {
namespace {

// A sleeping stage is woken once this many pieces wait for it (or when the
// decode settles), and a sleeping decode thread once this many slots are free
// again: a wake-up per piece would cost more than the piece.
constexpr uint64_t kBatch = 32;
// A full ring means the stages are the slower side: the decode thread sleeps
// at once, until half the ring is free again.
constexpr uint64_t kRefill = PiecePipeline::kSlotCount / 2;
// Polls of a counter before a side goes to sleep: a few microseconds, about
// the time a stage needs for a piece.
constexpr int kSpins = 2000;
// A stage that has caught up polls only briefly: when the decode thread is
// the slower side a long spin would keep a core busy for nothing.
constexpr int kStageSpins = 200;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

template <typename Ready> bool spinUntil(const Ready& ready, int spins = kSpins) {
    for (int i = 0; i < spins; ++i) {
        if (ready()) {
            return true;
        }
        relax();
    }
    return ready();
}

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
        stopping_.store(true);
        { const std::lock_guard<std::mutex> lock(mutex_); }
        stageWake_.notify_all();
        threads_[kWriteStage].join();
        throw;
    }
}

PiecePipeline::~PiecePipeline() {
    drain();
    stopping_.store(true);
    { const std::lock_guard<std::mutex> lock(mutex_); }
    stageWake_.notify_all();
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
    const uint64_t first = tails_[0].value.load();
    return stageCount_ == 1 ? first : std::min(first, tails_[1].value.load());
}

void PiecePipeline::deliverSlot(const uint8_t* data, uint32_t length) {
    const uint64_t head = head_.value.load(std::memory_order_relaxed); // written here only
    if (head >= freeUntil_) {
        waitForSpace(head);
    }
    // No stage reads this slot: each reads only below the head, and the one
    // furthest behind is less than a ring's length behind.
    Slot& slot = slots_[head % kSlotCount];
    slot.length = length;
    if (length != 0) {
        std::memcpy(slot.bytes, data, length);
    }
    head_.value.store(head + 1);
    wakeStages(head + 1);
}

void PiecePipeline::waitForSpace(uint64_t head) {
    if (head - slowestTail() >= kSlotCount) {
        std::unique_lock<std::mutex> lock(mutex_);
        producerSleeping_.store(true);
        producerWake_.wait(lock,
                           [this, head] { return head - slowestTail() <= kSlotCount - kRefill; });
        producerSleeping_.store(false);
    }
    freeUntil_ = slowestTail() + kSlotCount;
}

bool PiecePipeline::settle() {
    drain();
    if (stageError_) {
        // The writer threw on its thread; the decode thread throws it on, as
        // it would have come out of the write in a one-thread decode.
        const std::exception_ptr error = stageError_;
        stageError_ = nullptr;
        std::rethrow_exception(error);
    }
    return !writeFailed_.load(std::memory_order_acquire);
}

void PiecePipeline::drain() {
    const uint64_t head = head_.value.load(std::memory_order_relaxed);
    const auto drained = [this, head] { return slowestTail() == head; };
    if (!spinUntil(drained)) {
        settling_.store(true);
        wakeStages(head);
        std::unique_lock<std::mutex> lock(mutex_);
        producerSleeping_.store(true);
        producerWake_.wait(lock, drained);
        producerSleeping_.store(false);
        settling_.store(false);
    }
    freeUntil_ = head + kSlotCount;
}

bool PiecePipeline::stageReady(uint64_t tail) const {
    const uint64_t waiting = head_.value.load() - tail;
    return waiting >= kBatch || stopping_.load() || (waiting != 0 && settling_.load());
}

void PiecePipeline::wakeStages(uint64_t head) {
    bool wake = false;
    for (uint32_t stage = 0; stage < stageCount_; ++stage) {
        wake = wake || (stageSleeping_[stage].load() &&
                        (head - tails_[stage].value.load() >= kBatch || settling_.load()));
    }
    if (wake) {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        stageWake_.notify_all();
    }
}

void PiecePipeline::wakeProducer() {
    if (!producerSleeping_.load()) {
        return;
    }
    const uint64_t head = head_.value.load();
    const uint64_t pending = head - slowestTail();
    const bool wanted = settling_.load() ? pending == 0 : pending <= kSlotCount - kRefill;
    if (wanted) {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        producerWake_.notify_all();
    }
}

bool PiecePipeline::waitForPieces(uint32_t stage, uint64_t tail, uint64_t& head) {
    if (!spinUntil([this, tail] { return head_.value.load() != tail || stopping_.load(); },
                   kStageSpins)) {
        std::unique_lock<std::mutex> lock(mutex_);
        stageSleeping_[stage].store(true);
        stageWake_.wait(lock, [this, tail] { return stageReady(tail); });
        stageSleeping_[stage].store(false);
    }
    head = head_.value.load();
    return head != tail; // nothing left only when stopping
}

void PiecePipeline::run(uint32_t stage) {
    uint64_t tail = 0;
    uint64_t head = 0;
    for (;;) {
        if (tail == head && !waitForPieces(stage, tail, head)) {
            return;
        }
        take(stage, slots_[tail % kSlotCount]);
        ++tail;
        tails_[stage].value.store(tail);
        wakeProducer();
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
    bool written = false;
    try {
        written = writer_.write(slot.bytes, slot.length);
    } catch (...) {
        stageError_ = std::current_exception(); // read once the stage has drained
    }
    if (!written) {
        writeFailed_.store(true, std::memory_order_release);
    }
}

} // namespace codec
