#pragma once
// The program's one printer, and the print jobs the output window sends to it.
//
// The printer is chosen in the set-up dialog ("Drucker Setup", from the output window or the main
// window's menu) and is put back to the system's default printer at start-up, when a report is
// shown and when the output window closes.
#include <QString>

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
    // Starts a job and gives the painter of its first sheet, or nullptr with `error` set when the
    // printer refuses the job.
    virtual QPainter* StartJob(const QString& title, bool landscape, QString* error) = 0;
    // Starts the next sheet of the running job; false with `error` when the printer refuses.
    virtual bool NewSheet(QString* error) = 0;
    // Ends the running job (also after a cancel or an error).
    virtual void EndJob() = 0;
    // The printer choice returns to the system's default printer.
    virtual void UseDefaultPrinter() = 0;
};

// The jobs of the program's one printer.
class SystemPrintJobs : public PrintJobs {
public:
    SystemPrintJobs();
    ~SystemPrintJobs() override;
    QPainter* StartJob(const QString& title, bool landscape, QString* error) override;
    bool NewSheet(QString* error) override;
    void EndJob() override;
    void UseDefaultPrinter() override;

private:
    QPainter* painter_;
};
