#include "quenzil/exports/diagnostic_hooks.h"

#include "quenzil/platform/code_page.h"
#include "quenzil/platform/diagnostics.h"

namespace quenzil {

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) { return platform::SetDebugOutputSink(std::move(sink)); }

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) { return platform::SetMessageBoxSink(std::move(sink)); }

uint32_t SetAnsiCodePage(uint32_t codePage) { return platform::SetAnsiCodePage(codePage); }

uint32_t GetAnsiCodePage() { return platform::GetAnsiCodePage(); }

}  // namespace quenzil
