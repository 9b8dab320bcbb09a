/*
 * Forwards each exported hook setter and getter straight to the platform layer, which holds the
 * sinks and the code page; each returns exactly what the platform call returns.
 */
#include "quenzil/exports/diagnostic_hooks.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"

namespace quenzil {

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
    return quenzil::platform::SetDebugOutputSink(std::move(sink));
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
    return quenzil::platform::SetMessageBoxSink(std::move(sink));
}

uint32_t SetAnsiCodePage(uint32_t codePage) { return quenzil::platform::SetAnsiCodePage(codePage); }

uint32_t GetAnsiCodePage() { return quenzil::platform::GetAnsiCodePage(); }

}  // namespace quenzil
