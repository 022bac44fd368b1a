// The diagram and trend windows draw their picture at the screen's pixel density: built into the
// window tests at a scale of 1, and into a program of its own that starts at a scale of 2.
#include "diagrams/DiagramTestTables.h"
#include "diagrams/History.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QTimer>
#include <gtest/gtest.h>

#ifndef KURIM_TEST_SCALE
#define KURIM_TEST_SCALE 1
#endif

namespace {

const QColor kCurve(0xFF, 0, 0); // the entry's colour, Windows value 0x0000FF

// The rows of device pixels in column `x` that have the curve's colour, and whether any pixel of
// that column is a blend of it with the white plot area (a picture drawn small and enlarged).
struct Run {
    int first = -1, count = 0;
    bool contiguous = true;
    bool blended = false;
};
Run CurveRun(const QImage& picture, int x) {
    Run r;
    for (int y = 0; y < picture.height(); ++y) {
        const QColor c = picture.pixelColor(x, y);
        if (c == kCurve) {
            if (r.first < 0) r.first = y;
            r.contiguous = r.contiguous && y == r.first + r.count;
            ++r.count;
        } else if (c.red() > 0xF0 && c.green() > 0x10 && c.green() < 0xF0 &&
                   c.green() == c.blue()) {
            r.blended = true;
        }
    }
    return r;
}

void ExpectSharpPicture(const QImage& picture, QSize box, int plotLeft) {
    const qreal ratio = KURIM_TEST_SCALE;
    EXPECT_EQ(picture.devicePixelRatio(), ratio);
    EXPECT_EQ(picture.size(), box * ratio);
    // A horizontal segment, in the middle of the plot area: the pen's 2 pixels, that is 2 x ratio
    // device pixels, with sharp edges.
    const Run run = CurveRun(picture, int((plotLeft + (box.width() - plotLeft) / 2) * ratio));
    EXPECT_EQ(run.count, int(2 * ratio));
    EXPECT_TRUE(run.contiguous);
    EXPECT_FALSE(run.blended);
}

struct PictureRatioTest : ::testing::Test {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    QMdiArea area;

    void SetUp() override {
        ResetLanguageState();
        area.resize(900, 600);
        area.show();
        CreateProfileTable(folder.file("Profile.ADT"));
        DbfTable profiles;
        OpenProfileTable(profiles);
        AppendProfileEntry(profiles, "Abgas", DiagramTestEntry(1, "O2", 0, 25));
        ProgramHistory().Clear();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramHistory().Clear();
    }
};

} // namespace

TEST_F(PictureRatioTest, DiagramAndTrendAreDrawnAtTheScreensPixelDensity) {
    ASSERT_EQ(area.devicePixelRatioF(), qreal(KURIM_TEST_SCALE));

    std::vector<DiagramTestRow> rows(40);
    for (DiagramTestRow& r : rows) {
        r.dauer = 5;
        r.o2 = 12.5;
    }
    WriteDiagramTestTable(folder.file("FLACH.DBF"), rows);
    TFormDiagramm* diagram = CreateDiagramWindow(&area, folder.file("FLACH.DBF"));
    diagram->Timer1->stop();
    QCoreApplication::processEvents();
    diagram->DrawDiagram();
    {
        SCOPED_TRACE("diagram");
        ExpectSharpPicture(diagram->PaintBox->Picture(), diagram->PaintBox->size(),
                           diagram->PlotLeft());
    }
    diagram->BtcloseClick();

    for (int i = 0; i < 300; ++i) {
        HistorySample s;
        s.msecs = 1'800'000'000'000 + qint64(i) * 1000;
        s.values[1] = 12.5;
        s.present = 1u << 1;
        ProgramHistory().Add(s);
    }
    TFormVerlauf* trend = ShowTrendWindow(&area);
    trend->Timer1->stop();
    QCoreApplication::processEvents();
    trend->DrawTrend();
    SCOPED_TRACE("trend");
    ExpectSharpPicture(trend->Picture(), trend->PaintBox->size(), trend->Layout().plotLeft);
}
