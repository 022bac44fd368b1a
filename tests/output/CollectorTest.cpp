// Collecting print scripts: sections, the position estimate and page breaks.
#include "output/PrintScript.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

QStringList Repeat(const QString& line, int n) {
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << line;
    return out;
}

} // namespace

TEST(Collector, ClearedDocumentHoldsFramesOffAndBodyFontOnPageZero) {
    OutputDocument doc = CollectOutput({"TIBericht", "ORL", "H+", "T+x", "H-", "EMAM3"});
    doc.Clear();
    EXPECT_EQ(doc.OpenedPages(), 1);
    EXPECT_EQ(doc.BodyOf(0), (QStringList{"TD    ", "ZE010   Arial"}));
    EXPECT_TRUE(doc.HeaderLines.isEmpty());
    EXPECT_EQ(doc.Caption, "AUSGABE");
    EXPECT_FALSE(doc.Landscape);
    EXPECT_EQ(doc.PageHeight, 297);
    EXPECT_EQ(doc.MailMode, 0);
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_DOUBLE_EQ(doc.Body().LineHeight, 10 / 2.83 * 1.3);
}

TEST(Collector, DocumentCommandsAreNeverStored) {
    OutputDocument doc = CollectOutput({"TIMessung 1", "orl", "H+", "T+Kopf", "H-", "S+", "T+Folge",
                                        "S-", "F+", "T+Fuss", "F-", "T+Text", "PG0001"});
    EXPECT_EQ(doc.Caption, "Ausgabe - Messung 1");
    EXPECT_EQ(doc.Title, "Messung 1");
    EXPECT_TRUE(doc.Landscape);
    EXPECT_EQ(doc.PageHeight, 210);
    EXPECT_EQ(doc.HeaderLines, QStringList{"T+Kopf"});
    EXPECT_EQ(doc.FollowHeaderLines, QStringList{"T+Folge"});
    EXPECT_EQ(doc.FooterLines, QStringList{"T+Fuss"});
    EXPECT_EQ(doc.BodyOf(0), (QStringList{"TD    ", "ZE010   Arial", "T+Text"}));
    // An orientation letter other than L or P changes nothing.
    doc.AddLine("ORX");
    EXPECT_TRUE(doc.Landscape);
    doc.AddLine("ORp");
    EXPECT_FALSE(doc.Landscape);
    EXPECT_EQ(doc.PageHeight, 297);
}

TEST(Collector, LowerCaseCommandsShortAndEmptyLines) {
    OutputDocument doc = CollectOutput({"h+", "tl010a", "h-", "", "x", "pg"});
    EXPECT_EQ(doc.HeaderLines, QStringList{"tl010a"});
    // The empty line is dropped; a one-character line matches no command but is kept.
    EXPECT_EQ(doc.BodyOf(0).last(), "x");
    EXPECT_EQ(doc.FillPage, 1);
}

TEST(Collector, PositionEstimate) {
    struct Case {
        const char* line;
        double y; // after the line, starting from Y = 50, MarginTop 10
    };
    const Case cases[] = {
        {"YY10", 20},  {"YY 10", 20},      {"YY010", 20}, {"YY012.5", 22}, // whole mm only
        {"Y+005", 55}, {"Y+5,7", 55},      {"Y-003", 47}, {"XY01000100", 50},
        {"X+100", 50}, {"LL01000900", 50}, {"yy020", 30},
    };
    for (const Case& c : cases) {
        OutputDocument doc;
        doc.CursorY = 50;
        doc.AddLine(c.line);
        EXPECT_DOUBLE_EQ(doc.CursorY, c.y) << c.line;
    }
}

TEST(Collector, NewLineUsesTheBodyStateEvenInTheHeader) {
    OutputDocument doc;
    doc.AddLine("H+");
    doc.AddLine("ZE020   Arial"); // header font: does not change the NL step
    doc.AddLine("LH100");         // extra space of the body
    doc.AddLine("NL");            // the first NL moves down as well while collecting
    EXPECT_DOUBLE_EQ(doc.CursorY, 10 + LineHeightOf(10) + 0.5);
    EXPECT_DOUBLE_EQ(doc.Sections[1].LineHeight, LineHeightOf(20));
    EXPECT_EQ(doc.Sections[1].FontLine, "ZE020   Arial");
    doc.AddLine("NL");
    EXPECT_DOUBLE_EQ(doc.CursorY, 10 + 2 * LineHeightOf(10) + 0.5);
    doc.AddLine("H-");
    EXPECT_DOUBLE_EQ(doc.BodyTopFirst, doc.CursorY);
    EXPECT_DOUBLE_EQ(doc.BodyTopFollow, doc.CursorY);
}

