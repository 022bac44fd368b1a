/*
 * Opens the analyser's serial link for the live commands and runs their event loop. OpenLiveLink
 * resolves --port, sets the global DeviceType, builds the TPolling with its baud rate and note and
 * line callbacks, clears the current values and opens the port. Only after a successful open does
 * it make SIGINT and SIGTERM set a shared atomic flag. RunLiveLoop then runs the Qt event loop and
 * checks that flag and the link's state every 50 ms; RequestLiveStop sets the same flag from the
 * program.
 */
#include "LiveLink.h"
#include "PortOption.h"
#include "acquisition/Decoders.h"
#include "app/Global.h"
#include "app/Values.h"
#include "link/PortMap.h"
#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

// Atomic because the signal handler writes it while the event loop's timer reads it.
std::atomic<bool> stopRequested{false};
void OnStopSignal(int) {
    stopRequested = true;
}

// From the opened link on, Ctrl-C and SIGTERM end the live loop instead of the program.
void CatchStopSignals() {
    // Zero-initialised, so no flags and an empty signal mask; the handler only stores the flag.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

void PrintOpenFailure(const char* verb, TPolling::OpenResult result, const LiveLink& link) {
    // A permission failure is explained for the path that failed; other failures name the COM
    // number, the path it maps to, and whether opening or configuring failed.
    if (result == TPolling::OpenResult::NoPermission) {
        std::fprintf(stderr, "kurim-cli %s: %s\n", verb,
                     qPrintable(NoPermissionText(link.polling->Link.FailedPath)));
        return;
    }
    std::fprintf(stderr, "kurim-cli %s: cannot %s COM%d (%s)\n", verb,
                 result == TPolling::OpenResult::ConfigureFailed ? "configure" : "open", link.port,
                 qPrintable(ComPortPath(link.port)));
}

} // namespace

bool LiveLinkOptionsComplete(const LiveLinkOptions& options, QString& error) {
    if (options.port.isEmpty()) return error = "--port COMn or a device path is required", false;
    // DeviceDescriptionOf yields null for a number without an analyser, which also rejects the
    // default type -1.
    if (!DeviceDescriptionOf(options.type))
        return error = QString("--type needs an analyser type from 1 to %1").arg(DeviceTypeCount),
               false;
    return true;
}

void LiveLink::Close() {
    // Stops the 100-ms polling timer first, then closes the link.
    polling->Timer1->stop();
    polling->CloseLink();
}

int OpenLiveLink(const char* verb, const LiveLinkOptions& options, LiveLink& link) {
    QString error;
    bool usage = false;
    link.port = ResolvePortOption(options.port, link.home, error, usage);
    // Port 0 means the option could not be resolved. `usage` separates a malformed COM option
    // (exit code 2) from a path that cannot be used (exit code 1).
    if (link.port == 0) {
        std::fprintf(stderr, "kurim-cli %s: %s\n", verb, qPrintable(error));
        return usage ? 2 : 1;
    }
    DeviceType = options.type;
    link.polling = std::make_unique<TPolling>(nullptr, nullptr);
    TPolling& polling = *link.polling;
    // A baud rate of 0 falls back to the analyser's own rate. This assumes options.type names an
    // analyser, as LiveLinkOptionsComplete checks.
    polling.LineBaud =
        options.baud > 0 ? options.baud : DeviceDescriptionOf(options.type)->defaultBaud;
    polling.OnNote = [verb](const QString& note) {
        std::fprintf(stderr, "kurim-cli %s: %s\n", verb, qPrintable(note));
    };
    // TPolling's own line handler stays in place unless the command asked to see the lines.
    if (options.onLine) polling.OnLine = options.onLine;
    ClearValues();
    const auto result = polling.OpenSerial(link.port);
    if (result == TPolling::OpenResult::Opened) {
        // The handlers are installed only after a successful open, so Ctrl-C during a failed open
        // still ends the program as usual.
        CatchStopSignals();
        return 0;
    }
    PrintOpenFailure(verb, result, link);
    return 1;
}

void RequestLiveStop() {
    stopRequested = true;
}

bool RunLiveLoop(const char* verb, const TPolling& polling,
                 const std::function<void()>& stopTimers) {
    bool linkClosed = false;
    QTimer watch; // signals cannot run Qt code: the flag is looked at from the event loop
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A link that is neither open nor being reconnected has closed for good. This is reported
        // only when no stop was asked for, so a requested stop does not count as a closed link.
        if (!stopRequested && !polling.Link.IsOpen && !polling.Reconnecting()) {
            std::fprintf(stderr, "kurim-cli %s: the link was closed (device gone)\n", verb);
            linkClosed = true;
            stopRequested = true;
        }
        if (stopRequested) {
            // The timer stops before the command's own timers and before the loop quits, so this
            // lambda does not run again.
            watch.stop();
            stopTimers();
            QCoreApplication::quit();
        }
    });
    watch.start();
    QCoreApplication::exec();
    return linkClosed;
}
