#pragma once
// What the live commands (monitor, record) share: the analyser's link opened from their --port,
// --type and --baud options as the acquisition window opens it, and the event loop that runs
// until Ctrl-C, SIGTERM, a stop the command asks for, or a link that is closed for good.
#include "acquisition/Polling.h"
#include <QByteArrayView>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct LiveLinkOptions {
    QString port; // --port: COMn or a device path
    int type = -1;
    int baud = 0;                                    // 0: the analyser's own rate
    std::function<void(QByteArrayView line)> onLine; // each received line, when it is shown
};

// False with the reason when --port or --type is missing or --type names no analyser.
bool LiveLinkOptionsComplete(const LiveLinkOptions& options, QString& error);

struct LiveLink {
    // A device path runs in a private copy of the program folder (see PortOption.h), which
    // outlives the polling loop.
    std::unique_ptr<QTemporaryDir> home;
    int port = 0;
    std::unique_ptr<TPolling> polling;

    void Close(); // stops the loop's timer and closes the link
};

// Sets the analyser type and clears the current values, opens the link and returns 0 (from then
// on Ctrl-C and SIGTERM end RunLiveLoop instead of the program); or prints why it cannot
// ("kurim-cli VERB: ...") and returns the exit code (2 for a malformed --port).
int OpenLiveLink(const char* verb, const LiveLinkOptions& options, LiveLink& link);

// Ends RunLiveLoop at its next look (from the event loop; signals set the same flag).
void RequestLiveStop();

// Runs the event loop until a stop is asked for or the link is closed for good (reported, and
// then true is returned). An unplugged analyser is looked for again meanwhile. `stopTimers`
// stops the command's own timers before the loop ends.
bool RunLiveLoop(const char* verb, const TPolling& polling,
                 const std::function<void()>& stopTimers);
