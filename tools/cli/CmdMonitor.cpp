// kurim-cli monitor: the acquisition window's polling loop without windows. Opens the analyser's
// serial link, runs the 100-ms loop and prints the present values once a second until Ctrl-C.
// With --save-history the second's samples go into a history as in the program, which is saved
// as a new measurement table when the run ends (after --seconds, on Ctrl-C or SIGTERM, or because
// the link closed), averaged as `record` would have averaged the same seconds.
#include "Cli.h"
#include "LiveLink.h"
#include "LiveValues.h"
#include "acquisition/Decoders.h"
#include "app/Ansi.h"
#include "app/Global.h"
#include "app/Sampler.h"
#include "app/Utils.h"
#include "diagrams/History.h"
#include "link/PortMap.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <optional>

namespace {

struct MonitorOptions {
    LiveLinkOptions link; // --port, --type, --baud
    int seconds = 0;      // 0: until Ctrl-C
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
            o.link.port = v;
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
            o.link.type = v.toInt(&ok);
        } else if (a == "--baud") {
            o.link.baud = v.toInt(&ok);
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
    if (!LiveLinkOptionsComplete(o.link, error)) return false;
    if (o.link.baud < 0 || o.link.baud > 4000000 || o.seconds < 0)
        return error = "--baud and --seconds need positive numbers", false;
    return true;
}

void ApplySettingOptions(const MonitorOptions& o) {
    LoadSettings();
    if (o.mg) Settings.MG = true;
    if (o.bezug) Settings.BEZUG = true;
    if (o.bezugo2) Settings.Bezugo2 = *o.bezugo2;
    if (o.aktivo2) Settings.AktivO2 = *o.aktivo2;
}

// The table is refused before the run, not after it. True when no history is saved or its
// table does not exist yet.
bool HistoryTableIsNew(const QString& historyPath) {
    if (historyPath.isEmpty() ||
        (!QFileInfo::exists(historyPath) && !QFileInfo::exists(ResolveTablePath(historyPath))))
        return true;
    std::fprintf(stderr,
                 "kurim-cli monitor: %s exists; the history is saved into a new table only\n",
                 qPrintable(historyPath));
    return false;
}

// Prints the values once a second and, for --save-history, takes the history's samples from the
// 1-s sampler as the program does. Returns the exit code of the run.
int WatchLiveValues(const MonitorOptions& o, LiveLink& link, LiveHistory* history,
                    qint64& sampled) {
    int shown = 0;
    QTimer display;
    display.setInterval(1000);
    SecondSampler sampler;
    QObject::connect(&sampler, &SecondSampler::Sampled, [&](const SecondSample& sample) {
        history->Add(HistorySample::Of(sample));
        ++sampled;
    });
    QObject::connect(&display, &QTimer::timeout, [&] {
        PrintLiveValues();
        if (o.seconds > 0 && ++shown >= o.seconds) QCoreApplication::quit();
    });
    link.polling->Start();
    display.start();
    if (history) sampler.Start();
    const bool closed = RunLiveLoop("monitor", *link.polling, [&] {
        display.stop();
        sampler.Stop();
    });
    sampler.Stop();
    link.Close();
    return closed ? 1 : 0;
}

void PrintTicks(const TPolling& polling) {
    std::fprintf(stderr, "kurim-cli monitor: %lld ticks, longest %.1f ms, %s\n",
                 static_cast<long long>(polling.Ticks), polling.LongestTickUs / 1000.0,
                 qPrintable(polling.GapText(
                     QStringLiteral("longest pause %1 s in the last minute, %2 s since start"))));
}

// Writes the run's history into the new table, averaged as a recording would average it.
// Returns false when the table cannot be written.
bool SaveHistory(const MonitorOptions& o, const LiveHistory& history, qint64 sampled,
                 const QString& historyPath) {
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
        const HistorySaveResult r = SaveHistoryTable(history, 0, history.Size(), historyPath, save);
        std::fprintf(stderr, "kurim-cli monitor: history of %d s saved into %s: %d row(s)%s\n",
                     history.Size(), qPrintable(historyPath), r.rows,
                     r.leftOver > 0 ? qPrintable(QString(", the last %1 s (an unfinished interval) "
                                                         "left out")
                                                     .arg(r.leftOver))
                                    : "");
        return true;
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n", e.what());
        return false;
    }
}

int RunMonitor(const QStringList& args) {
    MonitorOptions o;
    QString error;
    if (!ParseMonitorOptions(args, o, error)) {
        std::fprintf(stderr, "kurim-cli monitor: %s\n", qPrintable(error));
        return 2;
    }
    ApplySettingOptions(o);
    const QString historyPath =
        o.historyTable.isEmpty() ? QString() : QFileInfo(o.historyTable).absoluteFilePath();
    if (!HistoryTableIsNew(historyPath)) return 2;
    // Before the port option, which may move the program folder to a private copy.
    const QString templ = ProgramFile("file.new");
    LiveHistory history(o.historyTable.isEmpty() ? 1 : HistoryHoursSetting());
    LiveLink link;
    if (o.lines)
        o.link.onLine = [](QByteArrayView line) {
            std::printf("> %s\n", qPrintable(FromAnsi(line.toByteArray())));
        };
    if (const int code = OpenLiveLink("monitor", o.link, link); code != 0) return code;
    // A private program folder for a device path: the template of new tables goes along.
    if (link.home && !historyPath.isEmpty()) QFile::copy(templ, link.home->filePath("file.new"));
    std::fprintf(stderr, "kurim-cli monitor: %s on COM%d (%s), %d baud; Ctrl-C ends\n",
                 DeviceDescriptionOf(o.link.type)->name, link.port,
                 qPrintable(ComPortPath(link.port)), link.polling->LineBaud);

    qint64 sampled = 0;
    int exitCode = WatchLiveValues(o, link, historyPath.isEmpty() ? nullptr : &history, sampled);
    PrintTicks(*link.polling);
    if (!historyPath.isEmpty() && !SaveHistory(o, history, sampled, historyPath)) exitCode = 1;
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
