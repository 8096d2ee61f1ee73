#include "app/qt/EventLoopWaits.h"

#include <glib.h>

#include <utility>

namespace sectavel::qt {

namespace {

std::function<void(bool)>* reportTo = nullptr;
GPollFunc glibPoll = nullptr;

gint pollTellingWaits(GPollFD* fds, guint count, gint timeout) {
    const bool mayWait = timeout != 0 && reportTo != nullptr;
    if (mayWait) (*reportTo)(true);
    const gint ready = glibPoll(fds, count, timeout);
    if (mayWait) (*reportTo)(false);
    return ready;
}

}  // namespace

EventLoopWaits::EventLoopWaits(std::function<void(bool)> waits) {
    reportTo = new std::function<void(bool)>(std::move(waits));
    GMainContext* context = g_main_context_default();
    glibPoll = g_main_context_get_poll_func(context);
    g_main_context_set_poll_func(context, pollTellingWaits);
}

EventLoopWaits::~EventLoopWaits() {
    g_main_context_set_poll_func(g_main_context_default(), glibPoll);
    delete std::exchange(reportTo, nullptr);
}

}  // namespace sectavel::qt
