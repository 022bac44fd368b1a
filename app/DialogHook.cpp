/*
 * Holds three replaceable hooks, for dialogs, wall-clock time and monotonic time, each in a
 * function-local static made on first use. Each entry point calls its hook when one is set, and
 * otherwise uses its built-in fallback.
 */
#include "DialogHook.h"
#include <cstdio>
#include <ctime>

static DialogHook& Hook() {
    static DialogHook hook;
    return hook;
}

static ClockHook& Clock() {
    static ClockHook clock;
    return clock;
}

void SetDialogHook(DialogHook hook) {
    Hook() = std::move(hook);
}

DialogAnswer RunDialog(const DialogRequest& request) {
    if (Hook()) return Hook()(request);
    // Without windows (command-line tools) messages go to standard error and questions get No.
    if (!request.text.isEmpty())
        std::fprintf(stderr, "%s\n", request.text.toLocal8Bit().constData());
    // The default answer has accepted false and empty text.
    return {};
}

void SetClockHook(ClockHook hook) {
    Clock() = std::move(hook);
}

QDateTime Now() {
    return Clock() ? Clock()() : QDateTime::currentDateTime();
}

static MonotonicHook& Monotonic() {
    static MonotonicHook clock;
    return clock;
}

void SetMonotonicHook(MonotonicHook hook) {
    Monotonic() = std::move(hook);
}

qint64 MonotonicMsecs() {
    if (Monotonic()) return Monotonic()();
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    // Seconds and nanoseconds are combined into whole milliseconds; the sub-millisecond rest is
    // dropped.
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}
