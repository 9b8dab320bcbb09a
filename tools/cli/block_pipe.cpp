/*
 * Implements BlockPipe with one mutex and one condition variable that both sides share: every
 * change of state notifies all waiters, so a full Push, an empty Pop and a Close or GiveUp all
 * wake on the same signal. Buffers circulate: Pop sends the caller's old string to _spare, and
 * Push refills a spare one, keeping its capacity.
 */
#include "tools/cli/block_pipe.h"

#include <algorithm>

namespace quenzil::cli {

// Zero is raised to one, since with zero blocks Push's wait for room could never succeed.
BlockPipe::BlockPipe(std::size_t maxBlocks) : _maxBlocks(std::max<std::size_t>(maxBlocks, 1)) {}

bool BlockPipe::Push(std::string_view bytes) {
    std::unique_lock<std::mutex> lock(_mutex);
    // Wakes when a Pop frees room or the consumer gives up.
    _changed.wait(lock, [&] { return _givenUp || _queue.size() < _maxBlocks; });
    if (_givenUp) return false;
    std::string block;
    if (!_spare.empty()) {
        block.swap(_spare.back());
        _spare.pop_back();
    }
    block.assign(bytes.data(), bytes.size());
    _queue.push_back(std::move(block));
    // Unlocking first spares the woken thread an immediate wait on the mutex.
    lock.unlock();
    _changed.notify_all();
    return true;
}

void BlockPipe::Close(bool complete) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _closed = true;
        _complete = complete;
    }
    _changed.notify_all();
}

bool BlockPipe::Pop(std::string& block) {
    std::unique_lock<std::mutex> lock(_mutex);
    _changed.wait(lock, [&] { return _givenUp || _closed || !_queue.empty(); });
    // A closed pipe still hands out its queued blocks; false comes only once the queue is empty.
    if (_givenUp || _queue.empty()) return false;
    std::string spent;
    spent.swap(block);
    block.swap(_queue.front());
    _queue.pop_front();
    // An empty, never-allocated string, as on a first Pop, is not worth keeping.
    if (spent.capacity() > 0) _spare.push_back(std::move(spent));
    lock.unlock();
    _changed.notify_all();
    return true;
}

bool BlockPipe::Complete() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _complete;
}

void BlockPipe::GiveUp() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _givenUp = true;
        _queue.clear();
    }
    _changed.notify_all();
}

}  // namespace quenzil::cli
