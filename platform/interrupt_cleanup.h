#pragma once
// Removal of temporary output files when the process is interrupted. The
// output layer (output_file.h) registers each temporary file while it exists;
// a program that wants interrupts to clean up installs the handlers once.
// The library itself installs nothing: signal dispositions belong to the
// program that hosts it.

namespace quenzil::platform {

// Installs handlers for SIGINT, SIGTERM and SIGHUP (console control events on
// Windows) that remove every registered temporary file and then end the
// process as the interrupt would have (on POSIX by raising the signal again
// with its default action, so the exit status is the conventional 128+signal).
// Interrupts the process ignored when it started stay ignored.
void InstallInterruptCleanup();

}  // namespace quenzil::platform
