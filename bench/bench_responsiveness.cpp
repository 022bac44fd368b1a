// How long the windows' work holds the window thread while the analyser streams. The program's
// start-up windows run offscreen in a program folder of their own, the simulator streams on a
// pseudo-terminal mapped to COM5, and each long operation is started as a user would start it.
// For each operation, while it runs and two seconds after it:
//   gap_ms      the longest gap between two polling ticks (100 ms when nothing holds the thread)
//   samples     the samples the 1-s sampler took, against
//   seconds     the seconds that passed, and
//   lost        the seconds it could not sample ("Abtastung ausgesetzt")
// The recording table (100,000 rows) is recorded into at "1 s" from the table report on.
// Meaningful only with no build or test running beside it; the load average is printed.
#include "BenchTables.h"
#include "acquisition/Polling.h"
#include "acquisition/ui/Eingang.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Sampler.h"
#include "app/ui/Main.h"
#include "app/ui/PrintChild.h"
#include "app/ui/Startup.h"
#include "diagrams/History.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Verlauf.h"
#include "output/PrintScript.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "tables/ui/Daten.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Figures {
    qint64 gapMs = 0;
    qint64 samples = 0;
    qint64 lost = 0;
    double seconds = 0;
    double busySeconds = 0; // until the operation was done
};

// The program in a folder of its own, the simulator as its analyser.
struct Rig {
    QTemporaryDir home;
    QProcess sim;
    std::unique_ptr<TFormMain> main;
    TFormEingang* eingang = nullptr;
    QString recording; // the table recorded into
    QString answer;    // the path the next file dialog answers

    // The probe: the polling ticks and the sampler's samples of the running measurement.
    QElapsedTimer clock;
    qint64 lastTick = -1, longestGap = 0, samples = 0, lost = 0;

    bool Start() {
        const QString bin = QCoreApplication::applicationDirPath() + "/../bin/";
        const QString dir = home.path() + "/";
        for (const QString& f : QDir(bin).entryList(QDir::Files))
            if (f.endsWith(".lng") || f == "file.new" || f == "Profile.ADT" || f.endsWith(".txt"))
                QFile::copy(bin + f, dir + f);
        QDir().mkpath(dir + "Daten");
        sim.start(bin + "kurim-sim", {"--type", "3", "--pty", "--link", dir + "analyser"});
        if (!sim.waitForStarted(5000)) return false;
        for (int i = 0; i < 50 && !QFileInfo::exists(dir + "analyser"); ++i)
            QThread::msleep(100);
        {
            IniFile ini(dir + "Kurim.ini");
            ini.WriteString("Ports", "COM5", dir + "analyser");
            ini.WriteString("Eingang", "Comport", "5");
            ini.WriteString("Eingang", "Geraet", "3");
            ini.WriteString("Eingang", "Baudrate", "9600");
            ini.WriteString("Main", "HistoryHours", "24");
            ini.WriteString("Tabellen", "Datenpfad", dir + "Daten/");
            ini.Save();
        }
        ProgramFolder = dir;
        WindowStateFile = dir + "KURIMWIN.INI";
        SetDialogHook([this](const DialogRequest& r) {
            DialogAnswer a;
            if (r.kind == DialogKind::SaveFile || r.kind == DialogKind::SaveFileUnasked ||
                r.kind == DialogKind::OpenFile || r.kind == DialogKind::ChooseFile) {
                a.accepted = !answer.isEmpty();
                a.text = answer;
            } else {
                if (r.kind == DialogKind::ErrorBox || r.kind == DialogKind::ErrorDialog)
                    std::fprintf(stderr, "bench_responsiveness: %s\n", qPrintable(r.text));
                a.accepted = true;
            }
            return a;
        });
        main = std::make_unique<TFormMain>();
        eingang = CreateStartupWindows(*main);
        LoadSettings();
        main->resize(1200, 800);
        main->show();
        auto done = eingang->Polling->OnTickDone;
        eingang->Polling->OnTickDone = [this, done] {
            if (done) done();
            const qint64 now = clock.elapsed();
            if (lastTick >= 0) longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        };
        QObject::connect(&ProgramSampler(), &SecondSampler::Sampled, [this](const SecondSample& s) {
            ++samples;
            lost += s.lost;
        });
        clock.start();
        Wait(3000); // the link opens, values arrive
        return CurrentValues.Present[mvO2];
    }

