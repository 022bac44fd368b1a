// The runs of the output window: printing, the PDF file, mailing and the output files. Each run
// keeps the window alive while it works page by page, shows its progress in the status line and
// can be cancelled; a report that arrives meanwhile waits for the run to end (the run state is
// PrintRun's). The PDF file, the PDF mail and loading a file go on a worker thread (a single page
// may take seconds); printing and the text mail go page by page on the window thread.
#include "app/DialogHook.h"
#include "app/Utils.h"
#include "output/OutputExport.h"
#include "output/OutputFile.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "output/ui/PrinterSetup.h"
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

const QString kPdfFilter = QStringLiteral("PDF-Dateien (*.pdf);;Alle Dateien (*)");
const QString kOutputFilter = QStringLiteral("Druckdateien (*.pmt);;Alle Dateien (*)");

// The hourglass for the length of a scope, also when the scope is left by an exception.
struct WaitCursor {
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Asks for a file to write or read; empty when the user declined. `last` is offered and
// remembers the choice.
QString AskFile(DialogKind kind, const QString& caption, const QString& filter, QString& last,
                const QString& suffix = {}) {
    const DialogAnswer a = RunDialog({kind, {}, caption, {}, filter, last, suffix});
    if (!a.accepted || a.text.isEmpty()) return {};
    last = a.text;
    return a.text;
}

} // namespace

void TFormPrint::FollowRun() {
    connect(run_, &::PrintRun::Started, this, [this](const QString& status) {
        PanelPrint->setCurrentWidget(BtAbbruch);
        LabelStatus->setText(status);
        LabelStatus->setVisible(true);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    });
    connect(run_, &::PrintRun::StatusChanged, LabelStatus, &QLabel::setText);
    connect(run_, &::PrintRun::Ended, this, [this] {
        QGuiApplication::restoreOverrideCursor();
        LabelStatus->setVisible(false);
        PanelPrint->setCurrentIndex(0);
    });
    // A report that arrived during the run waited for its orientation until now.
    connect(run_, &::PrintRun::Idle, this, &TFormPrint::SyncOrientation);
    // A later report may have replaced the one that asked to be mailed.
    connect(run_, &::PrintRun::MailDue, this, [this] {
        if (Document().MailMode >= 2) MailRun();
    });
}

void TFormPrint::BtAbbruchClick() {
    run_->Cancel();
}

void TFormPrint::ButtonPrintClick() {
    PrintRun(false, Copies());
}

void TFormPrint::BtDruckAlleClick() {
    PrintRun(true, Copies());
}

