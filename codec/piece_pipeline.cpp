#include "codec/piece_pipeline.h"

#include "codec/thread_handoff.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace codec {
namespace {

// A full ring means the stages are the slower side: the decode thread sleeps
// at once, until half the ring is free again.
constexpr uint64_t kRefill = PiecePipeline::kSlotCount / 2;
// Polls of a counter before a side goes to sleep: a few microseconds, about
// the time a stage needs for a piece.
constexpr int kSpins = 2000;
// A stage that has caught up polls only briefly: when the decode thread is
// the slower side a long spin would keep a core busy for nothing.
constexpr int kStageSpins = 200;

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

bool pipelinePays(DecodeThreading asked, uint32_t contentLength, bool deflated) {
    switch (asked) {
    case DecodeThreading::kOneThread:
        return false;
    case DecodeThreading::kPipelined:
        return true;
    case DecodeThreading::kAutomatic:
        break;
    }
    return contentLength >= (deflated ? kDeflatedPipelineThreshold : kPipelineThreshold);
}

PiecePipeline::PiecePipeline(SVWriter& writer, security::Digest* digest)
    : writer_(writer), digest_(digest), writesInline_(!writer.writesWorthAThread()),
      // Not cleared: a page is first touched by the thread that fills it.
      slots_(std::make_unique_for_overwrite<Slot[]>(kSlotCount)) {
    if (!writesInline_) {
        stages_[stageCount_++] = kWriteStage;
    }
    if (digest_ != nullptr) {
        stages_[stageCount_++] = kDigestStage;
    }
    const SignalsBlocked blocked;
    for (uint32_t index = 0; index < stageCount_; ++index) {
        try {
            threads_[index] = std::thread(&PiecePipeline::run, this, index);
        } catch (...) {
            stopping_.store(true);
            { const std::lock_guard<std::mutex> lock(mutex_); }
            stageWake_.notify_all();
            for (uint32_t started = 0; started < index; ++started) {
                threads_[started].join();
            }
            throw;
        }
    }
}

PiecePipeline::~PiecePipeline() {
    drain();
    stopping_.store(true);
    { const std::lock_guard<std::mutex> lock(mutex_); }
    stageWake_.notify_all();
    for (uint32_t index = 0; index < stageCount_; ++index) {
        threads_[index].join();
    }
}

bool PiecePipeline::deliver(const uint8_t* data, uint32_t length) {
    if (writesInline_) {
        // As in the one-thread decode: a refused piece is never digested.
        if (!writer_.write(data, length)) {
            writeFailed_.store(true, std::memory_order_relaxed);
            return false;
        }
        if (digest_ != nullptr) {
            append(data, length);
        }
        return true;
    }
    while (length > kSlotSize) {
        deliverSlot(data, kSlotSize);
        data += kSlotSize;
        length -= kSlotSize;
    }
    deliverSlot(data, length);
    return !writeFailed_.load(std::memory_order_acquire);
}

uint64_t PiecePipeline::slowestTail() const {
    uint64_t slowest = head_.value.load();
    for (uint32_t index = 0; index < stageCount_; ++index) {
        slowest = std::min(slowest, tails_[index].value.load());
    }
    return slowest;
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

// Joins pieces into the slot at the head and publishes it once it is full.
void PiecePipeline::append(const uint8_t* data, uint32_t length) {
    while (length != 0) {
        const uint64_t head = head_.value.load(std::memory_order_relaxed); // written here only
        if (openLength_ == 0 && head >= freeUntil_) {
            waitForSpace(head);
        }
        Slot& slot = slots_[head % kSlotCount];
        const uint32_t part = std::min(length, kSlotSize - openLength_);
        std::memcpy(slot.bytes + openLength_, data, part);
        openLength_ += part;
        data += part;
        length -= part;
        if (openLength_ == kSlotSize) {
            publishOpenSlot();
        }
    }
}

void PiecePipeline::publishOpenSlot() {
    const uint64_t head = head_.value.load(std::memory_order_relaxed);
    slots_[head % kSlotCount].length = openLength_;
    openLength_ = 0;
    head_.value.store(head + 1);
    wakeStages(head + 1);
}

void PiecePipeline::waitForSpace(uint64_t head) {
    if (head - slowestTail() >= kSlotCount) {
        std::unique_lock<std::mutex> lock(mutex_);
        producerSleeping_.store(true);
        const auto roomAgain = [this, head] {
            return head - slowestTail() <= kSlotCount - kRefill;
        };
        napUntil(producerWake_, lock, roomAgain);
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
    if (openLength_ != 0) {
        publishOpenSlot();
    }
    const uint64_t head = head_.value.load(std::memory_order_relaxed);
    const auto drained = [this, head] { return slowestTail() == head; };
    if (!spinUntil(drained, kSpins)) {
        settling_.store(true);
        wakeStages(head);
        std::unique_lock<std::mutex> lock(mutex_);
        producerSleeping_.store(true);
        napUntil(producerWake_, lock, drained);
        producerSleeping_.store(false);
        settling_.store(false);
    }
    freeUntil_ = head + kSlotCount;
}

void PiecePipeline::wakeStages(uint64_t head) {
    if (!settling_.load()) {
        return; // a stage looks for pieces itself after each nap
    }
    bool wake = false;
    for (uint32_t index = 0; index < stageCount_; ++index) {
        wake = wake || (stageSleeping_[index].load() && head != tails_[index].value.load());
    }
    if (wake) {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        stageWake_.notify_all();
    }
}

// Only a settling decode thread is woken (it waits for every piece to be
// taken); one waiting for room looks again after each nap.
void PiecePipeline::wakeProducer() {
    if (!producerSleeping_.load() || !settling_.load()) {
        return;
    }
    if (head_.value.load() == slowestTail()) {
        { const std::lock_guard<std::mutex> lock(mutex_); }
        producerWake_.notify_all();
    }
}

bool PiecePipeline::waitForPieces(uint32_t index, uint64_t tail, uint64_t& head) {
    const auto some = [this, tail] { return head_.value.load() != tail || stopping_.load(); };
    if (!spinUntil(some, kStageSpins)) {
        std::unique_lock<std::mutex> lock(mutex_);
        stageSleeping_[index].store(true);
        napUntil(stageWake_, lock, some);
        stageSleeping_[index].store(false);
    }
    head = head_.value.load();
    return head != tail; // nothing left only when stopping
}

void PiecePipeline::run(uint32_t index) {
    const Stage stage = stages_[index];
    uint64_t tail = 0;
    uint64_t head = 0;
    for (;;) {
        if (tail == head && !waitForPieces(index, tail, head)) {
            return;
        }
        take(stage, slots_[tail % kSlotCount]);
        ++tail;
        tails_[index].value.store(tail);
        wakeProducer();
    }
}

void PiecePipeline::take(Stage stage, const Slot& slot) {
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
