#include "program/WritingProcess.h"

#include <signal.h>

namespace sectavel {

void ignoreFileSizeSignal() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace sectavel
