/*
 * Compresses deflate blocks on a pool of threads that share one queue. submit() queues a pointer
 * to the caller's block, a worker takes it and compresses it outside the lock, and waitFor()
 * returns once it is done. The queue, the counters and each block's done flag are guarded by
 * mutex_; queued_ wakes workers, compressed_ wakes callers. Workers that run out of memory leave
 * the pool, and when none serves, waitFor() returns false with the block not compressed.
 */
#include "writer/deflate_workers.h"

#include <algorithm>
#include <new>

namespace writer {

DeflateWorkers::DeflateWorkers(unsigned threads, int level)
    : level_(level), threads_(new WorkerThread[threads]), stopped_(new bool[threads]()) {
    for (unsigned index = 0; index < threads; ++index) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            // Counted before the start, because a worker without memory calls leave() at once and
            // would otherwise subtract itself before it was added.
            ++serving_;
        }
        if (!threads_[index].start([this, index] { work(index); })) {
            const std::lock_guard<std::mutex> lock(mutex_);
            --serving_;
            break; // no more threads to be had (a process or memory limit)
        }
        started_ = index + 1;
    }
}

DeflateWorkers::~DeflateWorkers() {
    stopAndJoin();
}

void DeflateWorkers::stopAndJoin() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Blocks still queued are dropped; a worker busy with one finishes it and then sees
        // stopping_.
        queue_.clear();
    }
    queued_.notify_all();
    for (size_t index = 0; index < started_; ++index) {
        threads_[index].join();
    }
}

size_t DeflateWorkers::serving() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return serving_;
}

void DeflateWorkers::submit(DeflateBlock& block) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        block.done = false;
        queue_.push_back(&block);
    }
    queued_.notify_one();
}

bool DeflateWorkers::waitFor(DeflateBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    compressed_.wait(lock,
                     [this, &block] { return block.done || failure_ != nullptr || serving_ == 0; });
    if (failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
    if (block.done) {
        return true;
    }
    // A worker that gave up holds no block: each hands its own back first.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), &block), queue_.end());
    return false;
}

// Joins, outside the lock, the workers that have left serve.
bool DeflateWorkers::joinStopped() {
    bool joined = false;
    for (size_t index = 0; index < started_; ++index) {
        bool stopped = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopped = stopped_[index];
        }
        if (stopped && threads_[index].running()) {
            threads_[index].join();
            joined = true;
        }
    }
    return joined;
}

bool DeflateWorkers::retireOne() {
    if (joinStopped()) {
        return true;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Each serving worker has already been asked to go. With three serving and none retiring,
        // remaining is 2 and the wait below ends when one has left.
        if (serving_ <= retiring_) {
            return false;
        }
        const size_t remaining = serving_ - 1;
        ++retiring_;
        queued_.notify_all();
        compressed_.wait(lock, [this, remaining] { return serving_ <= remaining; });
    }
    joinStopped();
    return true;
}

// Call with mutex_ held. The wake-up reaches both waitFor(), which watches for no worker serving,
// and retireOne().
void DeflateWorkers::leave(size_t index) {
    --serving_;
    stopped_[index] = true;
    compressed_.notify_all();
}

void DeflateWorkers::work(size_t index) {
    try {
        serve(index);
    } catch (...) {
        // The first exception is kept, and waitFor() rethrows it in the caller's thread.
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ == nullptr) {
            failure_ = std::current_exception();
        }
        compressed_.notify_all();
    }
}

void DeflateWorkers::serve(size_t index) {
    std::unique_ptr<BlockCompressor> compressor;
    try {
        compressor = std::make_unique<BlockCompressor>(level_);
    } catch (const std::bad_alloc&) {
        const std::lock_guard<std::mutex> lock(mutex_);
        leave(index);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || retiring_ > 0 || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        if (retiring_ > 0) {
            --retiring_;
            lock.unlock();
            // Freed before leave(), so the compressor's memory is already given back when
            // retireOne() stops waiting.
            compressor.reset();
            lock.lock();
            leave(index);
            return;
        }
        DeflateBlock* block = queue_.front();
        queue_.pop_front();
        lock.unlock();
        bool compressed = true;
        try {
            compressor->compress(*block);
        } catch (const std::bad_alloc&) {
            compressed = false;
        }
        if (!compressed) {
            // Out of memory: the block goes back for another worker, or the
            // caller, to compress from its input again.
            compressor.reset();
            lock.lock();
            // The block is back in the queue before leave() lowers serving_, under one hold of the
            // lock, so a caller that sees no worker serving can take it over.
            queue_.push_front(block);
            leave(index);
            queued_.notify_one();
            return;
        }
        lock.lock();
        block->done = true;
        compressed_.notify_all();
    }
}

} // namespace writer
