// The text image of an output (the text a mail carries): its columns and rows, its bounds, and the
// mail lines of a script.
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include <QRegularExpression>
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

QStringList TextImageOf(OutputDocument& doc) {
    PageRenderer r;
    return MakeTextImage(doc, r);
}

} // namespace

TEST(Renderer, TextImageStaysWithinItsBounds) {
    // One huge font and one running text a line: every line is a page of its own, 70 rows.
    QStringList script{"ZE999   Arial"};
    for (int i = 0; i < 3000; ++i)
        script << "T+" + QString(200, 'x');
    OutputDocument doc = CollectOutput(script);
    ASSERT_GT(doc.PageCount(), kMaxTextImageRows / 70);
    PageRenderer r;
    QString error;
    const QStringList rows = MakeTextImage(doc, r, {}, &error);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(r.TextImage.isEmpty());
    EXPECT_TRUE(error.contains("zu groß für eine Email")) << error.toStdString();
    int firstOver = 0; // the first page whose top row lies beyond the bound
    while (OutputRound(firstOver * 70 + 10.0 / 297 * 70) < kMaxTextImageRows)
        ++firstOver;
    EXPECT_TRUE(error.contains(QString("Seite %1 von %2").arg(firstOver + 1).arg(doc.PageCount())))
        << error.toStdString();
    EXPECT_EQ(r.Target, OutputTarget::Preview);

    // Long rows reach the character bound first.
    QStringList wide{"ORL"};
    for (int i = 0; i < 40000; ++i)
        wide << "XX000"
             << "T+" + QString(250, 'y') << "NL";
    OutputDocument wideDoc = CollectOutput(wide);
    error.clear();
    EXPECT_TRUE(MakeTextImage(wideDoc, r, {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // An output within the bounds is untouched.
    OutputDocument small = CollectOutput({"T+klein"});
    error.clear();
    EXPECT_FALSE(MakeTextImage(small, r, {}, &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
}

TEST(Renderer, TextImageHoldsNoControlCharacters) {
    // A report may carry any character a table field holds; only tab passes into the mail.
    OutputDocument doc = CollectOutput({QString("T+a") + QChar(0) + "b" + QChar(0x1B) + "[1mc\td" +
                                        QChar(0x7F) + QChar(0x85) + "e\r\nf"});
    const QStringList rows = TextImageOf(doc);
    const int row = OutputRound(10.0 / 297 * 70);
    ASSERT_GT(rows.size(), row);
    EXPECT_EQ(rows[row].trimmed(), "ab[1mc\tdef");
}

TEST(Renderer, TextImageColumns) {
    struct Case {
        QStringList lines;
        int column; // 1-based start of `text`, 0: not written
        QString text;
    };
    const QString x60(60, 'x');
    const Case cases[] = {
        // A 30 mm cell at X = 20 mm covers columns 10..23, its text from column 10.
        {{"T+" + x60, "XX010", "TL030AB"}, 10, "AB" + QString(12, ' ') + "x"},
        // A 15 mm cell at X = 57 mm with two characters: columns 32..33.
        {{"XX047", "TR015xy"}, 32, "xy"},
        {{"XX047", "TM015xy"}, 30, "xy"},
        // A text that would start before column 1 is dropped: at column 0 (X = 0), left of it,
        // and a right-aligned text longer than its cell near the left edge (the cell's blanks
        // are still written from column 1).
        {{"ML000", "T+abc"}, 0, ""},
        {{"ML000", "X-005", "T+abc"}, 0, ""},
        {{"XX-08", "TR010abcdefgh"}, 0, ""},
        // Start columns beyond 100 (landscape) are kept up to 255.
        {{"XX240", "T+weit"}, 119, "weit"},
        {{"XX530", "T+zu weit"}, 0, ""},
        // A right-aligned cell of width 0 shows nothing, as on paper, and keeps the text before.
        {{"T+abc", "TR000xyz"}, 5, "abc"},
    };
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput(c.lines);
        const QStringList rows = TextImageOf(doc);
        const int row = OutputRound(10.0 / 297 * 70); // the top margin
        if (c.column == 0) {
            EXPECT_TRUE(rows.value(row).trimmed().isEmpty()) << rows.value(row).toStdString();
            continue;
        }
        ASSERT_GT(rows.size(), row) << c.lines.join(' ').toStdString();
        {
            EXPECT_EQ(rows[row].mid(c.column - 1, c.text.size()), c.text)
                << c.lines.join(' ').toStdString() << " | " << rows[row].toStdString();
        }
        EXPECT_LE(rows[row].size(), 255);
    }
}

TEST(Renderer, TextImageTakesAtMost250CharactersOfAText) {
    // T+ writes columns 3-252 of its line, a text cell columns 6-255: 250 characters, which
    // from column 5 (X = 10 mm) end at column 254.
    const QString long300(300, 'x');
    for (const QString& line : {"T+" + long300, "TL200" + long300}) {
        OutputDocument doc = CollectOutput({line});
        const QStringList rows = TextImageOf(doc);
        const int row = OutputRound(10.0 / 297 * 70);
        ASSERT_GT(rows.size(), row);
        EXPECT_EQ(rows[row].toStdString(), std::string(4, ' ') + std::string(250, 'x'))
            << line.left(5).toStdString();
    }
}

TEST(Renderer, TextImageRowsOfLaterPages) {
    QStringList script{"MT020"};
    for (int p = 0; p < 20; ++p)
        script << QString("T+Seite %1").arg(p + 1) << "NL"
               << "T+zweite Zeile"
               << "PG";
    OutputDocument doc = CollectOutput(script);
    ASSERT_EQ(doc.PageCount(), 20);
    const QStringList rows = TextImageOf(doc);
    const int top = OutputRound(20.0 / 297 * 70);
    // Every page starts 70 rows after the previous one, also beyond row 700.
    for (int p : {0, 1, 2, 19}) {
        ASSERT_GT(rows.size(), p * 70 + top + 1);
        EXPECT_TRUE(rows[p * 70 + top].startsWith(QString("    Seite %1").arg(p + 1))) << p;
        EXPECT_TRUE(rows[p * 70 + top + 1].startsWith("    zweite Zeile")) << p;
    }
}

TEST(Renderer, MailLinesTakeEffectWhenDrawn) {
    OutputDocument doc =
        CollectOutput({"EMSAich@example.org", "PG", "EMSUBericht", "emdaziel@example.org"});
    EXPECT_TRUE(doc.MailSender.isEmpty());
    TextImageOf(doc);
    EXPECT_EQ(doc.MailSender, "ich@example.org");
    EXPECT_EQ(doc.MailSubject, "Bericht");
    EXPECT_EQ(doc.MailAddress, "ziel@example.org");
}
