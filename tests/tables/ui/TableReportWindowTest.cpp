// The table report from the table window, through the main window's print command: headings
// from the window's message list, the warning in the interface language, the grid back on the
// first row.
#include "app/ui/Main.h"
#include "app/StrHolder.h"
#include "app/ui/ModalHelper.h"
#include "app/ui/PrintChild.h"
#include "language/Language.h"
#include "output/PrintScript.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/TableReport.h"
#include "tables/ui/Daten.h"
#include <QAction>
#include <QMdiArea>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Initialised when the file loads, so RedirectUserStore runs once before any test here starts.
const bool userStoreRedirected = RedirectUserStore();

TEST(TableReportWindow, MainWindowPrintsTheActiveTableWindow) {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    ResetLanguageState();
    const QString path = folder.file("MESSUNG.DBF");
    CreateTableFromTemplate(path);
    {
        DbfTable t;
        t.OpenPath(path);
        int n = 0;
        // Two rows in ppm and one in mg/m3 give the table mixed units, which is what makes the
        // print command show the warning checked below.
        for (const char* unit : {"ppm", "ppm", "mg/m3"}) {
            t.Append();
            t.SetInt("NUMMER", ++n);
            t.SetText("EinheitTox", unit);
            t.Post();
        }
    }

    TFormMain main;
    main.show();
    MainChildren children;
    children.CreateTableWindow = [](QMdiArea* a, const QString& p) -> QWidget* {
        return CreateTableWindow(a, p);
    };
    children.PrintChild = PrintChildWindow; // as at start-up
    main.SetChildren(children);
    // The window is made directly, not through a file dialog, so main.TableWindow is set by hand
    // and the recorder holds no request before printing.
    auto* w = qobject_cast<TFormdaten*>(children.CreateTableWindow(main.MdiArea, path));
    ASSERT_NE(w, nullptr);
    main.TableWindow = w;
    // The print menu entry is enabled only after UpdateMenuItems sees an active subwindow, so the
    // wait comes first.
    ASSERT_TRUE(WaitFor([&] { return main.MdiArea->activeSubWindow() != nullptr; }, 2000));
    main.UpdateMenuItems();
    ASSERT_TRUE(main.MnDrucken->isEnabled());

    // An English interface: translated headings and the English warning.
    GermanLanguage = false;
    // Overwritten entries of the window's message list become the headings, as TR007No. and
    // TR015TAir in the header lines show.
    w->StrHolder1->Strings[6] = "No.";
    w->StrHolder1->Strings[9] = "TAir";
    // Starting on the last row lets the checks after printing show that the grid goes back to row
    // 0.
    w->BtLast->click();
    ASSERT_EQ(w->DBGrid1->currentIndex().row(), 2);
    int shownWithDialogs = -1;
    // The hook counts the dialog requests at the moment the preview appears; one means the warning
    // came first.
    SetShowOutputHook([&] { shownWithDialogs = int(dialogs.requests.size()); });
    main.MnDrucken->trigger();
    SetShowOutputHook({});

    EXPECT_EQ(shownWithDialogs, 1); // the warning came before the preview
    EXPECT_EQ(dialogs.texts(), QStringList{TableMixedUnitsMessage(false)});
    const OutputDocument& doc = CurrentOutput();
    EXPECT_TRUE(doc.HeaderLines.contains("T+MESSUNG.DBF"));
    EXPECT_TRUE(doc.HeaderLines.contains("TR007No."));
    EXPECT_TRUE(doc.HeaderLines.contains("TR015TAir"));
    EXPECT_TRUE(doc.BodyOf(0).contains("TR0073"));
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 0);
    EXPECT_EQ(w->Table()->Position(), 0);
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 3);

    main.MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetLanguageState();
}

} // namespace
