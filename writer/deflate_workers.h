// A fixed pool of threads that compress DeflateBlocks, each thread with its
// own BlockCompressor. Blocks are taken in the order submitted; the caller
// keeps them alive until waitFor has returned for each, or until the pool is
// destroyed. Where the system starts fewer threads than asked for, the pool
// runs on those it got. A worker that runs out of memory (its compressor's
// state, a block's output) hands its block back and stops, and the others go
// on; once none is left, waitFor gives each block back to the caller to
// compress on its own thread. A worker that has stopped is joined, its stack
// unmapped, when the caller asks for room (retireOne). Any other failure of
// a worker stops it, and every waitFor from then on rethrows that failure on
// the caller's thread.
#pragma once

#include "writer/deflate_block.h"
#include "writer/worker_thread.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace writer {

class DeflateWorkers {
public:
    DeflateWorkers(unsigned threads, int level);
    // Finishes the blocks already taken, drops the queued ones, joins.
    ~DeflateWorkers();
    DeflateWorkers(const DeflateWorkers&) = delete;
    DeflateWorkers& operator=(const DeflateWorkers&) = delete;

    // The threads started: 0 when none could be.
    size_t threads() const { return started_; }
    // The threads still taking blocks.
    size_t serving();

    void submit(DeflateBlock& block);
    // True once block has been compressed. False when no worker is left to
    // compress it: the block is no longer queued, and is the caller's to
    // compress. Rethrows a worker's failure other than running out of memory.
    bool waitFor(DeflateBlock& block);
    // Room for the caller: joins the workers that have stopped, so that their
    // memory and stacks are given back, or else stops one once it has
    // finished its block and joins it. False when none was left to give up.
    bool retireOne();

private:
    void work(size_t index);
    void serve(size_t index);
    void leave(size_t index); // mutex_ held; the worker's compressor already gone
    bool joinStopped();
    void stopAndJoin();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable compressed_;
    std::deque<DeflateBlock*> queue_;
    bool stopping_ = false;
    size_t serving_ = 0;
    size_t retiring_ = 0; // workers asked to stop by retireOne, not yet gone
    std::exception_ptr failure_;
    const int level_;
    std::unique_ptr<WorkerThread[]> threads_;
    std::unique_ptr<bool[]> stopped_; // by index: left serve, to be joined
    size_t started_ = 0;
};

} // namespace writer