TEST(Collector, FrameFlagsAsTheCollectorSeesThem) {
    struct Case {
        const char* td;
        bool top;
        double extra; // body extra space after a following text cell
    };
    const Case cases[] = {
        {"TDLROU", true, 0.5}, {"TD", false, 0}, {"TDo", false, 0}, // lower case not seen
        {"TDLRU O", false, 0},                                      // O beyond column 6
        {"td  O", true, 0.5},
    };
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({c.td, "TL010x"});
        EXPECT_EQ(doc.Body().FrameTop, c.top) << c.td;
        EXPECT_EQ(doc.Body().FrameLine, QString(c.td).left(8)) << c.td;
        EXPECT_DOUBLE_EQ(doc.Body().ExtraSpace, c.extra) << c.td;
    }
}

TEST(Collector, MarginsAreWholeMillimetresAndDoNotShiftTheCursor) {
    OutputDocument doc = CollectOutput({"ML020", "MT015,5", "MB030"});
    EXPECT_EQ(doc.MarginLeft, 20);
    EXPECT_EQ(doc.MarginTop, 15);
    EXPECT_EQ(doc.MarginBottom, 30);
    EXPECT_EQ(doc.CursorY, 10);
}

TEST(Collector, ScriptWithoutHeaderStartsBodiesAtTheTopMargin) {
    OutputDocument doc = CollectOutput({"MT020", "T+a", "PG", "T+b"});
    EXPECT_TRUE(doc.HeaderLines.isEmpty());
    EXPECT_EQ(doc.BodyTopFirst, 10);
    EXPECT_EQ(doc.BodyTopFollow, 10);
    EXPECT_EQ(doc.LastPage, 1);
}

TEST(Collector, PageBreakThreshold) {
    // 297 - 10 (bottom margin) - 30 (threshold) = 257: break only below that.
    struct Case {
        const char* yy;
        const char* pg;
        bool breaks;
    };
    const Case cases[] = {
        {"YY240", "PG0030", false}, {"YY247", "PG0030", false}, {"YY248", "PG0030", true},
        {"YY010", "PG", true},      {"YY010", "PG0000", true},  {"YY010", "PG-005", true},
        {"YY010", "PGxx", true},
    };
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({c.yy, c.pg});
        EXPECT_EQ(doc.FillPage, c.breaks ? 1 : 0) << c.yy << " " << c.pg;
    }
}

TEST(Collector, PageBreakAsLastLineIsNotCounted) {
    OutputDocument doc = CollectOutput({"ZE012b  Courier", "TDLR", "T+a", "PG"});
    EXPECT_EQ(doc.FillPage, 1);
    EXPECT_EQ(doc.LastPage, 0);
    EXPECT_EQ(doc.PageCount(), 1);
    // The opened page repeats the body font and frames, so it could be drawn on its own.
    EXPECT_EQ(doc.BodyOf(1), (QStringList{"ZE012b  Courier", "TDLR"}));
    EXPECT_DOUBLE_EQ(doc.Body().LineHeight, LineHeightOf(12));
    EXPECT_EQ(doc.CursorY, doc.BodyTopFollow);
}

TEST(Collector, AutomaticBreakRepeatsFontAndFramesAtTheFollowUpTop) {
    QStringList script{"H+", "T+Kopf", "NL", "NL", "H-", "ZE008   Arial", "TDLROU"};
    script += Repeat("NL", 200);
    OutputDocument doc = CollectOutput(script);
    const double top = 10 + 2 * LineHeightOf(10);
    EXPECT_DOUBLE_EQ(doc.BodyTopFollow, top);
    const double h = LineHeightOf(8);
    // A page takes the lines until Y passes 297 - 10 - 3h.
    const int perPage = int((297 - 10 - 3 * h - top) / h) + 1;
    EXPECT_EQ(doc.BodyOf(0).count("NL"), perPage);
    ASSERT_GE(doc.LastPage, 2);
    EXPECT_EQ(doc.BodyOf(1).mid(0, 2), (QStringList{"ZE008   Arial", "TDLROU"}));
    EXPECT_EQ(doc.BodyOf(1).count("NL"), perPage);
    EXPECT_EQ(doc.LastPage, (200 - 1) / perPage);
}

TEST(Collector, FooterLinesNeverBreakThePage) {
    OutputDocument doc = CollectOutput({"F+", "YY280", "T+Seite", "F-", "T+body"});
    EXPECT_EQ(doc.FillPage, 0);
    EXPECT_EQ(doc.FooterLines, (QStringList{"YY280", "T+Seite"}));
    EXPECT_EQ(doc.CursorY, 10); // F- returns to the top of the first body
}

