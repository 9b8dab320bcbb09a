/*
 * Draws one progress line that is overwritten in place with carriage returns. Update builds "label
 * step: N% of SIZE", or the byte count alone when the total is unknown. It stays silent before the
 * start delay and redraws nothing when the text is unchanged. Clear blanks the line, and the
 * destructor calls Clear.
 */
#include "tools/cli/progress.h"

#include "tools/cli/terminal.h"

#include <utility>

namespace quenzil::cli {
namespace {

std::string Amount(uint64_t bytes) {
    char text[32];
    // Below 1 MiB the size is shown in KiB, so 1536 bytes gives "1.5 KiB"; from 1 MiB up it is
    // shown in MiB, with one decimal either way.
    if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024.0 * 1024.0));
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::string label)
    : ProgressLine(std::move(label), stderr, IsTerminal(StandardStream::kError),
                   std::chrono::milliseconds(250)) {}

ProgressLine::ProgressLine(std::string label, std::FILE* stream, bool enabled,
                           std::chrono::milliseconds delay)
    : _label(std::move(label)),
      _stream(stream),
      _enabled(enabled),
      _showFrom(std::chrono::steady_clock::now() + delay) {}

ProgressLine::~ProgressLine() { Clear(); }

void ProgressLine::Update(uint64_t done, uint64_t total, const std::string& step) {
    if (!_enabled) return;
    // The delay only holds back the first drawing; once a line is on screen, later updates redraw
    // at once.
    if (_drawnWidth == 0 && std::chrono::steady_clock::now() < _showFrom) return;
    std::string text = _label;
    if (!step.empty()) text += " " + step;
    if (total > 0) {
        // done is capped at total so the percentage never passes 100; for example, 3 of 4 bytes
        // gives 75%.
        const uint64_t shown = done > total ? total : done;
        text += ": " + std::to_string(shown * 100 / total) + "% of " + Amount(total);
    } else {
        text += ": " + Amount(done);
    }
    if (text == _lastText) return;
    _lastText = text;
    // Carriage return and blanks instead of terminal escapes, so any console
    // shows it.
    std::string line = "\r" + text;
    // Blanks cover the tail of a longer previous line, which would otherwise stay visible after
    // the carriage return.
    if (text.size() < _drawnWidth) line += std::string(_drawnWidth - text.size(), ' ');
    std::fputs(line.c_str(), _stream);
    std::fflush(_stream);
    _drawnWidth = text.size();
}

void ProgressLine::Clear() {
    if (!_enabled || _drawnWidth == 0) return;
    std::fprintf(_stream, "\r%s\r", std::string(_drawnWidth, ' ').c_str());
    std::fflush(_stream);
    _drawnWidth = 0;
    _lastText.clear();
}

}  // namespace quenzil::cli