void TFormPrint::PrintRun(bool allPages, int copies) {
    if (!run_->Begin(QStringLiteral("Druck läuft"))) return;
    copies = std::max(1, copies);
    const int remembered = ShownPage;
    Renderer.Target = OutputTarget::Printer;
    QString error;
    bool jobOpen = false;
    QStringList fate; // what the print system made of the jobs
    try {
        // A printer that takes no jobs, or a print system that does not answer, is told before
        // anything is drawn.
        if (!jobs_->Check(&error)) copies = 0;
        for (int copy = 1; copy <= copies && !run_->CancelRequested() && error.isEmpty(); ++copy) {
            // A cancel pressed while the previous copy was drawn ends the run before the next
            // job starts: no further job, not even an empty sheet.
            if (copy > 1 && !run_->Pump()) break;
            QPainter* painter = jobs_->StartJob(Document().Title, Renderer.Landscape, &error);
            if (!painter) break;
            jobOpen = true;
            if (allPages) {
                // The document is read anew for every page: a report may replace it meanwhile.
                for (int page = 0; page <= Document().LastPage; ++page) {
                    if (page > 0 && !jobs_->NewSheet(&error)) break;
                    run_->SetStatus(QStringLiteral("Druck %1/%2: Seite %3/%4")
                                        .arg(copy)
                                        .arg(copies)
                                        .arg(page + 1)
                                        .arg(Document().LastPage + 1));
                    if (!run_->Pump()) break;
                    ShownPage = page;
                    Renderer.RenderPage(Document(), page, painter);
                }
            } else {
                run_->SetStatus(QStringLiteral("Druck %1/%2").arg(copy).arg(copies));
                Renderer.RenderPage(Document(), std::clamp(remembered, 0, Document().LastPage),
                                    painter);
            }
            jobOpen = false;
            jobs_->EndJob(&error);
        }
        if (copies > 0) {
            run_->SetStatus(QStringLiteral("Warte auf das Drucksystem"));
            fate = jobs_->Watch([this] { return run_->Pump(); });
        }
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // Always: the job ends, the preview comes back with the page shown before.
    if (jobOpen) jobs_->EndJob(nullptr);
    Renderer.Target = OutputTarget::Preview;
    ShownPage = remembered;
    PageDisplay();
    Redraw();
    run_->End();
    if (!error.isEmpty()) fate.prepend(error);
    fate.removeDuplicates();
    if (!fate.isEmpty()) ErrorBox(fate.join(QLatin1Char('\n')));
    run_->CarryOutPendingMail();
}

void TFormPrint::MailRun() {
    if (run_->Busy()) return;
    OutputDocument& d = Document();
    if (!d.MailAddress.contains(QLatin1Char('@'))) {
        ErrorBox(QStringLiteral("Keine gültige Email-Adresse (") + d.MailAddress +
                 QStringLiteral(")"));
        return;
    }
    run_->Begin(QStringLiteral("Email wird vorbereitet"));
    const int remembered = ShownPage;
    QStringList rows;
    QString error;
    try {
        // Drawing every page also executes the pages' mail lines: sender and subject are known
        // afterwards. A cancel keeps the rows made so far.
        rows = MakeTextImage(
            d, Renderer,
            [this](int page, int count) {
                run_->SetStatus(QStringLiteral("Email: Seite %1/%2").arg(page + 1).arg(count));
                if (!run_->Pump()) return false;
                ShownPage = page;
                return true;
            },
            &error);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        rows = Renderer.TextImage;
    }
    Renderer.Target = OutputTarget::Preview;
    ShownPage = remembered;
    PageDisplay();
    Redraw();
    // The run is over before the mail leaves: the assistant is a window of its own.
    run_->End();
    if (!error.isEmpty()) {
        ErrorBox(error);
        run_->CarryOutPendingMail();
        return;
    }
    run_->WhileMailing([&] {
        if (Mailer) Mailer(d.MailMode, d.MailSender, d.MailAddress, rows, d.MailSubject);
    });
    run_->CarryOutPendingMail();
}

bool TFormPrint::PdfRun(const QString& path) {
    if (!run_->Begin(QStringLiteral("PDF wird geschrieben"))) return false;
    // A cancel pressed before the run started is seen before the first page.
    run_->Pump();
    QString error;
    bool ok = false;
    try {
        ok = run_->DrawBesideWindow(
            Document(), Renderer, QStringLiteral("PDF: Seite %1/%2"),
            [&](OutputDocument& d, PageRenderer& r, const ExportProgress& p) {
                return WritePdf(d, r, path, &error, p);
            });
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The worker drew copies: the preview has not changed and needs no new drawing.
    const bool cancelled = run_->CancelRequested();
    run_->End();
    if (!ok && !cancelled) ErrorBox(error);
    run_->CarryOutPendingMail();
    return ok;
}

void TFormPrint::UpdatePdfMailButton() {
    BtPdfEmail->setVisible(PdfMailProgramFound(ConfiguredPdfMailMode()));
}

void TFormPrint::PdfMailRun() {
    if (!run_->Begin(QStringLiteral("PDF-Email wird vorbereitet"))) return;
    run_->Pump();
    PdfMailing mailing;
    QString error;
    bool ok = false;
    try {
        // The PDF and the message are written beside the window; only the question about a
        // large PDF and the start of the mail program are the window's.
        ok = run_->DrawBesideWindow(
            Document(), Renderer, QStringLiteral("PDF-Email: Seite %1/%2"),
            [&](OutputDocument& d, PageRenderer& r, const ExportProgress& p) {
                return PreparePdfMail(d, r, loadedFile_, reportTable_, &mailing, &error, p);
            });
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    run_->End();
    if (!ok) {
        if (!error.isEmpty()) ErrorBox(error);
        run_->CarryOutPendingMail();
        return;
    }
    run_->WhileMailing([&] { SendPdfMail(mailing); });
    run_->CarryOutPendingMail();
}

void TFormPrint::BtPdfEmailClick() {
    PdfMailRun();
}

void TFormPrint::BtEmailClick() {
    MailRun();
}

void TFormPrint::BtPdfClick() {
    if (run_->Busy()) return;
    const QString path = AskFile(DialogKind::SaveFile, QStringLiteral("Als PDF-Datei speichern"),
                                 kPdfFilter, lastPdf_, QStringLiteral("pdf"));
    if (!path.isEmpty()) PdfRun(path);
}

void TFormPrint::BtSetupClick() {
    // The main window's menu stays usable while a run processes events; the running job keeps
    // the printer and the page settings it started with.
    if (run_->Busy()) {
        InfoBox(QStringLiteral("Es wird gerade gedruckt. Der Drucker kann eingerichtet werden, "
                               "wenn der Druck beendet ist."));
        return;
    }
    std::shared_ptr<PrintSystem> system = jobs_->System();
    if (!system) system = MakeCupsPrintSystem();
    TFormPrinterSetup dialog(system, ProgramPrinter(), Copies(), Renderer.Landscape,
                             isVisible() ? this : parentWidget());
    if (dialog.exec() != QDialog::Accepted) return;
    ProgramPrinter() = dialog.Choice();
    EditKopien->setValue(dialog.Copies());
    if (dialog.Landscape() != Renderer.Landscape) OrientationClick(dialog.Landscape());
    FormLayout();
}

// --- output files ----------------------------------------------------------------------------

void TFormPrint::BtSaveClick() {
    if (run_->Busy()) return;
    const QString path = AskFile(DialogKind::SaveFile, QStringLiteral("Ausdruck speichern"),
                                 kOutputFilter, lastFile_, QStringLiteral("pmt"));
    if (path.isEmpty()) return;
    QString error;
    bool ok;
    {
        WaitCursor wait;
        ok = SaveOutputFile(Document(), path, &error);
    }
    if (!ok) ErrorBox(error);
}

void TFormPrint::BtLoadClick() {
    if (run_->Busy()) return;
    const QString path =
        AskFile(DialogKind::OpenFile, QStringLiteral("Aus Datei laden"), kOutputFilter, lastFile_);
    if (!path.isEmpty()) LoadFile(path);
}

void TFormPrint::LoadFile(const QString& path) {
    // Reading, checking and collecting a large file takes seconds: it runs on a thread of its
    // own into a document apart, while the window goes on (the 1-s samples are taken on this
    // thread). A file that is no output file, cannot be read, or has too many pages leaves the
    // shown output as it is.
    struct Loaded {
        bool ok = false;
        QString error;
        OutputDocument document;
    };
    if (!run_->Begin(QStringLiteral("Datei wird geladen"))) return;
    auto loaded = std::make_shared<Loaded>();
    const bool done = run_->AwaitBesideWindow(
        [loaded, path] { loaded->ok = LoadOutputFile(loaded->document, path, &loaded->error); });
    run_->End();
    // Cancelled, or a report arrived meanwhile: the newer output stays.
    if (!done) {
        run_->CarryOutPendingMail();
        return;
    }
    if (!loaded->ok) {
        ErrorBox(loaded->error);
        run_->CarryOutPendingMail();
        return;
    }
    // Loading does not finish like a report: the mail button stays as it is, and a mail mode in
    // the file starts no mailing.
    ClearOutput();
    Document() = std::move(loaded->document);
    loadedFile_ = path;
    setWindowTitle(Document().Caption);
    SyncOrientation();
    if (!isVisible()) show();
    FormLayout();
    ShownPage = 0;
    PageDisplay();
    Redraw();
}
