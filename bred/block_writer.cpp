/*
 * Passes a fixed pool of buffers between a caller and one writer thread: pointers move from free_
 * to the caller, on to queued_, and back to free_. Both sides wait on the same condition variable,
 * each for its own condition. The caller repeats acquire() and submit(), then calls finish() once.
 */
#include "bred/block_writer.h"

#include <cassert>
#include <system_error>

namespace morvane {

BlockWriter::BlockWriter(ByteSink& sink, const StopFlag& stop, std::size_t capacity,
                         std::size_t buffers)
    : sink_(sink), stop_(stop) {
    assert(buffers >= 1);
    for (std::size_t i = 0; i < buffers; ++i) {
        storage_.push_back(std::make_unique<TextBlock>(capacity));
        free_.push_back(storage_.back().get());
    }
    try {
        // Starts only after free_ is filled, since the loop above fills it without the lock.
        thread_ = std::thread([this] { write_queued(); });
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), "cannot start the writer thread");
    }
}

BlockWriter::~BlockWriter() {
    // After finish() the thread is no longer joinable, so it is not joined twice.
    if (thread_.joinable()) (void)finish();
}

TextBlock* BlockWriter::acquire() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failed_ || !free_.empty(); });
    if (failed_) return nullptr;
    TextBlock* block = free_.back();
    free_.pop_back();
    block->clear();
    return block;
}

void BlockWriter::submit(TextBlock* block) {
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(block);
    }
    changed_.notify_all();
}

Status BlockWriter::finish() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // The join puts every sink write before the status read, which needs no lock.
    thread_.join();
    return sink_.status();
}

void BlockWriter::write_queued() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return closing_ || !queued_.empty(); });
        if (queued_.empty()) return;  // closing, and all written
        TextBlock* const block = queued_.front();
        queued_.pop_front();
        // The write runs unlocked, so the generator can take and hand over
        // other buffers meanwhile.
        bool written = true;
        // A skipped block leaves written true, so a stop is not recorded as a failure.
        if (!failed_ && !stop_.requested()) {
            lock.unlock();
            written = sink_.write(block->data(), block->size());
            lock.lock();
        }
        if (!written) failed_ = true;
        free_.push_back(block);
        changed_.notify_all();
    }
}

}  // namespace morvane
