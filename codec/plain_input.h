// PlainInput: the entry stream as the entry loop reads it, decrypted. Every
// read is a whole number of cipher blocks, taken from the input cursor and
// decrypted through the one CBC chain of the document.
//
// By default a read does both on the calling thread. Once readAhead() has
// started a thread of its own, that thread reads the cursor and decrypts in
// slots of 16 KiB, up to a bounded distance ahead of the entry loop, and
// read() copies the plaintext out of those slots. The bytes each read returns
// are the same either way; the cursor and the chain then belong to that
// thread until the PlainInput is destroyed.
#pragma once

#include "codec/buffered_input.h"
#include "security/cipher/cipher.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace codec {

class PlainInput {
public:
    // Both borrowed; cipher may be null (the bytes are then passed on as read).
    PlainInput(BufferedInput& input, security::Cipher* cipher);
    // Stops the thread reading ahead, if one runs, and waits for it.
    ~PlainInput();
    PlainInput(const PlainInput&) = delete;
    PlainInput& operator=(const PlainInput&) = delete;

    // The cipher's block size (1 without a cipher): every count read() is
    // given is a multiple of it.
    uint32_t blockSize() const { return blockSize_; }

    // Reads count bytes and decrypts them into destination. Returns the
    // number read; fewer than count means the document ended (what
    // destination then holds is of no use), and every later call returns 0.
    uint32_t read(uint8_t* destination, uint32_t count);
    // The same bytes as read(fallback, count) would give, where they stand in
    // a slot read ahead when they lie within one (no copy), or without a
    // cipher in the source's block when they lie within it; otherwise read
    // into fallback. got as read() returns it. Valid until the next call.
    const uint8_t* view(uint8_t* fallback, uint32_t count, uint32_t& got);

    // Starts reading and decrypting ahead on a thread of its own. Throws
    // std::system_error when no thread can be started, std::bad_alloc
    // without memory for the slots; reading then goes on as before.
    void readAhead();

private:
    static constexpr uint32_t kSlotSize = 16 * 1024;
    // 1 MiB ahead, the filler reading again with half of it left: on a
    // virtual machine a sleeping thread can take a few hundred microseconds
    // to run again, and the entry loop must not run dry meanwhile.
    static constexpr uint64_t kSlotCount = 64;
    // A filler waiting for room reads again once no more than this many
    // filled slots are left.
    static constexpr uint64_t kWakeAt = kSlotCount / 2;

    struct Slot {
        uint32_t length; // bytes read; less than kSlotSize only in the last slot
        uint8_t bytes[kSlotSize];
    };
    struct alignas(64) Counter {
        std::atomic<uint64_t> value{0};
    };

    uint32_t readHere(uint8_t* destination, uint32_t count);
    uint32_t readFromSlots(uint8_t* destination, uint32_t count);
    bool waitForSlot();
    void releaseSlot();
    void releaseHeld();
    void fill();

    BufferedInput& input_;
    security::Cipher* const cipher_;
    const uint32_t blockSize_;
    bool ended_ = false; // a short read was returned

    // Only while reading ahead.
    std::unique_ptr<Slot[]> slots_;
    Counter filled_;      // slots published by the reading thread
    Counter consumed_;    // slots the entry loop is done with
    uint32_t offset_ = 0; // into the slot at consumed_
    // The slot at consumed_ is used up but a view still points into it: the
    // next call releases it.
    bool holding_ = false;
    std::atomic<bool> lastFilled_{false}; // the slot before filled_ is the last one
    std::atomic<bool> stopping_{false};
    // The entry loop, when it sleeps, says so in its flag first; the reading
    // thread wakes it only then (see PiecePipeline for the same handshake).
    // The reading thread sleeps in naps and is woken only to stop.
    std::mutex mutex_;
    std::condition_variable fillerWake_;
    std::condition_variable readerWake_;
    std::atomic<bool> readerSleeping_{false};
    std::thread filler_;
};

} // namespace codec
