// The commands of the print script as the page renderer executes them: one handler per
// two-letter command, found in a table sorted by the command. The drawing itself (text cells,
// lines, pictures, barcodes) is the renderer's; a handler reads its fields and moves the cursor.
// Commands the renderer does not know are kept in the document and ignored here.
#include "PageRenderer.h"
#include "PrintScript.h"
#include <QPainter>
#include <algorithm>

namespace {

// Packs the two command characters into one key with the first in the high byte, so Key('L','H')
// is 0x4C48. Sorting by key is then sorting by first and then second character, which the binary
// search in Execute relies on.
constexpr quint32 Key(char a, char b) {
    return (quint32(quint8(a)) << 8) | quint8(b);
}

// Commands are read without regard to case; a character beyond ASCII matches none.
char Upper(QChar c) {
    const char16_t u = c.unicode();
    // Lower-case ASCII is moved down by 32 ('l', 0x6C, becomes 'L', 0x4C), and other ASCII is
    // kept; the 0 given beyond ASCII belongs to no key in the table.
    return char(u >= 'a' && u <= 'z' ? u - 32 : u < 128 ? u : 0);
}

} // namespace

// Holds the handler table; each script line gets a Cmd built by Execute whose references live only
// for that call.
struct PageRenderer::Commands {
    // One script line as its handler sees it.
    struct Cmd {
        PageRenderer& r;
        OutputDocument& d;
        SectionState& s; // of the section being drawn
        const QString& line;
        bool text; // drawing into the text image
        // Columns are 1-based and inclusive, and columns 1-2 hold the command, so every field
        // starts at column 3 or later.
        double Real(int first, int last) const { return ScriptReal(line, first, last); }
        // A text cell's text: on paper 255 characters from column 6, in the text image columns
        // 6-255.
        QString CellText() const {
            return text ? ScriptColumns(line, 6, 255) : ScriptTextFrom(line, 6);
        }
        // Width from columns 3-5; TextCell uses the line length only for '+' cells, so it has no
        // effect here.
        void Cell(char kind) const { r.TextCell(kind, Real(3, 5), CellText(), int(line.size())); }
    };
    struct Entry {
        quint32 key;
        void (*handle)(const Cmd&);
    };

