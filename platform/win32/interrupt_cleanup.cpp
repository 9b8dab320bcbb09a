#include "quenzil/platform/interrupt_cleanup.h"

#include "quenzil/platform/temp_registry.h"

#include <windows.h>

namespace quenzil::platform {
namespace {

// Runs on a thread of its own while the main thread may still be writing:
// the temporary files were opened with delete sharing, so they are marked for
// deletion now and vanish when the process ends. Returning FALSE lets the
// default handler end the process as the interrupt would have.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            RemoveRegisteredTempFiles();
            return FALSE;
        default:
            return FALSE;
    }
}

}  // namespace

void InstallInterruptCleanup() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace quenzil::platform
