// The program's window icon: PNG pictures built into the program, so that a desktop without
// SVG support (Qt's SVG plugin is no dependency) shows it at every size it asks for.
#include "app/ui/Icons.h"
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

TEST(ProgramIcon, EverySizeADesktopAsksForIsDrawn) {
    const QIcon icon = ProgramIcon();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage picture = icon.pixmap(QSize(size, size), 1.0).toImage();
        ASSERT_EQ(picture.size(), QSize(size, size));
        // The blue ground of the icon at its centre row's left edge, not an empty picture.
        EXPECT_GT(qAlpha(picture.pixel(size / 8 + 1, size / 2)), 200);
    }
}
