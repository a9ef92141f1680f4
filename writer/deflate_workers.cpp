#include "writer/deflate_workers.h"

#include <memory>
#include <system_error>

namespace writer {

DeflateWorkers::DeflateWorkers(unsigned threads, int level) {
    threads_.reserve(threads);
    for (unsigned index = 0; index < threads; ++index) {
        try {
            threads_.emplace_back(&DeflateWorkers::work, this, level);
        } catch (const std::system_error&) {
            break; // no more threads to be had (a process or memory limit)
        }
    }
}

DeflateWorkers::~DeflateWorkers() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    queued_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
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

void DeflateWorkers::waitFor(DeflateBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    compressed_.wait(lock, [&block] { return block.done; });
    if (block.error != nullptr) {
        std::exception_ptr error = block.error;
        block.error = nullptr;
        std::rethrow_exception(error);
    }
}

// Running out of memory on a worker reaches the thread that waits for the block.
void DeflateWorkers::work(int level) {
    std::unique_ptr<BlockCompressor> compressor;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        DeflateBlock* block = queue_.front();
        queue_.pop_front();
        lock.unlock();
        std::exception_ptr error;
        try {
            if (compressor == nullptr) {
                compressor = std::make_unique<BlockCompressor>(level);
            }
            compressor->compress(*block);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        block->error = error;
        block->done = true;
        compressed_.notify_all();
    }
}

} // namespace writer
