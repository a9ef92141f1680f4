// A fixed pool of threads that compress DeflateBlocks, each thread with its
// own BlockCompressor. Blocks are taken in the order submitted; the caller
// keeps them alive until waitFor has returned for each. Where the system
// gives fewer threads than asked for, the pool runs on those it got.
#pragma once

#include "writer/deflate_block.h"

#include <condition_variable>
#include <deque>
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
    // Returns once block has been compressed; rethrows what compressing it threw.
    void waitFor(DeflateBlock& block);

private:
    void work(int level);

    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable compressed_;
    std::deque<DeflateBlock*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace writer
