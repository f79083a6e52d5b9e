#include "bred/block_writer.h"

#include <cassert>
#include <system_error>

namespace morvane {

BlockWriter::BlockWriter(ByteSink& sink, const StopFlag& stop, std::size_t buffer_size,
                         std::size_t buffers)
    : sink_(sink), stop_(stop) {
    assert(buffers >= 1);
    for (std::size_t i = 0; i < buffers; ++i) {
        // Not value-initialised: the generator writes every byte it hands over.
        storage_.emplace_back(new char[buffer_size]);
        free_.push_back(storage_.back().get());
    }
    try {
        thread_ = std::thread([this] { write_queued(); });
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), "cannot start the writer thread");
    }
}

BlockWriter::~BlockWriter() {
    if (thread_.joinable()) (void)finish();
}

char* BlockWriter::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
    if (failed_) return nullptr;
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void BlockWriter::submit(char* buffer, std::size_t size) {
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back({buffer, size});
    }
    changed_.notify_all();
}

Status BlockWriter::finish() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return sink_.status();
}

void BlockWriter::write_queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        if (queued_.empty()) return;  // closing, and all written
        const Block block = queued_.front();
        queued_.pop_front();
        // The write runs unlocked, so the generator can take and hand over
        // other buffers meanwhile.
        bool written = true;
        if (!failed_ && !stop_.requested()) {
            lock.unlock();
            written = sink_.write(block.data, block.size);
            lock.lock();
        }
        if (!written) failed_ = true;
        free_.push_back(block.data);
        changed_.notify_all();
    }
}

}  // namespace morvane
