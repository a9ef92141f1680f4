#include "codec/plain_input.h"

#include "codec/thread_handoff.h"

#include <algorithm>
#include <cstring>

namespace codec {
namespace {

// The entry loop, when it has caught up, polls this long before it sleeps
// (the reading thread wakes it). The reading thread, finding every slot
// full, sleeps in naps and looks again after each until only kWakeAt filled
// slots are left: the entry loop never spends a wake-up on it, which on a
// virtual machine costs tens of microseconds.
constexpr int kReaderSpins = 2000;

} // namespace

PlainInput::PlainInput(BufferedInput& input, security::Cipher* cipher)
    : input_(input), cipher_(cipher),
      blockSize_(cipher != nullptr && cipher->blockCipher() != nullptr
                     ? cipher->blockCipher()->blockSize()
                     : 1) {}

PlainInput::~PlainInput() {
    if (!filler_.joinable()) {
        return;
    }
    stopping_.store(true);
    { const std::lock_guard<std::mutex> lock(mutex_); }
    fillerWake_.notify_all();
    filler_.join();
}

uint32_t PlainInput::read(uint8_t* destination, uint32_t count) {
    return filler_.joinable() ? readFromSlots(destination, count) : readHere(destination, count);
}

const uint8_t* PlainInput::view(uint8_t* fallback, uint32_t count, uint32_t& got) {
    if (filler_.joinable()) {
        releaseHeld();
        if (count != 0 && waitForSlot()) {
            const Slot& slot = slots_[consumed_.value.load(std::memory_order_relaxed) % kSlotCount];
            if (slot.length - offset_ >= count) {
                const uint8_t* const bytes = slot.bytes + offset_;
                offset_ += count;
                holding_ = offset_ == slot.length;
                got = count;
                return bytes;
            }
        }
    } else if (cipher_ == nullptr) {
        // Nothing to decrypt: the bytes are used where the source holds them.
        if (const uint8_t* const bytes = input_.take(count)) {
            got = count;
            return bytes;
        }
    }
    got = read(fallback, count);
    return fallback;
}

void PlainInput::releaseHeld() {
    if (holding_) {
        holding_ = false;
        releaseSlot();
    }
}

uint32_t PlainInput::readHere(uint8_t* destination, uint32_t count) {
    const uint32_t got = input_.read(destination, count);
    if (got != count || cipher_ == nullptr || count == 0) {
        return got;
    }
    // Refused only for a count that is not whole blocks, which no caller gives.
    return cipher_->decrypt(destination, destination, count) ? got : 0;
}

void PlainInput::readAhead() {
    if (filler_.joinable()) {
        return;
    }
    // Not cleared: its pages are first touched by the reading thread.
    slots_ = std::make_unique_for_overwrite<Slot[]>(kSlotCount);
    const SignalsBlocked blocked;
    filler_ = std::thread(&PlainInput::fill, this);
}

uint32_t PlainInput::readFromSlots(uint8_t* destination, uint32_t count) {
    releaseHeld();
    uint32_t copied = 0;
    while (copied < count && waitForSlot()) {
        const Slot& slot = slots_[consumed_.value.load(std::memory_order_relaxed) % kSlotCount];
        const uint32_t part = std::min(count - copied, slot.length - offset_);
        std::memcpy(destination + copied, slot.bytes + offset_, part);
        copied += part;
        offset_ += part;
        if (offset_ == slot.length) {
            releaseSlot();
        }
    }
    return copied;
}

// True once the slot at consumed_ is filled; false when there is none to come.
bool PlainInput::waitForSlot() {
    const uint64_t index = consumed_.value.load(std::memory_order_relaxed); // written here only
    // The filler publishes its last slot before it says it was the last, so
    // once that is seen filled_ is final.
    const auto ready = [this, index] {
        return filled_.value.load() != index || lastFilled_.load();
    };
    if (!spinUntil(ready, kReaderSpins)) {
        std::unique_lock<std::mutex> lock(mutex_);
        readerSleeping_.store(true);
        readerWake_.wait(lock, ready);
        readerSleeping_.store(false);
    }
    return filled_.value.load() != index;
}

void PlainInput::releaseSlot() {
    const uint64_t next = consumed_.value.load(std::memory_order_relaxed) + 1;
    consumed_.value.store(next);
    offset_ = 0; // a filler waiting for room looks again after each nap
}

// The reading thread: whole slots of the cursor, decrypted, until the cursor
// ends (a slot shorter than the others is the last) or the PlainInput goes.
void PlainInput::fill() {
    for (;;) {
        const uint64_t index = filled_.value.load(std::memory_order_relaxed); // written here only
        if (index - consumed_.value.load() >= kSlotCount) {
            std::unique_lock<std::mutex> lock(mutex_);
            const auto roomAgain = [this, index] {
                return stopping_.load() || index - consumed_.value.load() <= kWakeAt;
            };
            napUntil(fillerWake_, lock, roomAgain);
        }
        if (stopping_.load()) {
            return;
        }
        Slot& slot = slots_[index % kSlotCount];
        const uint32_t got = input_.read(slot.bytes, kSlotSize);
        // A last partial block stays as read: a read that reaches into it is
        // short, and its bytes are of no use (only the count, as read() on
        // this thread would return it).
        const uint32_t whole = got - got % blockSize_;
        if (cipher_ != nullptr && whole != 0) {
            cipher_->decrypt(slot.bytes, slot.bytes, whole);
        }
        slot.length = got;
        filled_.value.store(index + 1);
        const bool last = got < kSlotSize;
        if (last) {
            lastFilled_.store(true);
        }
        if (readerSleeping_.load()) {
            { const std::lock_guard<std::mutex> lock(mutex_); }
            readerWake_.notify_all();
        }
        if (last) {
            return;
        }
    }
}

} // namespace codec
