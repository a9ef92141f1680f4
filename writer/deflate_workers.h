// A fixed pool of threads that compress DeflateBlocks, each thread with its
// own BlockCompressor. Blocks are taken in the order submitted; the caller
// keeps them alive until waitFor has returned for each, or until the pool is
// destroyed. Where the system starts fewer threads than asked for, the pool
// runs on those it got. A worker that runs out of memory (its compressor's
// state, a block's output) stops, and every waitFor from then on rethrows
// that failure on the caller's thread.
#pragma once

#include "writer/deflate_block.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace writer {

class DeflateWorkers {
public:
    DeflateWorkers(unsigned threads, int level);
    // Finishes the blocks already taken, drops the queued ones, joins.
    ~DeflateWorkers();
    DeflateWorkers(const DeflateWorkers&) = delete;
    DeflateWorkers& operator=(const DeflateWorkers&) = delete;

    // The threads running: 0 when none could be started.
    size_t threads() const { return threads_.size(); }

    void submit(DeflateBlock& block);
    // Returns once block has been compressed; rethrows a worker's failure.
    void waitFor(const DeflateBlock& block);

private:
    void work(int level);
    void serve(int level);
    void stopAndJoin();

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable compressed_;
    std::deque<DeflateBlock*> queue_;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

} // namespace writer
