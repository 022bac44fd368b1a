/*
 * Checks the window of current values, TFormAktuell. Dispdata formats each present value with a
 * decimal comma and its unit, and shows "-" for an absent one. The efficiency row falls back from
 * eta to the flue-gas loss. Timer1Timer shows the no-data count in a gauge. The tests also check
 * that fonts scale with the window and every label's text fits at each size. ShowCurrentValues
 * keeps a single window in the MDI area, maximised, and closing it stores its placement and drops
 * the FormAktuell pointer.
 */
#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/Values.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Evaluated during static initialisation, so it has run before the first test builds a form or
// stores a placement.
const bool userStoreRedirected = RedirectUserStore();

// Members are built in declaration order, so the program folder exists before the form is
// constructed.
struct AktuellTest : ::testing::Test {
    TempProgramFolder folder{false};
    TFormAktuell form;
    void SetUp() override { ResetLanguageState(); }
    void Set(int mv, double x) {
        CurrentValues.Values[mv] = x;
        CurrentValues.Present[mv] = true;
    }
    // The nine value labels; each must show "-" when empty and fit its text at every size.
    QList<QLabel*> ValueLabels() const {
        return {form.labelTL, form.LabelTg,  form.LabelP,  form.Labeleta, form.Labellambda,
                form.LabelO2, form.LabelCo2, form.LabelCo, form.LabelNox};
    }
};

// The expected texts show the rounding rules. Temperatures of 100 and above and the ppm values
// take no decimals (183.4 → "183", 12.6 → "13"). Lower temperatures, eta, O2 and CO2 take one
// (21.25 → "21,3", 11.96 → "12,0"). Lambda and pressure take two.
TEST_F(AktuellTest, PresentValuesAreFormattedWithTheirUnits) {
    for (QLabel* l : ValueLabels())
        EXPECT_EQ(l->text(), "-") << l->objectName().toStdString();

    Set(mvTGAS, 183.4);
    Set(mvTLUFT, 21.25);
    Set(mvEta, 92.14);
    Set(mvLambda, 1.456);
    Set(mvO2, 3.0);
    Set(mvCO2, 11.96);
    Set(mvCO, 12.6);
    Set(mvNOx, 45);
    Set(mvP, 0.12);
    form.Dispdata();
    EXPECT_EQ(form.LabelTg->text(), "183 °C");
    EXPECT_EQ(form.labelTL->text(), "21,3 °C");
    EXPECT_EQ(form.Labeleta->text(), "92,1 %");
    EXPECT_EQ(form.Labellambda->text(), "1,46");
    EXPECT_EQ(form.LabelO2->text(), "3,0 Vol%");
    EXPECT_EQ(form.LabelCo2->text(), "12,0 Vol%");
    EXPECT_EQ(form.LabelCo->text(), "13 ppm");
    EXPECT_EQ(form.LabelNox->text(), "45 ppm");
    EXPECT_EQ(form.LabelP->text(), "0,12 hPa");

    // The unit follows the setting at the next refresh; the number stays as decoded.
    Settings.MG = true;
    form.Dispdata();
    EXPECT_EQ(form.LabelCo->text(), "13 mg/m³");
    EXPECT_EQ(form.LabelNox->text(), "45 mg/m³");

    // After ClearValues, every label goes back to "-".
    ClearValues();
    form.Dispdata();
    for (QLabel* l : ValueLabels())
        EXPECT_EQ(l->text(), "-") << l->objectName().toStdString();
}

// When eta is absent, the row shows Qa and switches its caption to Abgasverlust. When Qa is absent
// too, the value is "-" and the caption stays.
TEST_F(AktuellTest, EfficiencyRowShowsEtaElseLossAndKeepsCaption) {
    Set(mvEta, 90.0);
    Set(mvQa, 8.0);
    form.Dispdata();
    EXPECT_EQ(form.Labeleta->text(), "90,0 %");
    EXPECT_EQ(form.LabelEtaText->text(), "Wirkungsgrad");

    CurrentValues.Present[mvEta] = false;
    form.Dispdata();
    EXPECT_EQ(form.Labeleta->text(), "8,0 %");
    EXPECT_EQ(form.LabelEtaText->text(), "Abgasverlust");

    CurrentValues.Present[mvQa] = false;
    form.Dispdata();
    EXPECT_EQ(form.Labeleta->text(), "-");
    EXPECT_EQ(form.LabelEtaText->text(), "Abgasverlust");
}

// The gauge shows NoDataTicks capped at its maximum of 1200, the type-1 no-data limit, so 5000
// shows as 1200.
TEST_F(AktuellTest, GaugeShowsSilenceWithinItsRange) {
    for (auto [ticks, shown] : {std::pair{0, 0}, {500, 500}, {1200, 1200}, {5000, 1200}}) {
        NoDataTicks = ticks;
        form.Timer1Timer();
        EXPECT_EQ(form.Progressbar->value(), shown) << ticks;
    }
    EXPECT_EQ(form.Progressbar->maximum(), 1200);
    EXPECT_FALSE(form.Progressbar->isTextVisible());
}

