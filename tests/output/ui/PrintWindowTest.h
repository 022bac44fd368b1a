#pragma once
// The output window's test fixture: print jobs go to a recorder that paints every sheet into a
// picture, so the tests see which page landed on which sheet of which job; mails go to a list.
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/ui/ModalHelper.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/ui/Mail.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace print_window_test {

constexpr int kSheetDpi = 40;

// Paints every sheet into a picture of an A4 sheet at 40 dpi.
class RecordingJobs : public PrintJobs {
public:
    struct Job {
        QString title;
        bool landscape = false;
        std::vector<std::shared_ptr<QImage>> sheets;
    };
    std::vector<Job> jobs;
    int defaultPrinterCalls = 0;
    QString refusal;                        // when set, every job is refused with this text
    std::function<void(int sheet)> onSheet; // called when sheet n (0-based) of a job has begun
    std::function<void()> onEndJob;         // called when a job has ended

    QPainter* StartJob(const QString& title, bool landscape, QString* error) override {
        if (!refusal.isEmpty()) {
            *error = refusal;
            return nullptr;
        }
        jobs.push_back({title, landscape, {}});
        BeginSheet();
        return &painter_;
    }
    bool NewSheet(QString*) override {
        painter_.end();
        BeginSheet();
        return true;
    }
    bool EndJob(QString*) override {
        painter_.end();
        if (onEndJob) onEndJob();
        return true;
    }
    void UseDefaultPrinter() override { ++defaultPrinterCalls; }

private:
    void BeginSheet() {
        Job& job = jobs.back();
        const QSize a4(OutputRound(210 / 25.4 * kSheetDpi), OutputRound(297 / 25.4 * kSheetDpi));
        auto sheet =
            std::make_shared<QImage>(job.landscape ? a4.transposed() : a4, QImage::Format_RGB32);
        sheet->fill(Qt::white);
        sheet->setDotsPerMeterX(OutputRound(kSheetDpi / 0.0254));
        sheet->setDotsPerMeterY(OutputRound(kSheetDpi / 0.0254));
        job.sheets.push_back(sheet);
        painter_.begin(sheet.get());
        if (onSheet) onSheet(int(job.sheets.size()) - 1);
    }
    QPainter painter_;
};

// A body page p carries a grey 20 mm square whose left edge stands 20 + 30 p mm right of the
// margin; every page ends with a page break.
inline QStringList Pages(int count) {
    QStringList s;
    for (int p = 0; p < count; ++p)
        s << QStringLiteral("XX%1").arg(20 + 30 * p) << QStringLiteral("RE020020")
          << QStringLiteral("PG");
    return s;
}

// The pages whose square shows on a sheet.
inline QList<int> Marks(const QImage& sheet) {
    QList<int> found;
    const double k = kSheetDpi / 25.4;
    for (int p = 0; p < 6; ++p) {
        const QPoint centre(OutputRound((10 + 20 + 30 * p + 10) * k), OutputRound(20 * k));
        if (sheet.valid(centre) && sheet.pixelColor(centre) == QColor(0xC0, 0xC0, 0xC0)) found << p;
    }
    return found;
}

inline void Report(const QStringList& lines) {
    ClearOutput();
    for (const QString& l : lines)
        AddOutputLine(l);
    ShowOutput();
}

inline void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = {5, 5}) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

struct Mail {
    int mode;
    QString sender, address;
    QStringList rows;
    QString subject;
};

class PrintWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RedirectUserStore();
        // Each test starts from the window's first placement, not one a test before it stored.
        QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
        form = InstallOutputWindow();
        auto recorder = std::make_unique<RecordingJobs>();
        jobs = recorder.get();
        form->SetPrintJobs(std::move(recorder));
        ownMailer = form->Mailer;
        form->Mailer = [this](int mode, const QString& sender, const QString& address,
                              const QStringList& rows, const QString& subject) {
            mails.push_back({mode, sender, address, rows, subject});
        };
    }
    void TearDown() override {
        delete form;
        ClearOutput();
    }
    bool CancelShown() const { return form->BtAbbruch->isVisibleTo(form); }

    DialogRecorder dialogs;
    TFormPrint* form = nullptr;
    RecordingJobs* jobs = nullptr;
    std::vector<Mail> mails;
    TFormPrint::MailSink ownMailer;
};

} // namespace print_window_test
