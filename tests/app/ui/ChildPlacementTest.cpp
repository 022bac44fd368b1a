// Child windows of the main window: a stored placement comes back inside the main window's area,
// an arrangement neither squeezes the diagram and trend pictures below their minimum nor changes
// the placement a child stores, and a move by the user afterwards does.
#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/ui/Main.h"
#include "app/ui/MdiChild.h"
#include "app/ui/ModalHelper.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tables/ui/Daten.h"
#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

namespace {

const bool userStoreRedirected = RedirectUserStore();

std::string Str(const QRect& r) {
    return QString("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

QMdiSubWindow* Sub(QWidget* child) {
    return qobject_cast<QMdiSubWindow*>(child->parentWidget());
}

struct ChildPlacementTest : ::testing::Test {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    std::unique_ptr<TFormMain> main;

    void SetUp() override {
        ResetLanguageState();
        QFile::copy(folder.file("file.new"), folder.file("MESSUNG.DBF"));
        main = std::make_unique<TFormMain>();
        main->resize(1024, 600);
        main->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        main->MdiArea->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QRect Visible() const { return QRect(QPoint(0, 0), main->MdiArea->viewport()->size()); }
    TFormVerlauf* Trend() {
        TFormVerlauf* w = ShowTrendWindow(main->MdiArea);
        w->Timer1->stop();
        QCoreApplication::processEvents();
        return w;
    }
    TFormDiagramm* Diagram() {
        TFormDiagramm* w = CreateDiagramWindow(main->MdiArea, folder.file("MESSUNG.DBF"));
        w->Timer1->stop();
        QCoreApplication::processEvents();
        return w;
    }
};

} // namespace

TEST_F(ChildPlacementTest, StoredPlacementsAreFittedIntoTheArea) {
    // Stored on a larger screen: the trend lay at 700,300 900 x 700, the table far off.
    WritePlacement(PlacementStore::WindowStateFile, "Verlauf", {QRect(700, 300, 900, 700), 0});
    WritePlacement(PlacementStore::UserStore, "Daten", {QRect(3000, 2000, 640, 400), 0});
    TFormVerlauf* trend = Trend();
    EXPECT_TRUE(Visible().contains(Sub(trend)->geometry()))
        << Str(Sub(trend)->geometry()) << " in " << Str(Visible());
    EXPECT_GE(trend->PaintBox->width(), kMinimumPicture.width());
    EXPECT_GE(trend->PaintBox->height(), kMinimumPicture.height());
    // Maximised when activated, the table comes back from maximised inside the area as well.
    auto* table = CreateTableWindow(main->MdiArea, folder.file("MESSUNG.DBF"));
    QCoreApplication::processEvents();
    Sub(table)->showNormal();
    EXPECT_TRUE(Visible().contains(Sub(table)->geometry())) << Str(Sub(table)->geometry());
    // Its size as stored, unless the frame needs more for its content.
    EXPECT_EQ(Sub(table)->geometry().size(),
              QSize(640, 400).expandedTo(Sub(table)->minimumSizeHint()));
}

TEST_F(ChildPlacementTest, ArrangingKeepsTheMinimumAndThePlacementUntilTheUserMoves) {
    WritePlacement(PlacementStore::WindowStateFile, "Verlauf", {QRect(40, 30, 700, 450), 0});
    TFormDiagramm* diagram = Diagram();
    TFormVerlauf* trend = Trend();
    ShowCurrentValues(main->MdiArea);
    QCoreApplication::processEvents();
    const QRect before = Sub(trend)->geometry();
    ASSERT_EQ(before, QRect(40, 30, 700, 450));

    for (QAction* arrange : {main->MnUeberlappend, main->MnNebeneinander}) {
        SCOPED_TRACE(arrange->objectName().toStdString());
        arrange->trigger();
        QCoreApplication::processEvents();
        for (TDiagramBox* box : {diagram->PaintBox, trend->PaintBox}) {
            EXPECT_GE(box->width(), kMinimumPicture.width());
            EXPECT_GE(box->height(), kMinimumPicture.height());
        }
        EXPECT_NE(Sub(trend)->geometry(), before);
        EXPECT_EQ(ChildPlacement(trend)->NormalRect(), before);
    }
    // Tiled into an area too small for three minimum sizes: the area scrolls.
    EXPECT_TRUE(main->MdiArea->verticalScrollBar()->maximum() > 0 ||
                main->MdiArea->horizontalScrollBar()->maximum() > 0);

    // Closed as arranged: the placement before the arrangement is stored.
    Sub(trend)->close();
    QCoreApplication::processEvents();
    auto stored = ReadPlacement(PlacementStore::WindowStateFile, "Verlauf");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rect, before) << Str(stored->rect);

    // Arranged, then moved by the user: that place is stored.
    trend = Trend();
    main->MnUeberlappend->trigger();
    QCoreApplication::processEvents();
    Sub(trend)->move(Sub(trend)->pos() + QPoint(25, 15));
    const QRect moved = Sub(trend)->geometry();
    // Maximised and back again does not count as a move.
    Sub(trend)->showMaximized();
    Sub(trend)->showNormal();
    Sub(trend)->close();
    QCoreApplication::processEvents();
    stored = ReadPlacement(PlacementStore::WindowStateFile, "Verlauf");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rect, moved) << Str(stored->rect);
}

TEST_F(ChildPlacementTest, AMaximisedChildKeepsItsNormalPlacementWhenTheMainWindowIsResized) {
    WritePlacement(PlacementStore::WindowStateFile, "Diagramm", {QRect(20, 10, 600, 420), 0});
    TFormDiagramm* diagram = Diagram(); // maximised when created
    ASSERT_TRUE(Sub(diagram)->isMaximized());
    main->resize(900, 560);
    QCoreApplication::processEvents();
    EXPECT_EQ(ChildPlacement(diagram)->NormalRect(), QRect(20, 10, 600, 420));
    Sub(diagram)->close();
    QCoreApplication::processEvents();
    const auto stored = ReadPlacement(PlacementStore::WindowStateFile, "Diagramm");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rect, QRect(20, 10, 600, 420));
    EXPECT_EQ(stored->state, 2);
}
