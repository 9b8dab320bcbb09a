#pragma once
// The standard streams as the tool needs them: whether
// one is an interactive terminal, and raw byte output.

namespace quenzil::cli {

enum class StandardStream { kOutput, kError };

// True when the stream is attached to an interactive terminal (a console on
// Windows); false for files, pipes and closed streams.
bool IsTerminal(StandardStream stream);

// Makes the stream pass bytes through untranslated (no line-end conversion),
// for binary data written to standard output. False when it cannot be set;
// a no-op that succeeds where streams never translate.
bool SetBinaryMode(StandardStream stream);

// Keeps the slots of closed standard streams taken by a stand-in that fails
// every read and write, so that no file the tool opens takes a standard
// stream's place (and gets written as output), while writing to a closed
// stream still fails with the system's reason. Call first thing.
void HoldClosedStandardStreams();

}  // namespace quenzil::cli
