// kurim-cli monitor: the acquisition window's polling loop without windows. Opens the analyser's
// serial link, runs the 100-ms loop and prints the present values once a second until Ctrl-C.
// With --save-history the second's samples go into a history as in the program, which is saved
// as a new measurement table when the run ends (after --seconds, on Ctrl-C or SIGTERM, or because
// the link closed), averaged as `record` would have averaged the same seconds.
#include "Cli.h"
#include "LiveValues.h"
#include "PortOption.h"
#include "acquisition/Decoders.h"
#include "acquisition/Polling.h"
#include "app/Ansi.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Sampler.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "diagrams/History.h"
#include "link/PortMap.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

std::atomic<bool> stopRequested{false};
void OnStopSignal(int) {
    stopRequested = true;
}

// Decimals of each value, as the current-values window shows them.

struct MonitorOptions {
    QString port;
    int type = -1;
    int baud = 0;    // 0: the analyser's own rate
    int seconds = 0; // 0: until Ctrl-C
    bool lines = false;
    QString historyTable; // --save-history
    int interval = 1;
    bool onlyFiring = false;
    bool mg = false, bezug = false;
    std::optional<double> bezugo2, aktivo2;
};

bool ParseMonitorOptions(const QStringList& args, MonitorOptions& o, QString& error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--lines" || a == "--only-firing" || a == "--mg" || a == "--bezug") {
            (a == "--lines"         ? o.lines
             : a == "--only-firing" ? o.onlyFiring
             : a == "--mg"          ? o.mg
                                    : o.bezug) = true;
            continue;
        }
        static const QStringList valued = {"--port",    "--type",         "--baud",
                                           "--seconds", "--save-history", "--interval",
                                           "--bezugo2", "--aktivo2"};
        if (!valued.contains(a)) return error = "unknown option " + a, false;
        if (i + 1 >= args.size()) return error = a + " needs a value", false;
        const QString v = args[++i];
        bool ok = true;
        if (a == "--port") {
            o.port = v;
        } else if (a == "--save-history") {
            o.historyTable = v;
        } else if (a == "--interval") {
            o.interval = IntervalSecondsOf(v);
            if (o.interval == 0)
                return error = "--interval needs an entry such as \"10 s\" or \"1 min\", or a "
                               "number of seconds",
                       false;
        } else if (a == "--bezugo2") {
            o.bezugo2 = ReadNumber(v);
        } else if (a == "--aktivo2") {
            o.aktivo2 = ReadNumber(v);
        } else if (a == "--type") {
            o.type = v.toInt(&ok);
        } else if (a == "--baud") {
            o.baud = v.toInt(&ok);
        } else {
            o.seconds = v.toInt(&ok);
        }
        if (!ok) return error = a + " needs a number", false;
    }
    if (o.historyTable.isEmpty() &&
        (o.interval != 1 || o.onlyFiring || o.mg || o.bezug || o.bezugo2 || o.aktivo2))
        return error = "--interval, --only-firing, --mg, --bezug, --bezugo2 and --aktivo2 go with "
                       "--save-history",
               false;
    if (o.port.isEmpty()) return error = "--port COMn or a device path is required", false;
    if (!DeviceDescriptionOf(o.type))
        return error = QString("--type needs an analyser type from 1 to %1").arg(DeviceTypeCount),
               false;
    if (o.baud < 0 || o.baud > 4000000 || o.seconds < 0)
        return error = "--baud and --seconds need positive numbers", false;
    return true;
}

