#pragma once
// The program's one printer, and the print jobs the output window sends to it.
//
// The printer is chosen in the set-up dialog ("Drucker Setup", from the output window or the main
// window's menu) and is put back to the system's default printer at start-up, when a report is
// shown and when the output window closes.
#include "output/PrintSystem.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

// The one printer; created on first use with the system's default printer, released when the
// application ends.
QPrinter& ProgramPrinter();

// The printer set-up dialog on the one printer (through the dialog hook); true when the user took
// the settings. While a job is running the dialog is not shown: the user is told to wait.
bool RunPrinterSetup();

// Where the print run sends its jobs. Each copy is a job of its own; a job holds one sheet per
// page. Tests put a recorder in the place of the system printer.
class PrintJobs {
public:
    virtual ~PrintJobs() = default;
    // Before a run: false with `error` when the printer cannot take jobs now.
    virtual bool Check(QString*) { return true; }
    // Starts a job and gives the painter of its first sheet, or nullptr with `error` set when the
    // printer refuses the job.
    virtual QPainter* StartJob(const QString& title, bool landscape, QString* error) = 0;
    // Starts the next sheet of the running job; false with `error` when the printer refuses.
    virtual bool NewSheet(QString* error) = 0;
    // Ends the running job (also after a cancel or an error); false with `error` when the
    // printer refused the finished job.
    virtual bool EndJob(QString* error) = 0;
    // After a run: what became of its jobs, as messages for the user. `pump` keeps the window
    // alive and returns false when the user cancels the waiting.
    virtual QStringList Watch(const std::function<bool()>&) { return {}; }
    // The printer choice returns to the system's default printer.
    virtual void UseDefaultPrinter() = 0;
};

// The jobs of the program's one printer. A run to a print queue goes to the print system as PDF
// jobs of KURIM's own (so that refused, cancelled and waiting jobs can be told); printing to a
// file stays with Qt's printer.
class SystemPrintJobs : public PrintJobs {
public:
    // `system` empty: libcups.
    explicit SystemPrintJobs(std::unique_ptr<PrintSystem> system = {});
    ~SystemPrintJobs() override;
    bool Check(QString* error) override;
    QPainter* StartJob(const QString& title, bool landscape, QString* error) override;
    bool NewSheet(QString* error) override;
    bool EndJob(QString* error) override;
    QStringList Watch(const std::function<bool()>& pump) override;
    void UseDefaultPrinter() override;

    // The print queue of the program's printer; empty when it prints to a file. Tests name one.
    std::function<QString()> Queue;
    int WatchSeconds = 30;

private:
    QPainter* painter_;
    std::unique_ptr<PrintSystem> system_;
    std::unique_ptr<QueuePrintRun> run_; // the run goes to a print queue
};

// The settings of the set-up dialog as options of a print job: the dialog's own CUPS options,
// two-sided printing and grey scale. Copies, page ranges and orientation stay out: the run
// makes one job per copy, chooses its pages, and draws its sheets turned already.
PrintOptions PrinterJobOptions(QPrinter& printer);
