// F1 on every window of the program opens the help document the window names for itself; a
// window without one (about box, terms, message dialog) opens that of its owner or the program's.
#include "acquisition/ui/Aktuell.h"
#include "acquisition/ui/Eingang.h"
#include "app/Global.h"
#include "app/ui/About.h"
#include "app/ui/Desktop.h"
#include "app/ui/Dialogs.h"
#include "app/ui/Disclaim.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Profil.h"
#include "diagrams/ui/Profildialog.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "language/ui/Formlang.h"
#include "link/TcpBtle.h"
#include "link/ui/FormTCP.h"
#include "output/ui/Mail.h"
#include "output/ui/Print.h"
#include "support/TestSupport.h"
#include "tables/ui/Daten.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A namespace-scope constant, so the call runs during static initialisation, before any test's
// SetUp.
const bool userStoreRedirected = RedirectUserStore();

struct HelpTopicTest : ::testing::Test {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    TDesktopFilter filter;
    std::unique_ptr<TFormMain> main;

    void SetUp() override {
        ResetLanguageState();
        // One placeholder PDF per topic under Hilfe, so every topic a window names has a document
        // to open.
        for (const char* topic :
             {"kurim", "Tabelle", "Diagramm", "Anzeige", "Profil", "Schnittstelle", "Konfiguration",
              "Ausgabe", "Mail", "TCP", "Sprachverwaltung"})
            folder.write(QString("Hilfe/%1.pdf").arg(topic), "%PDF");
        // The opener stands in for the PDF viewer and notes each document it is asked to open.
        folder.write("opener", "#!/bin/sh\nbasename \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
        // The owner's execute right is needed for the script to be run as the opener.
        QFile::setPermissions(folder.file("opener"), QFileDevice::ReadOwner |
                                                         QFileDevice::ExeOwner |
                                                         QFileDevice::WriteOwner);
        // Set before the main window exists and unset in TearDown, so only this test's presses
        // reach the recording script.
        qputenv("KURIM_OPENER", folder.file("opener").toLocal8Bit());
        main = std::make_unique<TFormMain>();
        main->resize(1000, 700);
        main->show();
        main->activateWindow();
        // An ASSERT in SetUp stops the test here if the main window never becomes active, since
        // every F1 below depends on it.
        ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }, 2000));
    }
    void TearDown() override {
        qunsetenv("KURIM_OPENER");
        main->MdiArea->closeAllSubWindows();
        QCoreApplication::processEvents();
    }
    // Brings `window` to the front, presses F1 in it and returns the document opened.
    QString PressF1(QWidget* window) {
        window->show();
        window->raise();
        window->activateWindow();
        // Marker strings instead of a failure here let the EXPECT_EQ in the caller show which step
        // went wrong.
        if (!WaitFor([&] { return window->isActiveWindow(); }, 2000)) return "not in front";
        // The script appends a line per document, so only a line added after this count belongs to
        // this press.
        const int before = Opened().size();
        // The key goes where a real keystroke would, to the focus widget, and to the window itself
        // when nothing has focus.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
        // Polls for up to 3000 ms because the line appears only once the opener script has run.
        if (!WaitFor([&] { return Opened().size() > before; }, 3000)) return "nothing opened";
        return Opened().last();
    }
    QStringList Opened() const {
        // SkipEmptyParts drops the empty piece after the last newline, so each entry is one opened
        // file name.
        return QString::fromLocal8Bit(folder.read("opened")).split('\n', Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(HelpTopicTest, F1OnEveryWindowOpensItsTopic) {
    // The child windows of the main window, each in front in its turn.
    QFile::copy(folder.file("file.new"), folder.file("MESSUNG.DBF"));
    QMdiArea* area = main->MdiArea;
    const std::vector<std::pair<QWidget*, QString>> children = {
        {CreateTableWindow(area, folder.file("MESSUNG.DBF")), "Tabelle.pdf"},
        {CreateDiagramWindow(area, folder.file("MESSUNG.DBF")), "Diagramm.pdf"},
        {ShowTrendWindow(area), "Anzeige.pdf"},
        {ShowCurrentValues(area), "Anzeige.pdf"},
    };
    // F1 goes to the main window while each child is active; the topic must come from the child in
    // front, and the trend and current-value windows share Anzeige.pdf.
    for (const auto& [child, pdf] : children) {
        SCOPED_TRACE(child->objectName().toStdString());
        main->ActivateChild(child);
        QCoreApplication::processEvents();
        EXPECT_EQ(PressF1(main.get()), pdf);
    }

    // The windows of their own, owned by the main window or not.
    TBridgeClient bridge;
    // Each window is owned here and destroyed at the end of the test, whether or not the main
    // window is its parent.
    std::vector<std::pair<std::unique_ptr<QWidget>, QString>> windows;
    windows.emplace_back(std::make_unique<TFormEingang>(), "Schnittstelle.pdf");
    windows.emplace_back(std::make_unique<TFormKonfig>(main.get()), "Konfiguration.pdf");
    windows.emplace_back(std::make_unique<TFormProfile>(), "Profil.pdf");
    windows.emplace_back(std::make_unique<TFormProfildialog>(), "Profil.pdf");
    windows.emplace_back(std::make_unique<TFormPrint>(), "Ausgabe.pdf");
    windows.emplace_back(std::make_unique<TFormMail>(), "Mail.pdf");
    windows.emplace_back(std::make_unique<TFormTCP>(&bridge), "TCP.pdf");
    windows.emplace_back(std::make_unique<TFormlang>(), "Sprachverwaltung.pdf");
    // The about box, the terms and the message dialog name no topic of their own and fall back to
    // the program's document.
    windows.emplace_back(std::make_unique<TAboutBox>(main.get()), "kurim.pdf");
    windows.emplace_back(std::make_unique<TFormDisclaim>(), "kurim.pdf");
    windows.emplace_back(std::make_unique<TFormDialogs>(), "kurim.pdf");
    for (const auto& [window, pdf] : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(PressF1(window.get()), pdf);
        // Hidden so the next window can take the front in its turn.
        window->hide();
    }
}
