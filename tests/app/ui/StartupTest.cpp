// The start-up creates the long-lived windows after the main window in their fixed order, all
// hidden, and wires the main window's commands to them.
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "app/ui/Startup.h"
#include "language/ui/Formlang.h"
#include "support/TestSupport.h"
#include <QAction>
#include <gtest/gtest.h>

namespace {

const bool userStoreRedirected = RedirectUserStore();

TEST(Startup, LongLivedWindowsComeInTheirOrderHiddenAndReachableFromTheMainWindow) {
    TempProgramFolder folder; // the delivered files, no saved link
    DialogRecorder dialogs;
    TFormMain main;
    EXPECT_FALSE(main.MnProfile->isEnabled());
    EXPECT_FALSE(main.MnDruckerSetup->isEnabled());
    CreateStartupWindows(main);

    QStringList windows;
    for (QObject* child : main.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->isWindow()) continue;
        windows << w->objectName();
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }
    EXPECT_EQ(windows, (QStringList{"FormProfile", "FormPrint", "FormMail", "FormProfildialog",
                                    "FormDialogs", "FormEingang", "FormTCP"}));
    ASSERT_NE(EnsureLanguageWindow(), nullptr);
    EXPECT_FALSE(EnsureLanguageWindow()->isVisible());

    // Every command whose window now exists is offered.
    EXPECT_TRUE(main.MnProfile->isEnabled());
    EXPECT_TRUE(main.MnDruckerSetup->isEnabled());
    EXPECT_NE(main.acquisitionWindow(), nullptr);
    const MainChildren& c = main.Children();
    EXPECT_TRUE(c.CreateTableWindow && c.CreateDiagramWindow && c.PrintChild && c.TablePath &&
                c.ShowProfiles && c.PrinterSetup);
    // The delivered profile table opened without a word.
    EXPECT_TRUE(dialogs.requests.empty());
}

} // namespace
