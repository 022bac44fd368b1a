#include "output/ui/Printer.h"
#include "app/DialogHook.h"
#include "app/Utils.h"
#include <QCoreApplication>
#include <QPainter>
#include <QPageLayout>
#include <QPrinter>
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

SystemPrintJobs::SystemPrintJobs() : painter_(new QPainter) {}

SystemPrintJobs::~SystemPrintJobs() {
    if (painter_->isActive()) painter_->end();
    delete painter_;
}

QPainter* SystemPrintJobs::StartJob(const QString& title, bool landscape, QString* error) {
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
    if (ProgramPrinter().newPage()) return true;
    if (error) *error = QStringLiteral("Der Drucker hat keine neue Seite begonnen.");
    return false;
}

void SystemPrintJobs::EndJob() {
    if (painter_->isActive()) painter_->end();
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
