// The runs of the output window: printing, the PDF file and mailing. Each run keeps the window
// alive while it works page by page, shows its progress in the status line and can be
// cancelled; a report that arrives meanwhile waits for the run to end. The PDF file and the PDF
// mail are drawn on a worker thread (a single page may take seconds); printing and the text
// mail go page by page on the window thread.
#include "app/DialogHook.h"
#include "app/Utils.h"
#include "output/OutputExport.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "output/ui/PrinterSetup.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>

namespace {
const QString kPdfFilter = QStringLiteral("PDF-Dateien (*.pdf);;Alle Dateien (*)");
} // namespace

void TFormPrint::BeginRun(const QString& status) {
    busy_ = true;
    CancelRequested = false;
    PanelPrint->setCurrentWidget(BtAbbruch);
    LabelStatus->setText(status);
    LabelStatus->setVisible(true);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void TFormPrint::EndRun() {
    QGuiApplication::restoreOverrideCursor();
    LabelStatus->setVisible(false);
    PanelPrint->setCurrentIndex(0);
    busy_ = false;
    SyncOrientation();
}

bool TFormPrint::Pump() {
    QCoreApplication::processEvents();
    return !CancelRequested;
}

void TFormPrint::RunPendingMail() {
    if (busy_ || !mailPending_) return;
    mailPending_ = false;
    if (Document().MailMode >= 2) MailRun();
}

void TFormPrint::BtAbbruchClick() {
    CancelRequested = true;
}

void TFormPrint::ButtonPrintClick() {
    PrintRun(false, Copies());
}

void TFormPrint::BtDruckAlleClick() {
    PrintRun(true, Copies());
}

void TFormPrint::PrintRun(bool allPages, int copies) {
    if (busy_) return;
    copies = std::max(1, copies);
    BeginRun(QStringLiteral("Druck läuft"));
    const int remembered = ShownPage;
    Renderer.Target = OutputTarget::Printer;
    QString error;
    bool jobOpen = false;
    QStringList fate; // what the print system made of the jobs
    try {
        // A printer that takes no jobs, or a print system that does not answer, is told before
        // anything is drawn.
        if (!jobs_->Check(&error)) copies = 0;
        for (int copy = 1; copy <= copies && !CancelRequested && error.isEmpty(); ++copy) {
            // A cancel pressed while the previous copy was drawn ends the run before the next
            // job starts: no further job, not even an empty sheet.
            if (copy > 1 && !Pump()) break;
            QPainter* painter = jobs_->StartJob(Document().Title, Renderer.Landscape, &error);
            if (!painter) break;
            jobOpen = true;
            if (allPages) {
                // The document is read anew for every page: a report may replace it meanwhile.
                for (int page = 0; page <= Document().LastPage; ++page) {
                    if (page > 0 && !jobs_->NewSheet(&error)) break;
                    LabelStatus->setText(QStringLiteral("Druck %1/%2: Seite %3/%4")
                                             .arg(copy)
                                             .arg(copies)
                                             .arg(page + 1)
                                             .arg(Document().LastPage + 1));
                    if (!Pump()) break;
                    ShownPage = page;
                    Renderer.RenderPage(Document(), page, painter);
                }
            } else {
                LabelStatus->setText(QStringLiteral("Druck %1/%2").arg(copy).arg(copies));
                Renderer.RenderPage(Document(), std::clamp(remembered, 0, Document().LastPage),
                                    painter);
            }
            jobOpen = false;
            jobs_->EndJob(&error);
        }
        if (copies > 0) {
            LabelStatus->setText(QStringLiteral("Warte auf das Drucksystem"));
            fate = jobs_->Watch([this] { return Pump(); });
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
    EndRun();
    if (!error.isEmpty()) fate.prepend(error);
    fate.removeDuplicates();
    if (!fate.isEmpty()) ErrorBox(fate.join(QLatin1Char('\n')));
    RunPendingMail();
}

void TFormPrint::WhileMailing(const std::function<void()>& send) {
    // The mail program may take a while, and the window goes on processing events meanwhile: a
    // second press must not send the mail twice, nor may another run start inside this one.
    struct Sending {
        TFormPrint* form;
        ~Sending() {
            form->busy_ = false;
            form->SyncOrientation();
        }
    } sending{this};
    busy_ = true;
    send();
}

void TFormPrint::MailRun() {
    if (busy_) return;
    OutputDocument& d = Document();
    if (!d.MailAddress.contains(QLatin1Char('@'))) {
        ErrorBox(QStringLiteral("Keine gültige Email-Adresse (") + d.MailAddress +
                 QStringLiteral(")"));
        return;
    }
    BeginRun(QStringLiteral("Email wird vorbereitet"));
    const int remembered = ShownPage;
    QStringList rows;
    QString error;
    try {
        // Drawing every page also executes the pages' mail lines: sender and subject are known
        // afterwards. A cancel keeps the rows made so far.
        rows = MakeTextImage(
            d, Renderer,
            [this](int page, int count) {
                LabelStatus->setText(QStringLiteral("Email: Seite %1/%2").arg(page + 1).arg(count));
                if (!Pump()) return false;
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
    EndRun();
    if (!error.isEmpty()) {
        ErrorBox(error);
        RunPendingMail();
        return;
    }
    WhileMailing([&] {
        if (Mailer) Mailer(d.MailMode, d.MailSender, d.MailAddress, rows, d.MailSubject);
    });
    RunPendingMail();
}

bool TFormPrint::RunBesideWindow(
    const QString& progressText,
    const std::function<bool(OutputDocument&, PageRenderer&, const ExportProgress&)>& work) {
    // The worker draws a copy of the document with a renderer of its own: the preview may draw
    // the shown page meanwhile, and a report that arrives replaces only the window's document.
    // The copy shares the packed lines with the document until one of them changes.
    auto document = std::make_unique<OutputDocument>(Document());
    auto renderer = std::make_unique<PageRenderer>();
    renderer->TakeDrawingStateOf(Renderer);
    std::atomic<int> page{0}, count{document->PageCount()};
    std::atomic<bool> cancel{CancelRequested};
    bool result = false;
    QString thrown;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work(*document, *renderer, [&](int p, int n) {
                page = p;
                count = n;
                return !cancel.load();
            });
        } catch (const std::exception& e) {
            thrown = QString::fromLocal8Bit(e.what());
        }
    }));
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer status;
    const auto report = [&] {
        LabelStatus->setText(progressText.arg(page.load() + 1).arg(count.load()));
        if (CancelRequested) cancel = true;
    };
    connect(&status, &QTimer::timeout, this, report);
    report();
    thread->start();
    status.start(100);
    loop.exec();
    // The loop also ends when the program quits: the worker is told to stop and waited for.
    cancel = cancel || !thread->isFinished();
    thread->wait();
    if (!thrown.isEmpty()) throw std::runtime_error(thrown.toStdString());
    return result;
}

bool TFormPrint::PdfRun(const QString& path) {
    if (busy_) return false;
    BeginRun(QStringLiteral("PDF wird geschrieben"));
    // A cancel pressed before the run started is seen before the first page.
    Pump();
    QString error;
    bool ok = false;
    try {
        ok = RunBesideWindow(QStringLiteral("PDF: Seite %1/%2"),
                             [&](OutputDocument& d, PageRenderer& r, const ExportProgress& p) {
                                 return WritePdf(d, r, path, &error, p);
                             });
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The worker drew copies: the preview has not changed and needs no new drawing.
    const bool cancelled = CancelRequested;
    EndRun();
    if (!ok && !cancelled) ErrorBox(error);
    RunPendingMail();
    return ok;
}

void TFormPrint::UpdatePdfMailButton() {
    BtPdfEmail->setVisible(PdfMailProgramFound(ConfiguredPdfMailMode()));
}

void TFormPrint::PdfMailRun() {
    if (busy_) return;
    BeginRun(QStringLiteral("PDF-Email wird vorbereitet"));
    Pump();
    PdfMailing mailing;
    QString error;
    bool ok = false;
    try {
        // The PDF and the message are written beside the window; only the question about a
        // large PDF and the start of the mail program are the window's.
        ok = RunBesideWindow(QStringLiteral("PDF-Email: Seite %1/%2"),
                             [&](OutputDocument& d, PageRenderer& r, const ExportProgress& p) {
                                 return PreparePdfMail(d, r, loadedFile_, reportTable_, &mailing,
                                                       &error, p);
                             });
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    EndRun();
    if (!ok) {
        if (!error.isEmpty()) ErrorBox(error);
        RunPendingMail();
        return;
    }
    WhileMailing([&] { SendPdfMail(mailing); });
    RunPendingMail();
}

void TFormPrint::BtPdfEmailClick() {
    PdfMailRun();
}

void TFormPrint::BtEmailClick() {
    MailRun();
}

void TFormPrint::BtPdfClick() {
    if (busy_) return;
    DialogRequest r{DialogKind::SaveFile,
                    {},
                    QStringLiteral("Als PDF-Datei speichern"),
                    {},
                    kPdfFilter,
                    lastPdf_,
                    QStringLiteral("pdf")};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    lastPdf_ = a.text;
    PdfRun(a.text);
}

void TFormPrint::BtSetupClick() {
    // The main window's menu stays usable while a run processes events; the running job keeps
    // the printer and the page settings it started with.
    if (busy_) {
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
