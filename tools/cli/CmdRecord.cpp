// kurim-cli record: the table window's recording without windows. The acquisition's polling loop
// fills the current values from the analyser; once a second the recorder takes a sample and at the
// end of each interval appends a row, which is on disk before its line is printed. Ctrl-C
// (SIGINT, SIGTERM) stops like the window's Stop: the running interval is not written.
#include "Cli.h"
#include "LiveLink.h"
#include "app/Global.h"
#include "app/Sampler.h"
#include "app/Utils.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include "tables/TableText.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

struct RecordOptions {
    LiveLinkOptions link; // --port, --type, --baud
    int interval = 0;
    QString intervalText;
    int maximum = 0;
    bool onlyFiring = false;
    bool noLock = false;
    QString table;
};

// Settings come from Kurim.ini; the flags override them for this run.
bool ParseRecordOptions(const QStringList& args, RecordOptions& o, QString& error) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--only-firing") {
            o.onlyFiring = true;
        } else if (a == "--no-lock") {
            o.noLock = true;
        } else if (a == "--mg") {
            Settings.MG = true;
        } else if (a == "--bezug") {
            Settings.BEZUG = true;
        } else if (a.startsWith("--")) {
            static const QStringList valued = {"--port", "--type",    "--baud",   "--interval",
                                               "--max",  "--bezugo2", "--aktivo2"};
            if (!valued.contains(a)) return error = "unknown option " + a, false;
            if (i + 1 >= args.size()) return error = a + " needs a value", false;
            const QString v = args[++i];
            bool ok = true;
            if (a == "--port") {
                o.link.port = v;
            } else if (a == "--type") {
                o.link.type = v.toInt(&ok);
            } else if (a == "--baud") {
                o.link.baud = v.toInt(&ok);
                ok = ok && o.link.baud > 0 && o.link.baud <= 4000000;
            } else if (a == "--interval") {
                o.interval = IntervalSecondsOf(v);
                o.intervalText = v;
                if (o.interval == 0)
                    return error = "--interval needs an entry such as \"10 s\" or \"1 min\", or "
                                   "a number of seconds",
                           false;
            } else if (a == "--max") {
                o.maximum = v.trimmed() == "-" ? 0 : v.toInt(&ok);
                ok = ok && o.maximum >= 0;
            } else if (a == "--bezugo2") {
                Settings.Bezugo2 = ReadNumber(v);
            } else {
                Settings.AktivO2 = ReadNumber(v);
            }
            if (!ok) return error = a + " needs a positive number", false;
        } else if (o.table.isEmpty()) {
            o.table = a;
        } else {
            return error = "only one table can be recorded into", false;
        }
    }
    if (!LiveLinkOptionsComplete(o.link, error)) return false;
    if (o.interval == 0) return error = "--interval is required", false;
    if (o.table.isEmpty()) return error = "the table path is missing", false;
    return true;
}

// Opens (or first makes from the template) the table and takes its writer lock, before the
// analyser's port: a second recording of this table is refused for what it is, whatever the port.
bool OpenTable(const RecordOptions& o, DbfTable& table, Recorder& recorder) {
    try {
        const QString path = ResolveTablePath(o.table);
        // Made by another program meanwhile: that table is opened, and the lock decides.
        if (!QFileInfo::exists(path) && CreateTableFromTemplate(path))
            std::fprintf(stderr, "kurim-cli record: %s created from the template\n",
                         qPrintable(path));
        OpenMeasurementTable(table, path);
        table.SetWriteWithoutLock(o.noLock);
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli record: %s\n", e.what());
        return false;
    }
    // Each field that cannot take its value is named once per recording, not once a second.
    table.OnWriteNote = [](const QString&) {};
    recorder.OnNote = [](const DbfTable::WriteNote& note) {
        std::fprintf(stderr, "kurim-cli record: %s\n", qPrintable(note.text));
        std::fflush(stderr);
    };
    try {
        table.BeginWrite();
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli record: %s\n", e.what());
        if (e.message == tmNoLocks)
            std::fprintf(stderr, "kurim-cli record: --no-lock records without the lock, when no "
                                 "other program writes the table\n");
        return false;
    }
    return true;
}

