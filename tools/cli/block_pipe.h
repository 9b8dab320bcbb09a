#pragma once
// Blocks of bytes handed from one thread to another through a bounded queue:
// the producer waits while the queue is full, so what is in flight stays
// within a fixed number of blocks however long the stream is. Spent blocks
// come back for the producer to fill again, so a long stream allocates no
// more than the first few blocks.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quenzil::cli {

class BlockPipe {
public:
    // A pipe that holds at most maxBlocks blocks (at least one).
    explicit BlockPipe(std::size_t maxBlocks);
    BlockPipe(const BlockPipe&) = delete;
    BlockPipe& operator=(const BlockPipe&) = delete;

    // Producer: queues a copy of bytes, waiting while the pipe is full.
    // False, and nothing queued, once the consumer has given up.
    bool Push(std::string_view bytes);
    // Producer: no more blocks; complete tells the consumer whether the
    // stream ended (true) or was broken off (false).
    void Close(bool complete);

    // Consumer: the next block into block (its old buffer goes back to the
    // producer), waiting for one. False once the pipe is closed and drained,
    // or the consumer gave up.
    bool Pop(std::string& block);
    // Consumer: after Pop returned false, whether the producer ended the
    // stream (Close(true)) rather than broke it off.
    bool Complete() const;
    // Consumer: gives up; queued blocks are dropped and every later Push
    // returns false.
    void GiveUp();

private:
    const std::size_t _maxBlocks;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::string> _queue;
    std::vector<std::string> _spare;  // emptied buffers, for Push to reuse
    bool _closed = false;
    bool _complete = false;
    bool _givenUp = false;
};

}  // namespace quenzil::cli