// 32/64 pixels at the designed size, in proportion above and below it; in a small window every
// value stays whole, unit included, and no text gets smaller than can be read.
TEST_F(AktuellTest, LargeDigitsScaleWithTheWindowAndStayWhole) {
    // MG switches CO and NOx to mg/m³, the longest unit, and these values are the widest to fit.
    Settings.MG = true;
    Set(mvCO, 12345);
    Set(mvNOx, 1234);
    Set(mvP, -123.45);
    form.Dispdata();
    const struct {
        QSize size;
        int caption, value; // 0: whatever fits
    } cases[] = {
        {{1000, 760}, 32, 64}, {{2000, 1520}, 64, 128}, {{1020, 440}, 0, 0}, {{500, 380}, 0, 0}};
    for (const auto& c : cases) {
        form.resize(c.size);
        // show and processEvents let the layout apply the new size before the fonts are read.
        form.show();
        QCoreApplication::processEvents();
        const int value = form.LabelCo->font().pixelSize();
        if (c.value) {
            EXPECT_EQ(form.LabelTg->font().pixelSize(), c.value) << c.size.width();
            EXPECT_EQ(form.findChild<QLabel*>("LabelCoText")->font().pixelSize(), c.caption);
        } else {
            EXPECT_LT(value, 64) << c.size.width();
            EXPECT_GE(value, 14) << c.size.width();
        }
        for (QLabel* l : ValueLabels())
            EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                << c.size.width() << l->objectName().toStdString() << l->text().toStdString();
    }
}

// A second call returns the same form rather than adding a window. Closing the subwindow stores
// the placement under "Aktuell" and nulls FormAktuell, so the next call builds a new form.
TEST(AktuellWindow, ShownOnceInTheFrameAndForgottenWhenClosed) {
    TempProgramFolder folder(false);
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    TFormAktuell* first = ShowCurrentValues(&area);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ShowCurrentValues(&area), first);
    EXPECT_EQ(area.subWindowList().size(), 1);
    EXPECT_TRUE(area.subWindowList().first()->isMaximized());
    EXPECT_EQ(area.subWindowList().first()->windowTitle(), "aktuelle Meßdaten");

    area.subWindowList().first()->close();
    EXPECT_TRUE(FormAktuell.isNull());
    EXPECT_TRUE(ReadPlacement(PlacementStore::UserStore, "Aktuell").has_value());
    EXPECT_NE(ShowCurrentValues(&area), nullptr);
    EXPECT_EQ(area.subWindowList().size(), 1);
    area.subWindowList().first()->close();
}

TEST(AktuellWindow, NamesAndValuesAreWholeAtEverySizeTheWindowAllows) {
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "German");
        TempProgramFolder folder(true);
        // The ini file picks the English language file; German is the language when no ini file is
        // written.
        if (english) folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
        ResetLanguageState();
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        // The widest values the window shows.
        Settings.MG = true;
        // A negative temperature and pressure and five-digit values give the longest texts.
        for (int mv : {mvTLUFT, mvTGAS, mvP, mvEta, mvLambda, mvO2, mvCO2, mvCO, mvNOx}) {
            CurrentValues.Values[mv] = mv == mvTLUFT ? -123.4 : mv == mvP ? -123.45 : 12345;
            CurrentValues.Present[mv] = true;
        }
        TFormAktuell* form = ShowCurrentValues(&area);
        QMdiSubWindow* sub = area.subWindowList().first();
        QCoreApplication::processEvents(); // maximised when it became active
        sub->showNormal();
        QCoreApplication::processEvents();
        ASSERT_FALSE(sub->isMaximized());
        // The frame can be made no smaller than the content allows; from there up, in steps.
        sub->resize(10, 10);
        QCoreApplication::processEvents();
        const QSize least = form->size();
        // The steps add up, so each size is larger than the last.
        for (const QSize grow :
             {QSize(0, 0), QSize(37, 0), QSize(0, 53), QSize(211, 97), QSize(503, 301)}) {
            sub->resize(sub->size() + grow);
            QCoreApplication::processEvents();
            for (QLabel* l : form->findChildren<QLabel*>()) {
                if (!l->isVisible()) continue;
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
                    << form->width() << "x" << form->height() << " "
                    << l->objectName().toStdString() << " " << l->text().toStdString();
                // The 2 px margin allows a label whose line height is slightly taller than its
                // content rectangle.
                EXPECT_LE(l->fontMetrics().height(), l->contentsRect().height() + 2)
                    << form->height() << " " << l->objectName().toStdString();
            }
        }
        EXPECT_LE(least.width(), 600) << "the smallest window stays small";
        sub->close();
        // Settings and values are reset before the other language runs.
        ResetGlobalState();
    }
    ResetLanguageState();
}

} // namespace