TEST(Collector, HeaderBeyondThePageBottomBreaksWhileCollecting) {
    OutputDocument doc = CollectOutput({"H+", "YY280", "H-"});
    EXPECT_EQ(doc.FillPage, 1);
}

TEST(Collector, OpenCapturesGoToTheHeaderFirst) {
    OutputDocument doc =
        CollectOutput({"F+", "S+", "T+1", "H+", "T+2", "H-", "T+3", "S-", "T+4", "F-", "T+5"});
    EXPECT_EQ(doc.HeaderLines, QStringList{"T+2"});
    EXPECT_EQ(doc.FollowHeaderLines, (QStringList{"T+1", "T+3"}));
    EXPECT_EQ(doc.FooterLines, QStringList{"T+4"});
    EXPECT_EQ(doc.BodyOf(0).last(), "T+5");
}

TEST(Collector, NoPageLimit) {
    QStringList script;
    for (int i = 0; i < 500; ++i)
        script << QString("T+Seite %1").arg(i + 1) << "PG";
    OutputDocument doc = CollectOutput(script);
    EXPECT_EQ(doc.PageCount(), 500);
    EXPECT_EQ(doc.BodyOf(499).last(), "T+Seite 500");
    EXPECT_EQ(doc.BodyOf(250).count(), 3);
}

TEST(Collector, MailLinesCollected) {
    OutputDocument doc =
        CollectOutput({"EMDAjemand@example.org", "EMSAich", "EMSUBetreff", "emam4"});
    EXPECT_EQ(doc.MailAddress, "jemand@example.org");
    EXPECT_EQ(doc.MailMode, 4);
    // Sender and subject take effect only when the page holding them is drawn.
    EXPECT_TRUE(doc.MailSender.isEmpty());
    EXPECT_TRUE(doc.MailSubject.isEmpty());
}

TEST(Collector, OverlongLinesAreCut) {
    OutputDocument doc = CollectOutput({"T+" + QString(100000, 'x')});
    EXPECT_EQ(doc.BodyOf(0).last().size(), kMaxScriptLine);
}

TEST(Collector, ReportsTalkToTheOneDocumentThroughHooks) {
    int cleared = 0, shown = 0;
    SetClearOutputHook([&] { ++cleared; });
    SetShowOutputHook([&] {
        ++shown;
        EXPECT_EQ(CurrentOutput().BodyOf(0).last(), "T+x");
    });
    ClearOutput();
    AddOutputLine("T+x");
    ShowOutput();
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(shown, 1);
    SetClearOutputHook({});
    SetShowOutputHook({});
    ClearOutput();
    ShowOutput(); // headless: nothing happens
    EXPECT_EQ(CurrentOutput().BodyOf(0).size(), 2);
}

TEST(Collector, PackedBodyLinesComeBackAsTheyWere) {
    // The body keeps its lines packed, one byte a character where Windows-1252 has it: every
    // other character, and lengths beyond one byte of length, must survive the packing.
    const QStringList lines{
        QString::fromUtf8("T+Temperatur 20 °C, Preis 5 € – „gut“ ™ Œ ž Ÿ"),
        QString("T+") + QChar(0x81) + QChar(0x9D) + "C1",     // no Windows-1252 byte of their own
        QString::fromUtf8("T+Ω ∑ 😀 漢字"),                    // beyond Windows-1252
        QString("T+") + QChar(0) + "nul" + QChar(0xFF) + "ÿ", // NUL and the last Latin-1 letter
        "TL030" + QString(200, 'x'),                          // a length of two bytes
        QString(kMaxScriptLine, QChar(0x20AC)),
    };
    QStringList script;
    for (int page = 0; page < 3; ++page)
        script << lines << "PG";
    const OutputDocument doc = CollectOutput(script);
    for (int page = 0; page < 3; ++page) {
        const QStringList body = doc.BodyOf(page);
        ASSERT_EQ(body.size(), lines.size() + 2) << page;
        EXPECT_EQ(body.mid(2), lines) << page;
        EXPECT_EQ(doc.BodyLine(page, 4), lines[2]);
        QStringList seen;
        doc.ForEachBodyLine(page, [&](const QString& l) { seen << l; });
        EXPECT_EQ(seen, body);
    }
    EXPECT_TRUE(doc.BodyOf(7).isEmpty());
    EXPECT_TRUE(doc.BodyLine(0, 99).isEmpty());
}
