#include "writer/deflate_workers.h"

#include <system_error>

namespace writer {

DeflateWorkers::DeflateWorkers(unsigned threads, int level) {
    try {
        threads_.reserve(threads);
        for (unsigned index = 0; index < threads; ++index) {
            try {
                threads_.emplace_back(&DeflateWorkers::work, this, level);
            } catch (const std::system_error&) {
                break; // no more threads to be had (a process or memory limit)
            }
        }
    } catch (...) {
        // The threads already started must be joined before the vector goes.
        stopAndJoin();
        throw;
    }
}

DeflateWorkers::~DeflateWorkers() {
    stopAndJoin();
}

void DeflateWorkers::stopAndJoin() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void DeflateWorkers::submit(DeflateBlock& block) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        block.done = false;
        queue_.push_back(&block);
    }
    queued_.notify_one();
}

void DeflateWorkers::waitFor(const DeflateBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    compressed_.wait(lock, [this, &block] { return block.done || failure_ != nullptr; });
    if (failure_ != nullptr) {
        std::rethrow_exception(failure_);
    }
}

void DeflateWorkers::work(int level) {
    try {
        serve(level);
    } catch (...) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failure_ == nullptr) {
            failure_ = std::current_exception();
        }
        compressed_.notify_all();
    }
}

void DeflateWorkers::serve(int level) {
    BlockCompressor compressor(level);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        DeflateBlock* block = queue_.front();
        queue_.pop_front();
        lock.unlock();
        compressor.compress(*block);
        lock.lock();
        block->done = true;
        compressed_.notify_all();
    }
}

} // namespace writer
