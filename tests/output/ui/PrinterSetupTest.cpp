// The printer set-up and the default printer against print servers that do not answer: one that
// accepts connections and never answers, one that refuses them, and none at all. Nothing here
// needs a print server on the machine; the window thread must stay free throughout.
#include "app/ui/ModalHelper.h"
#include "output/PrintScript.h"
#include "output/PrintSystem.h"
#include "output/ui/Print.h"
#include "output/ui/PrinterSetup.h"
#include "support/TestSupport.h"
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <iostream>

namespace {

// Passed to MakeCupsPrintSystem as the print system's time limit. The tests derive their bounds
// from it: with 1500, the answer must come within 2500 ms, the waits give up after 4500 ms, and
// kNotBlocked is 750 ms.
constexpr int kLimitMs = 1500; // the print system's time limit in these tests

// A print server address. `Silent` listens and never accepts: the kernel completes every
// connection and nothing ever answers. `Refusing` names a port nobody listens on. `None` names
// a local socket that does not exist, as on a machine without a print server.
class DeadServer {
public:
    enum Kind { Silent, Refusing, None };
    explicit DeadServer(Kind kind) {
        // For None there is no socket at all, so fd_ stays -1 and the destructor closes nothing.
        // The address is a path inside a fresh temporary folder that is never created.
        if (kind == None) {
            address = dir_.filePath("cups.sock");
            return;
        }
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // sin_port stays 0 from the value-initialisation, so bind lets the kernel pick a free
        // loopback port. getsockname then reads the chosen port back into `a`.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            ADD_FAILURE() << "no local port";
        // ntohs turns the port from network byte order into the number used in the address text.
        address = QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port));
        // Silent keeps the bound socket listening, with a backlog of 64, and never accepts.
        // Refusing closes it right away, so the port it was given has no listener.
        if (kind == Silent) {
            ::listen(fd_, 64);
        } else {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~DeadServer() {
        if (fd_ >= 0) ::close(fd_);
    }
    QString address;

private:
    // Held for the object's lifetime so that the None address points into a folder that exists but
    // holds no socket.
    QTemporaryDir dir_;
    int fd_ = -1;
};

// The longest time the window thread's event loop went without serving a 10-ms timer.
class LoopGapMeter {
public:
    // The timer fires every 10 ms. Each timeout records the time since the previous one, so a loop
    // held for 700 ms shows up as a gap of about 700.
    LoopGapMeter() {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.elapsed() - last_);
            last_ = clock_.elapsed();
        });
        timer_.start(10);
    }
    // Also counts the time since the last timeout, so a block that is still going on when this is
    // read is not missed.
    qint64 Longest() const { return std::max(longest_, clock_.elapsed() - last_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Blocking would hold the loop for the whole time limit; this bound only tells the two apart.
constexpr qint64 kNotBlocked = kLimitMs / 2;

// Builds a choice that names only a queue, with every other field at its default. It serves both
// as the dialog's starting choice and as the expected Choice() result.
PrinterChoice Queue(const QString& name) {
    PrinterChoice c;
    c.queue = name;
    return c;
}

// findText returns -1 when the PDF-file entry is absent, which is why the test asserts a
// non-negative index before using it.
int FileEntry(const TFormPrinterSetup& d) {
    return d.EditDrucker->findText(QStringLiteral("In eine PDF-Datei drucken"));
}

TEST(PrinterSetupDialog, APrintSystemThatDoesNotAnswerIsNamedAndThePdfFileStaysOnOffer) {
    const struct {
        const char* name;
        DeadServer::Kind kind;
    } cases[] = {{"accepts, never answers", DeadServer::Silent},
                 {"refuses", DeadServer::Refusing},
                 {"none at all", DeadServer::None}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop, so each case gets its own socket or folder, and these are
        // released at the end of the iteration.
        DeadServer server(c.kind);
        LoopGapMeter meter;
        QElapsedTimer clock;
        clock.start();
        TFormPrinterSetup dialog(MakeCupsPrintSystem(kLimitMs, server.address), {}, 1, false);
        dialog.show();
        // Asking() is already true right after show(), so the printer query has not finished
        // inside the constructor.
        EXPECT_TRUE(dialog.Asking());
        // The wait allows kLimitMs + 3000 so that a slow answer can still be measured. The tighter
        // kLimitMs + 1000 bound is checked separately below.
        EXPECT_TRUE(WaitFor([&] { return !dialog.Asking(); }, kLimitMs + 3000));
        const qint64 answeredAfter = clock.elapsed();
        EXPECT_EQ(dialog.LabelStatus->text(), "Das Drucksystem antwortet nicht.");
        EXPECT_LE(answeredAfter, kLimitMs + 1000);
        // The meter ran for the whole wait. A gap below kNotBlocked shows the query never held the
        // window thread for the time limit.
        EXPECT_LT(meter.Longest(), kNotBlocked);
        std::cout << "[ figures  ] " << c.name << ": answer after " << answeredAfter
                  << " ms, longest loop gap " << meter.Longest() << " ms\n";
        // Even with no answer, the PDF-file entry stays selectable. Choosing it yields toFile
        // together with a non-empty file path.
        ASSERT_GE(FileEntry(dialog), 0);
        dialog.EditDrucker->setCurrentIndex(FileEntry(dialog));
        EXPECT_TRUE(dialog.Choice().toFile);
        EXPECT_FALSE(dialog.Choice().file.isEmpty());
    }
}

// A print system that answers with a fixed list.
class ListedPrintSystem : public PrintSystem {
public:
    // Returned unchanged by Printers(). The other overrides answer at once, with Accepting, job 0
    // and Done.
    PrinterList list;
    Printer CheckPrinter(const QString&) override { return Printer::Accepting; }
    int Submit(const QString&, const QString&, const QString&, const PrintOptions&,
               QString*) override {
        return 0;
    }
    Job JobState(int) override { return Job::Done; }
    PrinterList Printers() override { return list; }
};

TEST(PrinterSetupDialog, TheAnswerFillsPrintersAndTheirOptions) {
    auto system = std::make_shared<ListedPrintSystem>();
    system->list.answered = true;
    system->list.defaultQueue = "Buero";
    // Labor comes with empty option lists. Buero offers two media, two sides settings and two
    // colour settings, with the first of each as its default.
    system->list.printers = {{"Labor", "Laserdrucker im Labor", false, {}, {}, {}, {}, {}, {}},
                             {"Buero",
                              {},
                              true,
                              {"iso_a4_210x297mm", "na_letter_8.5x11in"},
                              "iso_a4_210x297mm",
                              {"one-sided", "two-sided-long-edge"},
                              "one-sided",
                              {"color", "monochrome"},
                              "color"}};
    const struct {
        const char* name;
        PrinterChoice before;
        QString shown; // the printer selected once the answer is in
    } cases[] = {
        {"the default printer", {}, "Buero (Standard)"},
        {"a chosen queue", Queue("Labor"),
         "Labor – Laserdrucker im Labor – nimmt keine Aufträge an"},
        {"a queue that is gone", Queue("Weg"), "Buero (Standard)"},
        {"the PDF file", {{}, true, "/tmp/x.pdf", {}, {}, {}}, "In eine PDF-Datei drucken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFormPrinterSetup dialog(system, c.before, 1, false);
        ASSERT_TRUE(WaitFor([&] { return !dialog.Asking(); }));
        EXPECT_FALSE(dialog.LabelStatus->isVisibleTo(&dialog));
        // Three entries: the two listed printers plus the PDF-file entry. This holds in every
        // case, whatever the starting choice.
        EXPECT_EQ(dialog.EditDrucker->count(), 3);
        EXPECT_EQ(dialog.EditDrucker->currentText(), c.shown);
    }

    // Copies 4 and landscape true go in through the constructor and must come back unchanged from
    // Copies() and Landscape().
    TFormPrinterSetup dialog(system, {}, 4, true);
    ASSERT_TRUE(WaitFor([&] { return !dialog.Asking(); }));
    EXPECT_EQ(dialog.EditPapier->currentText(), "A4 (210 × 297 mm)");
    EXPECT_EQ(dialog.EditPapier->itemText(1), "Letter (8,5 × 11 in)");
    EXPECT_EQ(dialog.EditSeiten->currentText(), "Einseitig");
    // Choosing index 1 in paper, sides and colour puts the second keyword of each list into
    // Choice(). Choice() holds the raw keywords, not the texts shown.
    dialog.EditPapier->setCurrentIndex(1);
    dialog.EditSeiten->setCurrentIndex(1);
    dialog.EditFarbe->setCurrentIndex(1);
    EXPECT_EQ(dialog.Choice(),
              (PrinterChoice{
                  "Buero", false, {}, "na_letter_8.5x11in", "two-sided-long-edge", "monochrome"}));
    EXPECT_EQ(dialog.Copies(), 4);
    EXPECT_TRUE(dialog.Landscape());
    // A queue that tells no options sends none.
    dialog.EditDrucker->setCurrentIndex(0);
    EXPECT_FALSE(dialog.EditPapier->isEnabled());
    EXPECT_EQ(dialog.Choice(), Queue("Labor"));
}

class SilentServerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RedirectUserStore();
        QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
        form = InstallOutputWindow();
        form->SetPrintJobs(
            std::make_unique<SystemPrintJobs>(MakeCupsPrintSystem(kLimitMs, server.address)));
    }
    void TearDown() override {
        delete form;
        ClearOutput();
        // Resets the program-wide printer choice so that a file or queue chosen in one test does
        // not carry over into the next.
        ProgramPrinter() = {};
    }
    // Writes one title line followed by a text line and a page break per page, so `pages` pages
    // come out.
    void Report(int pages) {
        ClearOutput();
        AddOutputLine("TIKessel 3");
        for (int p = 0; p < pages; ++p) {
            AddOutputLine(QStringLiteral("T+Seite %1").arg(p + 1));
            AddOutputLine("PG");
        }
        ShowOutput();
    }
    // Opens the set-up from the window, waits for the print system's answer and takes `act`'s
    // settings.
    void SetUpPrinter(const std::function<void(TFormPrinterSetup&)>& act) {
        // The handler is installed before the click that opens the dialog. It waits for the print
        // system's answer before applying `act` and accepting.
        OnModal([&](QWidget* w) {
            auto* d = dynamic_cast<TFormPrinterSetup*>(w);
            ASSERT_NE(d, nullptr);
            WaitFor([d] { return !d->Asking(); }, kLimitMs + 3000);
            act(*d);
            d->accept();
        });
        form->BtSetup->click();
    }
    DeadServer server{DeadServer::Silent};
    DialogRecorder dialogs;
    TFormPrint* form = nullptr;
};

TEST_F(SilentServerWindowTest, ReportsSetUpAndPrintingNeverWaitForTheServer) {
    LoopGapMeter meter;
    QElapsedTimer clock;
    clock.start();
    // A report and closing the window put the default printer back without asking anyone.
    Report(2);
    form->close();
    Report(1);
    const qint64 reports = clock.elapsed();
    EXPECT_LT(reports, kNotBlocked);

    QString status;
    // The status text is copied inside the handler, because the dialog exists only while the
    // handler runs.
    SetUpPrinter([&](TFormPrinterSetup& d) {
        status = d.LabelStatus->text();
        d.EditKopien->setValue(2);
        d.RbQuer->setChecked(true);
    });
    EXPECT_EQ(status, "Das Drucksystem antwortet nicht.");
    EXPECT_EQ(form->Copies(), 2);
    EXPECT_TRUE(form->Renderer.Landscape);

    // Printing on the default printer: the run asks which one that is, and is told no answer.
    form->ButtonPrint->click();
    // Exactly one message is expected: the run asks for the default printer and gets no answer.
    EXPECT_EQ(dialogs.texts(), QStringList{"Das Drucksystem antwortet nicht."});
    EXPECT_FALSE(form->Busy());
    EXPECT_LT(meter.Longest(), kNotBlocked);
    std::cout << "[ figures  ] reports and close " << reports << " ms; set-up and print run: "
              << "longest loop gap " << meter.Longest() << " ms\n";
}

TEST_F(SilentServerWindowTest, PrintingIntoAPdfFileWritesTheWholeFileOrNone) {
    QTemporaryDir dir;
    const QString good = dir.filePath("ausdruck.pdf");
    // This path lies in a subfolder that does not exist, so the file there cannot be written.
    const QString unreachable = dir.filePath("fehlt/ausdruck.pdf");
    Report(3);
    for (const QString& path : {good, unreachable}) {
        SCOPED_TRACE(path.toStdString());
        // Cleared on each pass, so after the loop only the unreachable path's messages remain.
        dialogs.requests.clear();
        SetUpPrinter([&](TFormPrinterSetup& d) {
            d.EditDrucker->setCurrentIndex(FileEntry(d));
            d.EditDatei->setText(path);
        });
        ASSERT_TRUE(ProgramPrinter().toFile);
        form->BtDruckAlle->click();
        EXPECT_FALSE(form->Busy());
    }
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three pages means all three pages of the report reached the good file.
    EXPECT_EQ(PdfPageCount(file.readAll()), 3);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("kann nicht geschrieben werden"));
    // Only the good file exists, so the failed run created neither the missing folder nor a
    // partial file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"ausdruck.pdf"});
}

// Keywords of the form prefix_name_WxHunit become a capitalised name followed by the size, with a
// decimal comma. A keyword that lacks the unit, such as iso_a4_210x297, or has no underscores at
// all comes back unchanged.
TEST(PrinterSetupDialog, MediaNamesAreReadable) {
    const struct {
        const char* keyword;
        const char* text;
    } cases[] = {{"iso_a4_210x297mm", "A4 (210 × 297 mm)"},
                 {"na_legal_8.5x14in", "Legal (8,5 × 14 in)"},
                 {"custom_min_3x5in", "Min (3 × 5 in)"},
                 {"oe_photo-l_3.5x5in", "Photo-l (3,5 × 5 in)"},
                 {"A4", "A4"},
                 {"iso_a4_210x297", "iso_a4_210x297"}};
    // The keyword is streamed into the failure message so the failing case can be identified.
    for (const auto& c : cases)
        EXPECT_EQ(MediaText(c.keyword), QString::fromUtf8(c.text)) << c.keyword;
}

} // namespace