int RunMonitor(const QStringList& args) {
    MonitorOptions o;
    QString error;
    if (!ParseMonitorOptions(args, o, error)) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n", qPrintable(error));
        return 2;
    }
    LoadSettings();
    if (o.mg) Settings.MG = true;
    if (o.bezug) Settings.BEZUG = true;
    if (o.bezugo2) Settings.Bezugo2 = *o.bezugo2;
    if (o.aktivo2) Settings.AktivO2 = *o.aktivo2;
    // The table is refused before the run, not after it.
    const QString historyPath =
        o.historyTable.isEmpty() ? QString() : QFileInfo(o.historyTable).absoluteFilePath();
    if (!historyPath.isEmpty() &&
        (QFileInfo::exists(historyPath) || QFileInfo::exists(ResolveTablePath(historyPath)))) {
        std::fprintf(stderr,
                     "kurim-cli monitor: %s exists; the history is saved into a new table only\n",
                     qPrintable(historyPath));
        return 2;
    }
    const QString templ = ProgramFile("file.new");
    LiveHistory history(o.historyTable.isEmpty() ? 1 : HistoryHoursSetting());
    std::unique_ptr<QTemporaryDir> home;
    bool usage = false;
    const int port = ResolvePortOption(o.port, home, error, usage);
    if (port == 0) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n", qPrintable(error));
        return usage ? 2 : 1;
    }
    // A private program folder for a device path: the template of new tables goes along.
    if (home && !historyPath.isEmpty()) QFile::copy(templ, home->filePath("file.new"));

    DeviceType = o.type;
    TPolling polling(nullptr, nullptr);
    polling.LineBaud = o.baud > 0 ? o.baud : DeviceDescriptionOf(o.type)->defaultBaud;
    polling.OnNote = [](const QString& note) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n", qPrintable(note));
    };
    if (o.lines)
        polling.OnLine = [](QByteArrayView line) {
            std::printf("> %s\n", qPrintable(FromAnsi(line.toByteArray())));
        };
    ClearValues();
    const auto result = polling.OpenSerial(port);
    if (result == TPolling::OpenResult::NoPermission) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n",
                     qPrintable(NoPermissionText(polling.Link.FailedPath)));
        return 1;
    }
    if (result != TPolling::OpenResult::Opened) {
        std::fprintf(stderr, "kurim-cli monitor: cannot %s COM%d (%s)\n",
                     result == TPolling::OpenResult::ConfigureFailed ? "configure" : "open", port,
                     qPrintable(ComPortPath(port)));
        return 1;
    }
    std::fprintf(stderr, "kurim-cli monitor: %s on COM%d (%s), %d baud; Ctrl-C ends\n",
                 DeviceDescriptionOf(o.type)->name, port, qPrintable(ComPortPath(port)),
                 polling.LineBaud);

    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    int exitCode = 0;
    int shown = 0;
    qint64 sampled = 0;
    QTimer display;
    display.setInterval(1000);
    // The history's samples come from the 1-s sampler, as in the program.
    SecondSampler sampler;
    QObject::connect(&sampler, &SecondSampler::Sampled, [&](const SecondSample& sample) {
        history.Add(HistorySample::Of(sample));
        ++sampled;
    });
    QObject::connect(&display, &QTimer::timeout, [&] {
        PrintLiveValues();
        if (o.seconds > 0 && ++shown >= o.seconds) QCoreApplication::quit();
    });
    QTimer watch; // signals cannot run Qt code: the flag is looked at from the event loop
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // An unplugged analyser is looked for again (the loop notes it); only a link closed for
        // good ends the monitor.
        if (!stopRequested && !polling.Link.IsOpen && !polling.Reconnecting()) {
            std::fprintf(stderr, "kurim-cli monitor: the link was closed (device gone)\n");
            exitCode = 1;
            stopRequested = true;
        }
        if (stopRequested) {
            watch.stop();
            display.stop();
            sampler.Stop();
            QCoreApplication::quit();
        }
    });
    polling.Start();
    display.start();
    if (!historyPath.isEmpty()) sampler.Start();
    watch.start();
    QCoreApplication::exec();
    sampler.Stop();
    polling.Timer1->stop();
    polling.CloseLink();
    std::fprintf(stderr, "kurim-cli monitor: %lld ticks, longest %.1f ms, %s\n",
                 static_cast<long long>(polling.Ticks), polling.LongestTickUs / 1000.0,
                 qPrintable(polling.GapText(
                     QStringLiteral("longest pause %1 s in the last minute, %2 s since start"))));
    if (!historyPath.isEmpty()) {
        if (sampled > history.Size())
            std::fprintf(stderr,
                         "kurim-cli monitor: the run took %lld samples, the history keeps %d "
                         "hour(s): only the newest %d are saved\n",
                         static_cast<long long>(sampled), history.Hours(), history.Size());
        HistorySaveOptions save;
        save.intervalSeconds = o.interval;
        save.onlyFiring = o.onlyFiring;
        save.aktivO2 = Settings.AktivO2;
        try {
            const HistorySaveResult r =
                SaveHistoryTable(history, 0, history.Size(), historyPath, save);
            std::fprintf(stderr, "kurim-cli monitor: history of %d s saved into %s: %d row(s)%s\n",
                         history.Size(), qPrintable(historyPath), r.rows,
                         r.leftOver > 0
                             ? qPrintable(QString(", the last %1 s (an unfinished interval) "
                                                  "left out")
                                              .arg(r.leftOver))
                             : "");
        } catch (const TableError& e) {
            std::fprintf(stderr, "kurim-cli monitor: %s\n", e.what());
            exitCode = 1;
        }
    }
    return exitCode;
}

CliRegistrar
    monitorCommand({"monitor",
                    "monitor --port COMn|PATH --type N [--baud B] [--seconds S] [--lines] "
                    "[--save-history TABLE [--interval ENTRY|SECONDS] [--only-firing] [--mg] "
                    "[--bezug] [--bezugo2 X] [--aktivo2 X]]"
                    "   run the polling loop on an analyser and print its values each second",
                    RunMonitor});

} // namespace