    // Sorted by key.
    static constexpr Entry kTable[] = {
        {Key('B', 'C'), [](const Cmd& c) { c.r.Barcode(c.line); }},
        {Key('B', 'P'),
         [](const Cmd& c) {
             OutputDocument& d = c.d;
             // Out-of-range types are pulled in: 0 becomes 1, 7 becomes 4.
             d.BarcodeType = std::clamp(ScriptInt(c.line, 3, 4), 1, 4);
             d.BarcodeHeight = c.Real(5, 6);
             // The module is given in tenths of a millimetre ("04" gives 0.4 mm); a zero module
             // falls back to 0.4 mm.
             d.BarcodeModule = c.Real(7, 8) / 10;
             if (d.BarcodeModule == 0) d.BarcodeModule = 0.4;
             d.BarcodeAngle = ScriptInt(c.line, 9, 11);
         }},
        {Key('E', 'M'),
         [](const Cmd& c) {
             // The subcommand in columns 3-4 is matched without regard to case; an unknown one
             // changes nothing.
             const QString sub = ScriptColumns(c.line, 3, 4).toUpper();
             if (sub == QLatin1String("DA"))
                 c.d.MailAddress = ScriptColumns(c.line, 5, 259);
             else if (sub == QLatin1String("SA"))
                 c.d.MailSender = ScriptColumns(c.line, 5, 259);
             else if (sub == QLatin1String("SU"))
                 c.d.MailSubject = ScriptColumns(c.line, 5, 259);
             else if (sub == QLatin1String("AM"))
                 c.d.MailMode = ScriptInt(c.line, 5, 5);
         }},
        {Key('L', 'H'),
         [](const Cmd& c) {
             const double x = c.d.CursorX, y = c.d.CursorY;
             // The cursor stays put; the 0.5 mm of extra space lengthens the next LV and is added
             // by the next NL.
             c.r.Line(x, y, x + c.Real(3, 8), y);
             c.s.ExtraSpace = 0.5;
         }},
        {Key('L', 'L'),
         [](const Cmd& c) {
             PageRenderer& r = c.r;
             OutputDocument& d = c.d;
             // Positions are tenths of a millimetre from the margins: "1234" in columns 3-6 gives
             // MarginLeft + 123.4 mm.
             const double x = d.MarginLeft + c.Real(3, 6) / 10,
                          y = d.MarginTop + c.Real(7, 10) / 10;
             // A line to the point it starts at is a dot of the pen's width: a curve's value that
             // stands alone between two gaps. (A PDF would draw no such line at all.)
             if (r.OnPaper() && r.Shifted(x, 1) == r.Shifted(d.CursorX, 1) &&
                 r.Shifted(y, 1) == r.Shifted(d.CursorY, 1))
                 r.painter_->drawPoint(r.Shifted(x, 1), r.Shifted(y, 1));
             else
                 r.Line(d.CursorX, d.CursorY, x, y);
             // The cursor moves to the end point, so a run of LL lines draws one connected
             // polyline, each point marked when LP set a size.
             d.CursorX = x;
             d.CursorY = y;
             r.Marker();
         }},
        {Key('L', 'P'), [](const Cmd& c) { c.r.markerSize_ = ScriptInt(c.line, 3, 5); }},
        {Key('L', 'V'),
         [](const Cmd& c) {
             double length = c.Real(3, 8);
             // A zero length takes the section's line height; the extra space makes the line reach
             // the next row after an LH or a top-framed cell.
             if (length == 0) length = c.s.LineHeight;
             c.r.Line(c.d.CursorX, c.d.CursorY, c.d.CursorX, c.d.CursorY + length + c.s.ExtraSpace);
         }},
        {Key('L', 'W'),
         [](const Cmd& c) {
             c.r.penTenths_ = ScriptInt(c.line, 3, 5);
             // Upper case only.
             c.r.penDotted_ = c.line.size() >= 6 && c.line[5] == QLatin1Char('D');
             // ApplyPen flushes the pending frame lines first, so frames collected so far keep the
             // previous width.
             c.r.ApplyPen();
         }},
        {Key('M', 'B'), [](const Cmd& c) { c.d.MarginBottom = c.Real(3, 5); }},
        {Key('M', 'L'),
         [](const Cmd& c) {
             const double v = c.Real(3, 5);
             // The cursor keeps its distance from the margin: cursor 30 with margin 10 and a new
             // margin of 20 gives cursor 40.
             c.d.CursorX = c.d.CursorX - c.d.MarginLeft + v;
             c.d.MarginLeft = v;
         }},
        {Key('M', 'P'), [](const Cmd& c) { c.d.SavedY = c.d.CursorY; }},
        {Key('M', 'T'),
         [](const Cmd& c) {
             const double v = c.Real(3, 5);
             // As with ML, the cursor follows the margin; SetTextRow then places the text image
             // row at the new height.
             c.d.CursorY = c.d.CursorY - c.d.MarginTop + v;
             c.d.MarginTop = v;
             c.r.SetTextRow();
         }},
        {Key('N', 'L'),
         [](const Cmd& c) {
             // RenderPage clears lineStarted_ at the start of each page, so the page's first NL
             // does not move down; later ones move by line height plus extra space, e.g. 4.5 + 0.5
             // = 5 mm.
             if (c.r.lineStarted_) {
                 c.d.CursorY += c.s.LineHeight + c.s.ExtraSpace;
                 if (c.text) ++c.r.TextRow;
             }
             c.d.CursorX = c.d.MarginLeft;
             c.r.lineStarted_ = true;
             c.s.ExtraSpace = 0;
         }},
        {Key('P', 'C'), [](const Cmd& c) { c.r.Picture(c.line); }},
        {Key('P', 'N'),
         [](const Cmd& c) {
             // page_ counts from 0, so the number shown is 1-based; the length is that of a line
             // "PN" plus the digits, e.g. 4 for page 12.
             const QString number = QString::number(c.r.page_ + 1);
             c.r.TextCell('+', 0, number, 2 + int(number.size()));
         }},
        {Key('R', 'A'),
         [](const Cmd& c) {
             // Lines of 9 or more characters take tenths in columns 3-6 and 7-10, shorter ones
             // whole millimetres in 3-5 and 6-8: "RA020010" is 20 by 10 mm, as is "RA02000100".
             const bool tenths = c.line.size() >= 9;
             const double w = tenths ? c.Real(3, 6) / 10 : c.Real(3, 5);
             double h = tenths ? c.Real(7, 10) / 10 : c.Real(6, 8);
             if (h == 0) h = c.s.LineHeight;
             // The outline is drawn from the cursor, which does not move.
             const double x = c.d.CursorX, y = c.d.CursorY;
             c.r.Line(x, y, x + w, y);
             c.r.Line(x + w, y, x + w, y + h);
             c.r.Line(x + w, y + h, x, y + h);
             c.r.Line(x, y + h, x, y);
         }},
        {Key('R', 'C'), [](const Cmd& c) { c.s.FillColor = ScriptColour(c.line, 3, 22); }},
        {Key('R', 'E'), [](const Cmd& c) { c.r.FilledBox(c.line, false); }},
        {Key('R', 'F'), [](const Cmd& c) { c.r.FilledBox(c.line, true); }},
        {Key('R', 'P'), [](const Cmd& c) { c.d.CursorY = c.d.SavedY; }},
        {Key('T', '+'),
         [](const Cmd& c) {
             c.r.TextCell('+', 0, ScriptColumns(c.line, 3, c.text ? 252 : 257), int(c.line.size()));
         }},
        {Key('T', 'C'), [](const Cmd& c) { c.s.TextBackColor = ScriptColour(c.line, 3, 22); }},
        {Key('T', 'D'),
         [](const Cmd& c) {
             // Each TD sets all four frame sides: L left, R right, O top, U bottom; a missing
             // letter turns its side off until the next TD.
             const QString flags = ScriptColumns(c.line, 3, 22).toUpper();
             c.s.FrameLeft = flags.contains(QLatin1Char('L'));
             c.s.FrameRight = flags.contains(QLatin1Char('R'));
             c.s.FrameTop = flags.contains(QLatin1Char('O'));
             c.s.FrameBottom = flags.contains(QLatin1Char('U'));
         }},
        {Key('T', 'L'), [](const Cmd& c) { c.Cell('L'); }},
        {Key('T', 'M'), [](const Cmd& c) { c.Cell('M'); }},
        {Key('T', 'R'), [](const Cmd& c) { c.Cell('R'); }},
        {Key('X', '+'), [](const Cmd& c) { c.d.CursorX += c.Real(3, 8); }},
        {Key('X', '-'), [](const Cmd& c) { c.d.CursorX -= ScriptInt(c.line, 3, 8); }},
        {Key('X', 'X'), [](const Cmd& c) { c.d.CursorX = c.d.MarginLeft + c.Real(3, 8); }},
        {Key('X', 'Y'),
         [](const Cmd& c) {
             // Positions the cursor like LL, but draws no line.
             c.d.CursorX = c.d.MarginLeft + c.Real(3, 6) / 10;
             c.d.CursorY = c.d.MarginTop + c.Real(7, 10) / 10;
             c.r.Marker();
             c.r.SetTextRow();
         }},
        {Key('Y', '+'), [](const Cmd& c) { c.d.CursorY += c.Real(3, 8); }},
        {Key('Y', '-'), [](const Cmd& c) { c.d.CursorY -= c.Real(3, 8); }},
        {Key('Y', 'Y'),
         [](const Cmd& c) {
             c.d.CursorY = c.d.MarginTop + c.Real(3, 8);
             c.r.SetTextRow();
         }},
        {Key('Z', 'E'),
         [](const Cmd& c) {
             if (!c.text) c.r.SetFont(c.line); // the text image has no fonts, not even line heights
         }},
    };
};

// Lines shorter than two characters carry no command and are ignored.
void PageRenderer::Execute(const QString& line) {
    if (line.size() < 2) return;
    const quint32 key = Key(Upper(line[0]), Upper(line[1]));
    const auto& table = Commands::kTable;
    // Checked at compile time, so a table entry added out of key order stops the build instead of
    // breaking the search.
    static_assert(std::is_sorted(std::begin(table), std::end(table),
                                 [](const auto& a, const auto& b) { return a.key < b.key; }));
    const auto* entry =
        std::lower_bound(std::begin(table), std::end(table), key,
                         [](const Commands::Entry& e, quint32 k) { return e.key < k; });
    // Commands without a handler do nothing here.
    if (entry == std::end(table) || entry->key != key) return;
    entry->handle({*this, *doc_, doc_->Section(), line, Target == OutputTarget::Text});
}
