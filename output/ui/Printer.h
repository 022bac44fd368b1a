#pragma once
// The program's one printer choice, and the print jobs the output window sends to it.
//
// The printer is chosen in the set-up dialog ("Drucker Setup", from the output window or the main
// window's menu) and is put back to the system's default printer when a report is shown and when
// the output window closes. Which printer that is, is asked of the print system only when a run
// starts, on a thread of its own: a print server that does not answer never holds the window.
#include "output/PrintSystem.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;

// What the set-up chose for the following print jobs.
struct PrinterChoice {
    QString queue;       // empty: the system's default printer
    bool toFile = false; // print into a PDF file instead of a printer
    QString file;        // that file
    // IPP keywords; empty: the queue's own default.
    QString media;
    QString sides;
    QString colorMode;
    bool operator==(const PrinterChoice&) const = default;
};

// The one choice; it starts as the system's default printer.
PrinterChoice& ProgramPrinter();

// The settings of the set-up as options of a print job. Copies and orientation stay out: the run
// makes one job per copy and draws its sheets turned already.
PrintOptions PrinterJobOptions(const PrinterChoice& choice);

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
    // The print system the set-up asks for its printers; empty: the user's CUPS server.
    virtual std::shared_ptr<PrintSystem> System() const { return {}; }
};

// The jobs of the program's printer: to a print queue as PDF jobs of KURIM's own (so that
// refused, cancelled and waiting jobs can be told), or into the chosen PDF file.
class SystemPrintJobs : public PrintJobs {
public:
    // `system` empty: libcups.
    explicit SystemPrintJobs(std::shared_ptr<PrintSystem> system = {});
    ~SystemPrintJobs() override;
    bool Check(QString* error) override;
    QPainter* StartJob(const QString& title, bool landscape, QString* error) override;
    bool NewSheet(QString* error) override;
    bool EndJob(QString* error) override;
    QStringList Watch(const std::function<bool()>& pump) override;
    void UseDefaultPrinter() override;
    std::shared_ptr<PrintSystem> System() const override { return system_; }

    int WatchSeconds = 30;

private:
    struct FileJob; // a job into the PDF file
    std::shared_ptr<PrintSystem> system_;
    std::unique_ptr<QueuePrintRun> run_; // the run goes to a print queue
    QString file_;                       // the run goes into this PDF file
    std::unique_ptr<FileJob> fileJob_;
};

QString NoPrinterText();
