#pragma once

// Writes a run's output blocks on a thread of its own, so that generating the
// next block overlaps writing the last one. A small ring of buffers goes
// round: the caller takes a free buffer with acquire(), fills it and hands it
// over with submit(); the writer thread writes the blocks in order and hands
// the buffers back. The buffers are TextBlocks, with the generator's room
// past their capacity. The generator waits only when every buffer is queued,
// that is when the disk is truly slower than the generator.
//
// Ownership: from construction until finish() the sink belongs to the writer
// thread alone; the caller reads its status only after finish(). Buffers
// belong to whoever holds them. The queue, the free list and the flags are
// guarded by one mutex.
//
// After a failed write the writer writes nothing more and acquire() returns
// nullptr. Once a stop is requested the writer drops every block it has not
// begun to write. Either way finish() returns the sink's status.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bred/text_block.h"
#include "io/byte_sink.h"
#include "io/status.h"
#include "io/stop_flag.h"

namespace morvane {

class BlockWriter {
  public:
    BlockWriter(ByteSink& sink, const StopFlag& stop, std::size_t capacity,
                std::size_t buffers = 3);
    ~BlockWriter();
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // A free, empty block of the given capacity, waiting for one if need be;
    // nullptr once a write has failed.
    TextBlock* acquire();
    // Queues a block that acquire() gave, to be written as it stands.
    void submit(TextBlock* block);
    // Waits until every queued block is written (or dropped), ends the
    // thread and returns the sink's status.
    Status finish();

  private:
    void write_queued();

    ByteSink& sink_;
    const StopFlag& stop_;
    std::vector<std::unique_ptr<TextBlock>> storage_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<TextBlock*> free_;   // guarded by mutex_
    std::deque<TextBlock*> queued_;  // guarded by mutex_
    bool failed_ = false;            // guarded by mutex_
    bool closing_ = false;           // guarded by mutex_
    std::thread thread_;             // last: it starts once the rest is ready
};

}  // namespace morvane
