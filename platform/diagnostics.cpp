#include "quenzil/platform/diagnostics.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#if defined(_WIN32)
#include "quenzil/platform/win32/default_sinks.h"
#endif

namespace quenzil::platform {
namespace {

// A sink may be replaced while another thread sends through it: the slot is
// guarded, and a sender calls its own reference to the sink outside the lock,
// so a sink that outlives its replacement finishes its call safely.
template <typename Sink>
class SinkSlot {
public:
    std::shared_ptr<const Sink> Get() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _sink;
    }
    Sink Exchange(Sink sink) {
        std::shared_ptr<const Sink> next;
        if (sink) next = std::make_shared<const Sink>(std::move(sink));
        std::lock_guard<std::mutex> lock(_mutex);
        std::shared_ptr<const Sink> previous = std::exchange(_sink, std::move(next));
        return previous ? *previous : Sink();
    }

private:
    std::mutex _mutex;
    std::shared_ptr<const Sink> _sink;
};

SinkSlot<DebugOutputSink>& DebugSink() {
    static SinkSlot<DebugOutputSink> slot;
    return slot;
}

SinkSlot<MessageBoxSink>& BoxSink() {
    static SinkSlot<MessageBoxSink> slot;
    return slot;
}

}  // namespace

void OutputDebugText(std::u16string_view text) {
    if (const std::shared_ptr<const DebugOutputSink> sink = DebugSink().Get()) {
        (*sink)(text);
        return;
    }
#if defined(_WIN32)
    // Windows has a real debugger channel; elsewhere the default is silence.
    win32::DefaultDebugOutput(text);
#endif
}

void ShowMessageBox(std::string_view caption, std::string_view text) {
    if (const std::shared_ptr<const MessageBoxSink> sink = BoxSink().Get()) {
        (*sink)(caption, text);
        return;
    }
#if defined(_WIN32)
    win32::DefaultMessageBox(caption, text);
#else
    std::fprintf(stderr, "%.*s: %.*s\n", int(caption.size()), caption.data(), int(text.size()), text.data());
#endif
}

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) { return DebugSink().Exchange(std::move(sink)); }

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) { return BoxSink().Exchange(std::move(sink)); }

}  // namespace quenzil::platform