bool StartRecorder(const RecordOptions& o, const DbfTable& table, Recorder& recorder) {
    try {
        recorder.OnlyFiring = o.onlyFiring;
        recorder.Start(o.interval, o.maximum);
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli record: %s\n", e.what());
        return false;
    }
    std::fprintf(stderr,
                 "kurim-cli record: %s version %d, from row %d, every %d s%s%s; Ctrl-C ends\n",
                 qPrintable(table.FilePath()), recorder.Version(), recorder.RowNumber() + 1,
                 recorder.Interval(), o.onlyFiring ? ", only while firing" : "",
                 o.maximum > 0 ? qPrintable(QString(", up to row %1").arg(o.maximum)) : "");
    std::fflush(stderr);
    return true;
}

// One second of the recording: the recorder's tick, and the line of a row it wrote. Returns
// false when the recording must end with exit code 1.
bool TickRecorder(const SecondSample& sample, const DbfTable& table, Recorder& recorder) {
    try {
        const auto outcome = recorder.Tick(sample);
        if (recorder.SuspendedSeconds() > 0) {
            std::fprintf(stderr, "kurim-cli record: %s\n",
                         qPrintable(TableError(QString(), tmSamplingSuspended,
                                               {QString::number(recorder.SuspendedSeconds())})
                                        .TextIn({})));
            std::fflush(stderr);
        }
        if (outcome == Recorder::TickOutcome::RowWritten) {
            // A row nobody sees reported is no recording: a closed or full output ends it.
            if (std::printf("%s\n", RowLine(table).toUtf8().constData()) < 0 ||
                std::fflush(stdout) != 0 || std::ferror(stdout)) {
                std::fprintf(stderr,
                             "kurim-cli record: the row lines cannot be written (%s); row %d "
                             "is in the table\n",
                             std::strerror(errno), recorder.RowNumber());
                return false;
            }
        } else if (outcome == Recorder::TickOutcome::MaximumReached) {
            std::fprintf(stderr, "kurim-cli record: Maximale Datensatzzahl erreicht !\n");
            RequestLiveStop();
        }
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli record: %s\n", e.what());
        return false;
    }
    return true;
}

int RunRecord(const QStringList& args) {
    LoadSettings();
    RecordOptions o;
    QString error;
    if (!ParseRecordOptions(args, o, error)) {
        std::fprintf(stderr, "kurim-cli record: %s\n", qPrintable(error));
        return 2;
    }
    // The table first: the template lives in the real program folder, which the port option may
    // replace by a private copy.
    DbfTable table;
    Recorder recorder(table);
    if (!OpenTable(o, table, recorder)) return 1;
    LiveLink link;
    if (const int code = OpenLiveLink("record", o.link, link); code != 0) return code;
    if (!StartRecorder(o, table, recorder)) {
        link.polling->CloseLink();
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN); // a closed output is an error to report, not a silent end

    int exitCode = 0;
    // The program's 1-s sampler, its seconds counted from here on the monotonic clock.
    SecondSampler sampler;
    QObject::connect(&sampler, &SecondSampler::Sampled, [&](const SecondSample& sample) {
        if (TickRecorder(sample, table, recorder)) return;
        exitCode = 1;
        RequestLiveStop();
    });
    link.polling->Start();
    sampler.Start();
    // An unplugged analyser is looked for again and the recording goes on meanwhile, its rows
    // empty as for any missing sample; only a link that is closed for good ends it.
    if (RunLiveLoop("record", *link.polling, [&] { sampler.Stop(); })) exitCode = 1;
    recorder.Stop();
    link.Close();
    std::fprintf(stderr, "kurim-cli record: stopped at row %d\n", recorder.RowNumber());
    return exitCode;
}

CliRegistrar recordCommand(
    {"record",
     "record --port COMn|PATH --type N [--baud B] --interval ENTRY|SECONDS [--only-firing] [--max "
     "N] "
     "[--mg] [--bezug] [--bezugo2 X] [--aktivo2 X] [--no-lock] TABLE   record averaged rows into a "
     "table",
     RunRecord});

} // namespace
