// Stored window placements on the screens there are (the offscreen platform has one screen).
#include "app/Global.h"
#include "support/TestSupport.h"
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <gtest/gtest.h>

// Each case stores a rectangle mostly or wholly off the screen. The fitted one must show at least
// 50 x 30 pixels of itself on the primary screen's available area and be no larger than that area.
TEST(Placement, StoredRectanglesAreBroughtOntoAScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside(screen.x() + 10, screen.y() + 10, screen.width() / 2, screen.height() / 2);
    struct Case {
        const char* what;
        qint64 left, top, width, height;
    } cases[] = {
        {"far right", 2147483647, 10, 400, 300},
        {"far up and huge", 10, -2147483648LL, 2147483647, 2147483647},
        {"just off the left edge", screen.left() - 5000, screen.top(), 400, 300},
    };
    // The fields are qint64, so values at and beyond the int range reach FitToScreens as they are:
    // a left edge of 2147483647, a top of -2147483648 with width and height of 2147483647, and a
    // left edge 5000 pixels before the screen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect r = FitToScreens(c.left, c.top, c.width, c.height);
        const QRect seen = r.intersected(screen);
        EXPECT_TRUE(seen.width() >= 50 && seen.height() >= 30 && r.width() <= screen.width() &&
                    r.height() <= screen.height())
            << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        EXPECT_GT(r.width(), 0);
    }
    // A placement on the screen stays as it was.
    EXPECT_EQ(FitToScreens(inside.x(), inside.y(), inside.width(), inside.height()), inside);
}

TEST(Placement, ReadPlacementOfTheUserStoreIsOnScreen) {
    TempProgramFolder home(false);
    WritePlacement(PlacementStore::UserStore, "PlacementTest", {QRect(0, 0, 300, 200), 0});
    {
        // The store as an edited file may leave it.
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        // Only Left and Top are overwritten, so the stored width and height stay 300 x 200. The
        // read must move the rectangle onto the screen without resizing it.
        s.beginGroup("PlacementTest");
        s.setValue("Left", 2147483647);
        s.setValue("Top", 2147483647);
    }
    const auto p = ReadPlacement(PlacementStore::UserStore, "PlacementTest");
    {
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        // The group is removed before the first ASSERT. An early return there would otherwise
        // leave the out-of-range placement in the store for later tests.
        s.remove("PlacementTest");
    }
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(p->rect));
    EXPECT_EQ(p->rect.size(), QSize(300, 200));
}
