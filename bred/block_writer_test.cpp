#include "bred/block_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>

namespace morvane {

namespace {

// Keeps what it is given; refuses the write numbered `fail_at` (from 1) and
// every one after it; after close_gate(), the first write waits until
// `opener` is set.
class ScriptedSink : public ByteSink {
  public:
    explicit ScriptedSink(int fail_at = 0) : fail_at_(fail_at) {}
    bool write(const char* data, std::size_t size) override {
        if (gated_ && writes_ == 0) {
            entered.set_value();
            gate.wait();
        }
        ++writes_;
        if (fail_at_ != 0 && writes_ >= fail_at_) return false;
        bytes.append(data, size);
        return true;
    }
    Status status() const override {
        return fail_at_ != 0 && writes_ >= fail_at_ ? Status::error("sink: cannot write: full")
                                                    : Status();
    }
    void close_gate() {
        gated_ = true;
        gate = opener.get_future().share();
    }

    std::string bytes;
    std::promise<void> opener;
    std::promise<void> entered;  // set when the gated write has begun

  private:
    int fail_at_;
    int writes_ = 0;
    bool gated_ = false;
    std::shared_future<void> gate;
};

// Hands over `count` blocks "0", "11", "222", ...; false when acquire() said no.
bool hand_over(BlockWriter& writer, int count) {
    for (int k = 0; k < count; ++k) {
        TextBlock* block = writer.acquire();
        if (block == nullptr) return false;
        EXPECT_EQ(block->size(), 0u) << "a block comes back empty";
        block->append(
            std::string(static_cast<std::size_t>(k % 7 + 1), static_cast<char>('0' + k % 10)));
        writer.submit(block);
    }
    return true;
}

std::string blocks(int count) {
    std::string out;
    for (int k = 0; k < count; ++k)
        out += std::string(static_cast<std::size_t>(k % 7 + 1), static_cast<char>('0' + k % 10));
    return out;
}

TEST(BlockWriter, WritesEveryBlockInOrder) {
    for (const std::size_t buffers : {1u, 2u, 3u}) {
        SCOPED_TRACE(buffers);
        ScriptedSink sink;
        const StopFlag stop;
        BlockWriter writer(sink, stop, 16, buffers);
        ASSERT_TRUE(hand_over(writer, 500));
        ASSERT_TRUE(writer.finish().ok());
        EXPECT_EQ(sink.bytes, blocks(500));
    }
}

// A refused write ends the writing: nothing after it is written, the caller
// learns it at its next acquire(), and finish() gives the sink's reason.
TEST(BlockWriter, FailedWriteEndsTheWriting) {
    ScriptedSink sink(3);
    const StopFlag stop;
    BlockWriter writer(sink, stop, 16, 2);
    EXPECT_FALSE(hand_over(writer, 10'000));
    const Status status = writer.finish();
    EXPECT_EQ(status.message(), "sink: cannot write: full");
    EXPECT_EQ(sink.bytes, blocks(2));
}

// A stop drops the blocks still queued: only the write in progress ends.
TEST(BlockWriter, StopDropsQueuedBlocks) {
    ScriptedSink sink;
    sink.close_gate();
    StopFlag stop;
    BlockWriter writer(sink, stop, 16, 3);
    ASSERT_TRUE(hand_over(writer, 3));
    sink.entered.get_future().wait();  // the first is being written, two wait
    stop.request();
    sink.opener.set_value();
    EXPECT_TRUE(writer.finish().ok());
    EXPECT_EQ(sink.bytes, blocks(1));
}

}  // namespace

}  // namespace morvane
