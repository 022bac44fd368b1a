#include "output/ui/Printer.h"
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

QString NoPrinterText() {
    return QStringLiteral(
        "Es ist kein Drucker eingerichtet. Bitte unter \"Drucker Setup\" einen Drucker wählen.");
}

PrinterChoice& ProgramPrinter() {
    static PrinterChoice choice;
    return choice;
}

PrintOptions PrinterJobOptions(const PrinterChoice& choice) {
    PrintOptions options;
    const auto add = [&options](const char* name, const QString& value) {
        if (!value.isEmpty()) options.append({QByteArray(name), value.toUtf8()});
    };
    add("media", choice.media);
    add("sides", choice.sides);
    add("print-color-mode", choice.colorMode);
    return options;
}

// The file is written whole or not at all: a cancelled or failed job leaves the file that was
// there before.
struct SystemPrintJobs::FileJob {
    QSaveFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    explicit FileJob(const QString& path) : file(path) {}
};

SystemPrintJobs::SystemPrintJobs(std::shared_ptr<PrintSystem> system) : system_(std::move(system)) {
    if (!system_) system_ = MakeCupsPrintSystem();
}

SystemPrintJobs::~SystemPrintJobs() {
    if (fileJob_ && fileJob_->painter.isActive()) fileJob_->painter.end();
}

bool SystemPrintJobs::Check(QString* error) {
    run_.reset();
    file_.clear();
    const PrinterChoice choice = ProgramPrinter();
    if (choice.toFile) {
        file_ = choice.file;
        if (!file_.isEmpty()) return true;
        if (error) *error = NoPrinterText();
        return false;
    }
    QString queue = choice.queue;
    if (queue.isEmpty()) {
        // The system's default printer, asked for now on a thread of its own.
        const std::shared_ptr<PrintSystem> system = system_;
        const auto list = RunTimeLimited<PrinterList>([system] { return system->Printers(); },
                                                      system_->QuestionMs());
        if (!list || !list->answered) {
            if (error) *error = PrintSystemSilentText();
            return false;
        }
        queue = list->defaultQueue;
        if (queue.isEmpty()) {
            if (error) *error = NoPrinterText();
            return false;
        }
    }
    run_ = std::make_unique<QueuePrintRun>(*system_, queue, PrinterJobOptions(choice));
    run_->WatchSeconds = WatchSeconds;
    return run_->Check(error);
}

QStringList SystemPrintJobs::Watch(const std::function<bool()>& pump) {
    if (!run_) return {};
    const QStringList messages = run_->Watch(pump);
    run_.reset();
    return messages;
}

QPainter* SystemPrintJobs::StartJob(const QString& title, bool landscape, QString* error) {
    if (run_) return run_->StartJob(title, landscape, error);
    // Every copy writes the file anew, as a printer to a file does.
    fileJob_ = std::make_unique<FileJob>(file_);
    if (!fileJob_->file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                         .arg(QFileInfo(file_).fileName(), fileJob_->file.errorString());
        fileJob_.reset();
        return nullptr;
    }
    fileJob_->writer = std::make_unique<QPdfWriter>(&fileJob_->file);
    SetUpJobWriter(*fileJob_->writer, title, landscape);
    if (!fileJob_->painter.begin(fileJob_->writer.get())) {
        if (error)
            *error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.")
                         .arg(QFileInfo(file_).fileName());
        fileJob_.reset();
        return nullptr;
    }
    return &fileJob_->painter;
}

bool SystemPrintJobs::NewSheet(QString* error) {
    if (run_) return run_->NewSheet(error);
    if (fileJob_ && fileJob_->writer->newPage()) return true;
    if (error) *error = QStringLiteral("Der Drucker hat keine neue Seite begonnen.");
    return false;
}

bool SystemPrintJobs::EndJob(QString* error) {
    if (run_) return run_->EndJob(error);
    if (!fileJob_) return true;
    std::unique_ptr<FileJob> job = std::move(fileJob_);
    if (job->painter.isActive()) job->painter.end();
    job->writer.reset();
    if (job->file.commit()) return true;
    if (error)
        *error = QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                     .arg(QFileInfo(file_).fileName(), job->file.errorString());
    return false;
}

void SystemPrintJobs::UseDefaultPrinter() {
    // A running job keeps what it started with (its queue or file is taken at the check); the
    // default printer is looked up when the next run starts. A file chosen in the set-up belongs
    // to that choice as well.
    ProgramPrinter() = PrinterChoice();
}
