#include "quenzil/platform/interrupt_cleanup.h"

#include "quenzil/platform/temp_registry.h"

#include <signal.h>

namespace quenzil::platform {
namespace {

extern "C" void OnInterrupt(int signalNumber) {
    RemoveRegisteredTempFiles();
    // The handler was installed to reset itself: the signal raised again is
    // delivered with its default action once this handler returns.
    raise(signalNumber);
}

}  // namespace

void InstallInterruptCleanup() {
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous;
        if (sigaction(signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace quenzil::platform
