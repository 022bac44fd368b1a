#include "output/ui/Printer.h"
#include "app/DialogHook.h"
#include "app/Utils.h"
#include <QCoreApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>

namespace {

QPrinter*& PrinterSlot() {
    static QPrinter* printer = nullptr;
    return printer;
}

// Runs while the application object goes away: the printer's print device belongs to the
// platform's print support, which must still be there when it is released.
void ReleasePrinter() {
    delete PrinterSlot();
    PrinterSlot() = nullptr;
}

} // namespace

QPrinter& ProgramPrinter() {
    if (!PrinterSlot()) {
        PrinterSlot() = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine(ReleasePrinter);
    }
    return *PrinterSlot();
}

bool RunPrinterSetup() {
    // The main window's menu stays usable while a print run processes events; the running job
    // keeps the printer and the page settings it started with.
    if (ProgramPrinter().printerState() == QPrinter::Active) {
        InfoBox(QStringLiteral("Es wird gerade gedruckt. Der Drucker kann eingerichtet werden, "
                               "wenn der Druck beendet ist."));
        return false;
    }
    DialogRequest r{DialogKind::PrinterSetup, {}, QStringLiteral("Drucker Setup"), {}, {}, {}};
    return RunDialog(r).accepted;
}

PrintOptions PrinterJobOptions(QPrinter& printer) {
    PrintOptions options;
    // Qt keeps the CUPS options chosen in its set-up dialog on the print engine, as a list of
    // names and values.
    const QStringList cups = printer.printEngine()
                                 ->property(QPrintEngine::PrintEnginePropertyKey(0xfe00))
                                 .toStringList();
    static const QStringList ours = {
        "copies", "page-ranges",      "landscape", "orientation-requested",
        "sides",  "print-color-mode", "Collate",   "multiple-document-handling"};
    for (qsizetype i = 0; i + 1 < cups.size(); i += 2)
        if (!ours.contains(cups[i], Qt::CaseInsensitive))
            options.append(PrintOptions::value_type(cups[i].toUtf8(), cups[i + 1].toUtf8()));
    const auto add = [&options](const char* name, const char* value) {
        options.append(PrintOptions::value_type(QByteArray(name), QByteArray(value)));
    };
    switch (printer.duplex()) {
    case QPrinter::DuplexNone:
        add("sides", "one-sided");
        break;
    case QPrinter::DuplexLongSide:
        add("sides", "two-sided-long-edge");
        break;
    case QPrinter::DuplexShortSide:
        add("sides", "two-sided-short-edge");
        break;
    case QPrinter::DuplexAuto:
        add("sides", printer.pageLayout().orientation() == QPageLayout::Landscape
                         ? "two-sided-short-edge"
                         : "two-sided-long-edge");
        break;
    }
    if (printer.colorMode() == QPrinter::GrayScale) add("print-color-mode", "monochrome");
    return options;
}

SystemPrintJobs::SystemPrintJobs(std::unique_ptr<PrintSystem> system)
    : painter_(new QPainter), system_(std::move(system)) {
    if (!system_) system_ = MakeCupsPrintSystem();
    Queue = [] {
        QPrinter& printer = ProgramPrinter();
        if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
            return QString();
        return printer.printerName();
    };
}

bool SystemPrintJobs::Check(QString* error) {
    run_.reset();
    const QString queue = Queue ? Queue() : QString();
    if (queue.isEmpty()) return true; // printing to a file: Qt's printer does it
    run_ = std::make_unique<QueuePrintRun>(*system_, queue, PrinterJobOptions(ProgramPrinter()));
    run_->WatchSeconds = WatchSeconds;
    return run_->Check(error);
}

QStringList SystemPrintJobs::Watch(const std::function<bool()>& pump) {
    if (!run_) return {};
    const QStringList messages = run_->Watch(pump);
    run_.reset();
    return messages;
}

SystemPrintJobs::~SystemPrintJobs() {
    if (painter_->isActive()) painter_->end();
    delete painter_;
}

QPainter* SystemPrintJobs::StartJob(const QString& title, bool landscape, QString* error) {
    if (run_) return run_->StartJob(title, landscape, error);
    QPrinter& printer = ProgramPrinter();
    printer.setDocName(title);
    // "Kopien" of the output window makes one job per copy; copies chosen in the set-up dialog
    // would multiply with them.
    printer.setCopyCount(1);
    printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!painter_->begin(&printer)) {
        if (error) {
            if (printer.outputFormat() == QPrinter::PdfFormat && printer.outputFileName().isEmpty())
                *error = QStringLiteral("Es ist kein Drucker eingerichtet. Bitte unter "
                                        "\"Drucker Setup\" einen Drucker wählen.");
            else
                *error = QStringLiteral("Der Drucker \"%1\" hat den Druckauftrag abgelehnt.")
                             .arg(printer.printerName().isEmpty() ? printer.outputFileName()
                                                                  : printer.printerName());
        }
        return nullptr;
    }
    return painter_;
}

bool SystemPrintJobs::NewSheet(QString* error) {
    if (run_) return run_->NewSheet(error);
    if (ProgramPrinter().newPage()) return true;
    if (error) *error = QStringLiteral("Der Drucker hat keine neue Seite begonnen.");
    return false;
}

bool SystemPrintJobs::EndJob(QString* error) {
    if (run_) return run_->EndJob(error);
    if (painter_->isActive()) painter_->end();
    return true;
}

void SystemPrintJobs::UseDefaultPrinter() {
    QPrinter& printer = ProgramPrinter();
    if (printer.printerState() == QPrinter::Active)
        return; // a job is running; it keeps its printer
    // A file chosen in the set-up dialog ("print to file") belongs to that choice as well.
    printer.setOutputFileName(QString());
    const QString name = QPrinterInfo::defaultPrinterName();
    if (name.isEmpty()) {
        printer.setOutputFormat(QPrinter::NativeFormat);
        return;
    }
    printer.setPrinterName(name);
}
