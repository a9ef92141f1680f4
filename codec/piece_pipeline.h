// PiecePipeline: the integrity digest and the writer of a decode, each on a
// thread of its own, fed the decoded pieces in their order through one
// bounded ring. The entry loop keeps its control on the decode thread: it
// hands each piece over with deliver() and calls settle() before anything
// looks at the digest or touches the writer, so every write, digest update,
// open, close and tag check happens in the order of the one-thread decode.
// A writer whose writes are not worth a thread (see
// SVWriter::writesWorthAThread) is called by deliver() itself; the digest
// then takes the pieces joined into whole slots, as it needs no piece
// boundaries.
#pragma once

#include "codec/sv_stream.h"
#include "security/digest/digest.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace codec {

// How a decode spreads over threads. kAutomatic takes TESMERA_THREADS into
// account ("1": one thread; any larger number: the threads for every entry,
// whatever its size) and otherwise starts them at the first entry of at
// least kPipelineThreshold content bytes (kDeflatedPipelineThreshold for a
// deflated one).
enum class DecodeThreading { kAutomatic, kOneThread, kPipelined };

// Below these entry sizes starting the threads costs more than it saves
// (measured on whole extractions: a stored 2 MB entry took 24 % longer with
// the threads, 4 MB about as long, 8 MB 6 % less; a deflated 2 MB entry as
// long, 4 MB 10 % and 8 MB 20 % less).
constexpr uint32_t kPipelineThreshold = 4 * 1024 * 1024;
constexpr uint32_t kDeflatedPipelineThreshold = 2 * 1024 * 1024;

// TESMERA_THREADS read once per call: kOneThread for "1", kPipelined for a
// number above 1, kAutomatic when it is unset or anything else.
DecodeThreading threadingFromEnvironment();

// Whether a decode asked to run with `asked` starts its threads for an entry
// of contentLength bytes, stored or deflated.
bool pipelinePays(DecodeThreading asked, uint32_t contentLength, bool deflated);

class PiecePipeline {
public:
    // Pieces are at most this long (the inflater's output buffer); a longer
    // one is handed on in parts of this size.
    static constexpr uint32_t kSlotSize = 4096;
    // Enough that the slowest stage, with half the ring left when it wakes
    // the decode thread, keeps working for longer than the wake-up takes
    // (on a virtual machine, a few hundred microseconds).
    static constexpr uint32_t kSlotCount = 256;

    // Whether a pipeline would have any work for a thread of its own.
    static bool worthStarting(const SVWriter& writer, const security::Digest* digest) {
        return writer.writesWorthAThread() || digest != nullptr;
    }

    // Both borrowed; digest may be null (no integrity tags). Starts the
    // threads; throws std::system_error when they cannot be started (or
    // std::bad_alloc without memory for the ring).
    PiecePipeline(SVWriter& writer, security::Digest* digest);
    // Waits for every piece delivered, then joins the threads.
    ~PiecePipeline();
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // Copies the piece into the ring, waiting while the ring is full. False
    // once the writer has refused a piece: the decode then stops as it does
    // when a write fails in front of it.
    bool deliver(const uint8_t* data, uint32_t length);
    // Waits until the writer and the digest have taken every piece delivered.
    // False when the writer refused one of them; every piece after a refused
    // one is dropped, as the one-thread decode never writes it. An exception
    // the writer threw is thrown on from here.
    bool settle();

private:
    enum Stage : uint32_t { kWriteStage = 0, kDigestStage = 1 };
    struct Slot {
        uint32_t length; // set before the slot is published
        uint8_t bytes[kSlotSize];
    };
    // Each counter on a cache line of its own: the decode thread writes the
    // head, each stage its tail, and none of them stalls the others' stores.
    struct alignas(64) Counter {
        std::atomic<uint64_t> value{0};
    };

    void deliverSlot(const uint8_t* data, uint32_t length);
    void append(const uint8_t* data, uint32_t length);
    void publishOpenSlot();
    void drain();
    uint64_t slowestTail() const;
    void waitForSpace(uint64_t head);
    void wakeStages(uint64_t head);
    void wakeProducer();
    bool waitForPieces(uint32_t index, uint64_t tail, uint64_t& head);
    void run(uint32_t index);
    void take(Stage stage, const Slot& slot);

    SVWriter& writer_;
    security::Digest* digest_;
    // Writes made by deliver() on the decode thread, not by a stage.
    const bool writesInline_;
    // The stages with a thread of their own, in the order of their threads;
    // every per-stage array below is indexed by that position.
    Stage stages_[2] = {};
    uint32_t stageCount_ = 0;
    std::unique_ptr<Slot[]> slots_;
    // Bytes already in the slot at the head that is not yet published
    // (joined pieces, inline writes only).
    uint32_t openLength_ = 0;

    // Pieces published by the decode thread, and taken by each stage.
    Counter head_;
    Counter tails_[2];
    // The decode thread's view of where the slowest stage stood, so that it
    // reads the stages' counters only once the ring looks full.
    uint64_t freeUntil_ = kSlotCount;

    // Waiting is a short spin, then naps under mutex_, looking again after
    // each. Only settling and stopping wake a side: the one that sleeps says
    // so in its flag first, and the other side, having published its
    // counter, wakes it only then (both in sequentially consistent order, so
    // one of the two always sees the other).
    std::mutex mutex_;
    std::condition_variable stageWake_;
    std::condition_variable producerWake_;
    std::atomic<bool> stageSleeping_[2] = {false, false};
    std::atomic<bool> producerSleeping_{false};
    std::atomic<bool> settling_{false};
    std::atomic<bool> stopping_{false};

    std::atomic<bool> writeFailed_{false};
    // Set by the writer stage, read by the decode thread after a drain.
    std::exception_ptr stageError_;
    std::thread threads_[2];
};

} // namespace codec
