// The texts of the delivered profiles fit: at the size kurim-cli draws, in a maximised diagram
// window of a 1366 x 768 main window and at the windows' smallest picture, no scale text runs out
// of its column, none overlaps another, none is set below 6 pt, and no time label touches the one
// before it.
#include "diagrams/Diagram.h"
#include "diagrams/DiagramTestTables.h"
#include "support/TestSupport.h"
#include <QFontMetrics>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// The paint box of the diagram window, maximised in a 1366 x 768 main window (as the window test
// measures it offscreen; that test checks the labels at the size it finds).
const QSize kMaximised(1366, 585);

} // namespace

TEST(DiagramLabels, DeliveredProfilesFitAtBothSizes) {
    const auto profiles = DeliveredDiagramProfiles(SourceDir() + "data/Profile.ADT");
    ASSERT_GE(profiles.size(), 4u);
    QImage device(1, 1, QImage::Format_RGB32); // the kind of picture drawn into
    // Also the smallest picture the diagram and trend windows allow (kMinimumPicture).
    for (QSize size : {QSize(635, 353), kMaximised, QSize(320, 240)})
        ExpectLabelsFit(profiles, size, &device);
}

TEST(DiagramLabels, TooWideTextsAreSetSmallerThenShortenedAndCrowdedTimeLabelsLeftOut) {
    QImage device(1, 1, QImage::Format_RGB32);
    // A long label, a scale whose values are long, eight scales with "5 min" on page 99.
    std::vector<ProfileEntry> entries(8);
    for (ProfileEntry& e : entries) {
        e.Messwert = 1;
        e.Bezeichnung = "O2";
        e.Von = 0;
        e.Bis = 25;
    }
    entries[0].Bezeichnung = "Abgastemperatur";
    entries[1].Von = -123456789;
    entries[1].Bis = 1;
    const DiagramLayout l = LayoutDiagram(entries, 635, 353, 0, 99);
    const DiagramTexts texts = PlanDiagramTexts(l, DiagramFonts(), &device);
    const auto find = [&](const QString& prefix, int column) {
        for (const DiagramText& t : texts.scales)
            if (t.rect.left() >= column * 30 && t.rect.right() < column * 30 + 30 &&
                t.text.startsWith(prefix))
                return t;
        return DiagramText();
    };
    const DiagramText label = find("Abga", 0);
    EXPECT_EQ(label.pixels, kDiagramMinPixels);
    EXPECT_TRUE(QString("Abgastemperatur").startsWith(label.text));
    EXPECT_LT(label.text.size(), 15);
    EXPECT_EQ(find("O2", 2).pixels, 11); // fits as it is
    // -123456789 cannot be shown in 28 pixels even without decimals: left out, line kept.
    EXPECT_TRUE(find("-1234", 1).text.isEmpty());
    // Labels every 19.75 pixels are too close for "490,0": every second one is left out.
    ASSERT_GE(texts.time.size(), 2u);
    EXPECT_EQ(texts.time[0].text, "490,0");
    EXPECT_EQ(texts.time[1].text, "490,5");
    EXPECT_LT(texts.time.size(), l.timeLabels.size());
}
