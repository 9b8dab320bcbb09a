#pragma once
// Test helpers: a scoped ANSI code page and a scoped capture of message boxes.

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"

#include <string>
#include <utility>
#include <vector>

namespace qtest {

class ScopedAnsiCodePage {
public:
    explicit ScopedAnsiCodePage(uint32_t codePage)
        : _previous(quenzil::platform::SetAnsiCodePage(codePage)) {}
    ~ScopedAnsiCodePage() { quenzil::platform::SetAnsiCodePage(_previous); }
    ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
    ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

private:
    uint32_t _previous;
};

// Records every message box as (caption, text) instead of showing it.
class MessageBoxCapture {
public:
    MessageBoxCapture() {
        _previous =
            quenzil::platform::SetMessageBoxSink([this](std::string_view caption, std::string_view text) {
                boxes.emplace_back(std::string(caption), std::string(text));
            });
    }
    ~MessageBoxCapture() { quenzil::platform::SetMessageBoxSink(std::move(_previous)); }
    MessageBoxCapture(const MessageBoxCapture&) = delete;
    MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

    std::vector<std::pair<std::string, std::string>> boxes;

private:
    quenzil::platform::MessageBoxSink _previous;
};

}  // namespace qtest