    static void Wait(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
    }

    // Starts the operation, lets the program run until it is done (at most `limitMs`) and two
    // seconds more.
    Figures Measure(const std::function<void()>& start, const std::function<bool()>& done,
                    int limitMs = 600000) {
        Wait(1500); // whatever came before settles
        longestGap = samples = lost = 0;
        lastTick = clock.elapsed();
        const qint64 mono = MonotonicMsecs();
        QElapsedTimer busy;
        busy.start();
        start();
        while (!done() && busy.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        Figures f;
        f.busySeconds = busy.elapsed() / 1000.0;
        Wait(2000);
        f.gapMs = std::max(longestGap, clock.elapsed() - lastTick);
        f.samples = samples;
        f.lost = lost;
        f.seconds = (MonotonicMsecs() - mono) / 1000.0;
        return f;
    }

    bool OutputReady() const { return FormPrint && FormPrint->isVisible() && !FormPrint->Busy(); }
};

Rig* rig = nullptr;

void Report(benchmark::State& state, const Figures& f) {
    state.SetIterationTime(f.busySeconds);
    state.counters["gap_ms"] = double(f.gapMs);
    state.counters["samples"] = double(f.samples);
    state.counters["seconds"] = f.seconds;
    state.counters["lost"] = double(f.lost);
}

// The whole history of 24 hours at "1 s": 86,400 rows.
void BM_HistorySave(benchmark::State& state) {
    for (auto _ : state) {
        LiveHistory& history = ProgramHistory();
        history.Clear();
        HistorySample s;
        s.present = 0x3FFE;
        for (int i = 0; i < 86400; ++i) {
            s.msecs = qint64(i - 86400) * 1000;
            s.zeit = 1'800'000'000'000 + qint64(i) * 1000;
            for (int v = 1; v <= MeasuredValueCount; ++v)
                s.values[size_t(v)] = v + (i % 100) * 0.1;
            history.Add(s);
        }
        rig->main->Children().ShowTrendWindow(rig->main->MdiArea);
        FormVerlauf->cbGanzerVerlauf->setChecked(true);
        FormVerlauf->EditIntervall->setCurrentIndex(0);
        rig->answer = rig->home.path() + "/Daten/VERLAUF.DBF";
        QFile::remove(rig->answer);
        Report(state, rig->Measure([] { FormVerlauf->BtSpeichern->click(); },
                                   [] { return !FormVerlauf->Saving(); }));
        rig->answer.clear();
        if (auto* sub = qobject_cast<QWidget*>(FormVerlauf->parentWidget())) sub->close();
    }
}

// The table report of the table being recorded into (100,000 rows, about 2,000 pages).
void BM_TableReportWhileRecording(benchmark::State& state) {
    for (auto _ : state) {
        rig->recording = rig->home.path() + "/Daten/MESSUNG.DBF";
        MakeBenchTable(rig->recording, {100000});
        rig->main->OpenTableIfNone(rig->recording);
        Formdaten->PanelRecording->EditIntervall->setCurrentIndex(0);
        if (!Formdaten->Recording()) Formdaten->PanelRecording->BtStart->click();
        FormPrint->hide();
        Report(state, rig->Measure([] { Formdaten->BtDrucken->click(); },
                                   [] { return rig->OutputReady(); }));
    }
}

void BM_PdfExport(benchmark::State& state) {
    for (auto _ : state) {
        const QString pdf = rig->home.path() + "/bericht.pdf";
        state.counters["pages"] = FormPrint->Document().LastPage + 1;
        Report(state,
               rig->Measure([pdf] { FormPrint->PdfRun(pdf); }, [] { return !FormPrint->Busy(); }));
        state.counters["pages"] = FormPrint->Document().LastPage + 1;
    }
}

void BM_PrintIntoAFile(benchmark::State& state) {
    for (auto _ : state) {
        PrinterChoice& printer = ProgramPrinter();
        printer.toFile = true;
        printer.file = rig->home.path() + "/gedruckt.pdf";
        Report(state, rig->Measure([] { FormPrint->BtDruckAlleClick(); },
                                   [] { return !FormPrint->Busy(); }));
    }
}

// The output of the table report saved, then loaded again.
void BM_LoadOutputFile(benchmark::State& state) {
    for (auto _ : state) {
        const QString pmt = rig->home.path() + "/bericht.pmt";
        rig->answer = pmt;
        QFile::remove(pmt);
        FormPrint->BtSaveClick();
        rig->answer.clear();
        state.counters["MB"] = QFileInfo(pmt).size() / 1e6;
        Report(state, rig->Measure([pmt] { FormPrint->LoadFile(pmt); },
                                   [] { return !FormPrint->Busy(); }));
    }
}

void BM_DiagramReportWhileRecording(benchmark::State& state) {
    for (auto _ : state) {
        if (!FormDiagramm) rig->main->DiagramCommand();
        FormPrint->hide();
        Report(state, rig->Measure([] { PrintChildWindow(FormDiagramm); },
                                   [] { return rig->OutputReady(); }));
    }
}

// Two redraws of the diagram of the table being recorded into.
void BM_DiagramAutorefresh(benchmark::State& state) {
    for (auto _ : state) {
        if (!FormDiagramm) rig->main->DiagramCommand();
        QElapsedTimer t;
        Report(state, rig->Measure(
                          [&t] {
                              t.start();
                              FormDiagramm->cbAutorefresh->setChecked(true);
                          },
                          [&t] { return t.elapsed() > 11000; }));
        FormDiagramm->cbAutorefresh->setChecked(false);
    }
}

void BM_OpenMillionRowTable(benchmark::State& state) {
    for (auto _ : state) {
        if (Formdaten) {
            if (Formdaten->Recording()) Formdaten->PanelRecording->BtStart->click();
            Formdaten->BtCloseClick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        const QString big = rig->home.path() + "/Daten/GROSS.DBF";
        MakeBenchTable(big, {1000000});
        Report(state, rig->Measure([big] { rig->main->OpenTableIfNone(big); },
                                   [big] {
                                       return Formdaten && Formdaten->FullPath == big &&
                                              Formdaten->TableOpen();
                                   }));
        state.counters["rows"] = Formdaten ? Formdaten->Table()->RecordCount() : 0;
    }
}

#define KURIM_OPERATION(f)                                                                         \
    BENCHMARK(f)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)
// In this order: the output of the table report is exported, printed, saved and loaded before
// the diagram report replaces it.
KURIM_OPERATION(BM_HistorySave);
KURIM_OPERATION(BM_TableReportWhileRecording);
KURIM_OPERATION(BM_PdfExport);
KURIM_OPERATION(BM_PrintIntoAFile);
KURIM_OPERATION(BM_LoadOutputFile);
KURIM_OPERATION(BM_DiagramReportWhileRecording);
KURIM_OPERATION(BM_DiagramAutorefresh);
KURIM_OPERATION(BM_OpenMillionRowTable);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    Rig r;
    rig = &r;
    if (!r.Start()) {
        std::fprintf(stderr, "bench_responsiveness: no values from the simulator\n");
        return 1;
    }
    QFile load("/proc/loadavg");
    if (load.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "load average: %s", load.readLine().constData());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (Formdaten && Formdaten->Recording()) Formdaten->PanelRecording->BtStart->click();
    r.main->MdiArea->closeAllSubWindows();
    r.main.reset();
    r.sim.terminate();
    r.sim.waitForFinished(3000);
    return 0;
}
