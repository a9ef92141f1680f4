#include "writer/deflate_workers.h"

namespace writer {

DeflateWorkers::DeflateWorkers(unsigned threads, int level) {
    threads_.reserve(threads);
    for (unsigned index = 0; index < threads; ++index) {
        threads_.emplace_back(&DeflateWorkers::work, this, level);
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

void DeflateWorkers::waitFor(const DeflateBlock& block) {
    std::unique_lock<std::mutex> lock(mutex_);
    compressed_.wait(lock, [&block] { return block.done; });
}

void DeflateWorkers::work(int level) {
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
