#pragma once
// Hooks a program sets to receive the library's diagnostics and to choose the
// code page narrow paths and texts are read in. Each may be set at any time,
// also while other threads parse or convert; a call already under way
// finishes with the hook it started with.

#include "quenzil/platform/api.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quenzil {

// Receives the debugger output: the reader's timing report after each parse
// ("Decompressing:..", "Decrypting:..", "Parsing:.." lines). Called on the
// parsing thread. Default: silent (on Windows, the system's debugger channel).
using DebugOutputSink = std::function<void(std::u16string_view text)>;

// Receives what the library would show in a message box (ConvertToUnicode's
// failures), caption and text in the ANSI code page. Called on the converting
// thread. Default: "caption: text" on stderr (on Windows, a real box).
using MessageBoxSink = std::function<void(std::string_view caption, std::string_view text)>;

// Install a sink and return the previous one; an empty function restores the
// default.
QZ_API DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);
QZ_API MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// The process-wide ANSI code page narrow paths and ANSI files are read in
// (65001 UTF-8 by default on Linux; the system's on Windows, where 0 returns
// to it). Returns the previous value.
QZ_API uint32_t SetAnsiCodePage(uint32_t codePage);
QZ_API uint32_t GetAnsiCodePage();

}  // namespace quenzil
