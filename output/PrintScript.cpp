/*
 * Collects the lines of a print script into one output document. The column helpers read fixed
 * 1-based fields from a line. PageStore packs the body lines of every page into one byte array and
 * keeps a start offset and a line count for each page. OutputDocument::AddLine handles document
 * commands, sends every other line to the header, the follow-up header, the footer or the body
 * store, and lets Estimate move the vertical cursor that decides page breaks. ClearOutput,
 * AddOutputLine and ShowOutput drive the single static document and call the optional hooks after
 * clearing and after squeezing.
 */
#include "PrintScript.h"
#include "app/Utils.h"
#include <cstring>

QString ScriptColumns(const QString& line, int first, int last) {
    // Returns an empty string when the start is before column 1, the end is before the start, or
    // the start lies past the line. A field that runs past the end is clamped by mid, so columns
    // 3..6 of "TD O" give " O".
    if (first < 1 || last < first || first > line.size()) return QString();
    // Column first is index first-1, so columns 3..5 of "ZE010   Arial" are mid(2, 3), which is
    // "010".
    return line.mid(first - 1, last - first + 1);
}

QString ScriptTextFrom(const QString& line, int first) {
    // first..first+254 spans 255 columns, the cap on text read to the end of the line.
    return ScriptColumns(line, first, first + 254);
}

int ScriptInt(const QString& line, int first, int last) {
    // A line too short for the field hands ReadInt an empty string.
    return ReadInt(ScriptColumns(line, first, last));
}

double ScriptReal(const QString& line, int first, int last) {
    return ReadNumber(ScriptColumns(line, first, last));
}

int ScriptColour(const QString& line, int first, int last) {
    // Upper-casing first means ReadInt gets the same text whatever the case of the letters in the
    // field.
    return ReadInt(ScriptColumns(line, first, last).toUpper());
}

// ---------------------------------------------------------------------------------------------

namespace {

// A line's head: its length times two, plus one when its characters take two bytes, in seven
// bits a byte with the high bit saying that another byte follows.
void PutHead(QByteArray& out, quint64 v) {
    // Each round writes the low seven bits with the high bit set as a "more follows" flag, so 300
    // becomes 0xAC and then 0x02.
    while (v >= 0x80) {
        out.append(char(0x80 | (v & 0x7F)));
        v >>= 7;
    }
    // The last byte is below 0x80, which is what makes GetHead stop.
    out.append(char(v));
}

// Leaves p on the first byte after the head; it reads until it meets a byte whose high bit is
// clear.
quint64 GetHead(const char*& p) {
    quint64 v = 0;
    for (int shift = 0;; shift += 7) {
        const quint8 b = quint8(*p++);
        // Groups come lowest first: 0xAC, 0x02 give 0x2C | (2 << 7) = 300.
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
}

// The characters of Windows-1252 at 0x80-0x9F (0: none there). Output files are Windows-1252, so
// with these every line of a file takes one byte a character.
constexpr char16_t kAnsiHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The one byte of a character, or -1 when it has none (U+0080-U+009F have none: those bytes
// stand for the characters of the table).
int AnsiByte(char16_t c) {
    // ASCII and U+00A0..U+00FF use the byte equal to their code point.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    // What is left below 0xA0 is U+0080..U+009F.
    if (c < 0xA0) return -1;
    // By this point c is at least U+0100, so a table slot holding 0 can never match.
    for (int i = 0; i < 32; ++i)
        if (kAnsiHigh[i] == c) return 0x80 + i;
    // Any other character has no byte, and Append then stores the whole line wide.
    return -1;
}

} // namespace

// Leaves one empty page starting at offset 0, so page 0 exists right after clearing.
void PageStore::Clear() {
    bytes_.clear();
    pages_.clear();
    pages_.push_back(Page{});
}

void PageStore::OpenPage() {
    // The new page starts at the current end of bytes_, so each page's lines run up to the next
    // page's begin.
    pages_.push_back(Page{bytes_.size(), 0});
}

void PageStore::Append(const QString& line) {
    // A store that was never cleared has no page yet; this gives Append one to count into.
    if (pages_.empty()) pages_.push_back(Page{});
    const quint64 n = quint64(line.size());
    const qsizetype head = bytes_.size();
    // Writes the narrow head (length times two, low bit clear) and one byte per character on the
    // hope that every character has a byte.
    PutHead(bytes_, n * 2);
    const qsizetype at = bytes_.size();
    bytes_.resize(at + line.size());
    bool narrow = true;
    char* out = bytes_.data() + at;
    for (const QChar c : line) {
        const int b = AnsiByte(c.unicode());
        // One character without a byte makes the whole line wide; the narrow bytes written so far
        // are thrown away below.
        if (b < 0) {
            narrow = false;
            break;
        }
        *out++ = char(b);
    }
    if (!narrow) {
        // Cutting back to head drops both the narrow head and its bytes. A 3-character line would
        // have head 6 narrow; wide it gets head 7 followed by 6 bytes of UTF-16 in host byte
        // order.
        bytes_.resize(head);
        PutHead(bytes_, n * 2 + 1);
        bytes_.append(reinterpret_cast<const char*>(line.utf16()), line.size() * 2);
    }
    // Only the last page's count grows, so lines always belong to the most recently opened page.
    ++pages_.back().lines;
}

template <typename F> void PageStore::ForEach(int page, F&& f) const {
    // A page outside 0..Pages()-1 makes no call at all.
    if (page < 0 || page >= Pages()) return;
    const Page& pg = pages_[size_t(page)];
    // Lines vary in length, so they are decoded one after another from the page start; reaching
    // line k means reading every line before it.
    const char* p = bytes_.constData() + pg.begin;
    for (qsizetype i = 0; i < pg.lines; ++i) {
        const quint64 head = GetHead(p);
        const qsizetype n = qsizetype(head >> 1);
        QString line;
        // Odd head: n UTF-16 code units, copied raw as n*2 bytes.
        if (head & 1) {
            line.resize(n);
            std::memcpy(line.data(), p, size_t(n) * 2);
            p += n * 2;
        } else {
            // Even head: one byte per character. Bytes 0x80..0x9F go through the table and every
            // other byte is its own code point. Append only ever writes bytes whose table slot is
            // non-zero.
            line.resize(n);
            QChar* out = line.data();
            for (qsizetype k = 0; k < n; ++k) {
                const quint8 b = quint8(p[k]);
                out[k] = QChar(b >= 0x80 && b < 0xA0 ? kAnsiHigh[b - 0x80] : char16_t(b));
            }
            p += n;
        }
        // When the callback returns false the walk ends early; Line uses this to stop at its
        // index.
        if (!f(std::move(line))) return;
    }
}

void PageStore::ForEachLine(int page, const std::function<void(const QString&)>& f) const {
    // Turns the void callback into ForEach's continue-or-stop form by always continuing.
    ForEach(page, [&](QString line) {
        f(line);
        return true;
    });
}

qsizetype PageStore::LineCount(int page) const {
    // Zero for any page that was not opened.
    return page >= 0 && page < Pages() ? pages_[size_t(page)].lines : 0;
}

QStringList PageStore::Lines(int page) const {
    QStringList out;
    // Reserving the known count keeps the list from growing again and again while a large page is
    // filled.
    out.reserve(LineCount(page));
    ForEach(page, [&](QString line) {
        out.append(std::move(line));
        return true;
    });
    return out;
}

// Lines before index are decoded and skipped. If the page ends first, found stays empty.
QString PageStore::Line(int page, qsizetype index) const {
    QString found;
    qsizetype i = 0;
    ForEach(page, [&](QString line) {
        if (i++ < index) return true;
        found = std::move(line);
        return false;
    });
    return found;
}

qint64 PageStore::ByteSize() const {
    // Counts capacity, not size, so spare room grown during appending is included until Squeeze
    // gives it back.
    return bytes_.capacity() + qint64(pages_.capacity() * sizeof(Page));
}

void PageStore::Squeeze() {
    bytes_.squeeze();
    pages_.shrink_to_fit();
}

// ---------------------------------------------------------------------------------------------

void OutputDocument::Clear() {
    Title.clear();
    Caption = QStringLiteral("AUSGABE");
    Landscape = false;
    PageHeight = 297;
    HeaderLines.clear();
    FollowHeaderLines.clear();
    FooterLines.clear();
    Body_.Clear();
    // Page 0 starts with a frame line and a font line, as BreakPage puts at the top of every later
    // page.
    Body_.Append(QStringLiteral("TD    "));
    Body_.Append(QStringLiteral("ZE010   Arial"));
    LastPage = 0;
    FillPage = 0;
    FreshPage = true;
    FreshAutoPage = false;
    CaptureHeader = CaptureFollowHeader = CaptureFooter = false;
    CurrentSection = 2;
    MarginLeft = MarginTop = MarginBottom = 10;
    CursorX = MarginLeft;
    CursorY = MarginTop;
    SavedY = 0;
    BodyTopFirst = BodyTopFollow = 10;
    // All four section states return to their defaults, including the unused index 0.
    Sections.fill(SectionState());
    MailMode = 0;
    MailAddress.clear();
    MailSender.clear();
    MailSubject.clear();
    BarcodeType = 1;
    BarcodeHeight = 10;
    BarcodeModule = 0.4;
    BarcodeAngle = 0;
}

CaptureMode OutputDocument::Capture() const {
    if (CaptureHeader) return CaptureMode::Header;
    if (CaptureFollowHeader) return CaptureMode::FollowHeader;
    if (CaptureFooter) return CaptureMode::Footer;
    return CaptureMode::Body;
}

const QStringList& OutputDocument::HeaderFor(int page) const {
    // Page 0 always uses HeaderLines; later pages fall back to it when no follow-up header has any
    // lines.
    if (page > 0 && !FollowHeaderLines.isEmpty()) return FollowHeaderLines;
    return HeaderLines;
}

qint64 OutputDocument::ByteSize() const {
    auto listBytes = [](const QStringList& list) {
        // A QString costs its characters plus the array header; the list one pointer-sized slot.
        qint64 n = qint64(list.capacity()) * qint64(sizeof(QString));
        for (const QString& s : list)
            n += qint64(s.capacity()) * 2 + 24;
        return n;
    };
    return listBytes(HeaderLines) + listBytes(FollowHeaderLines) + listBytes(FooterLines) +
           Body_.ByteSize();
}

// Opens the next page. There is no page limit: a script of 500 pages has 500 pages.
void OutputDocument::BreakPage(bool automatic) {
    FreshPage = true;
    FreshAutoPage = automatic;
    // FillPage moves to the new page, but LastPage only follows once a body line is stored, so a
    // break at the very end leaves PageCount unchanged.
    ++FillPage;
    Body_.OpenPage();
    // Later pages start below the follow-up header, at the position recorded when S- closed it.
    CursorY = BodyTopFollow;
    SectionState& body = Body();
    // Each new page's stored lines begin with the body font and frame in force at the break.
    Body_.Append(body.FontLine);
    // Reads the point size from columns 3..5 of the font line: "ZE010" gives 10, and 10/2.83*1.3
    // is about 4.59 mm.
    body.LineHeight = LineHeightOf(ScriptInt(body.FontLine, 3, 5));
    body.ExtraSpace = 0;
    Body_.Append(body.FrameLine);
}

// The collector follows Y only, with simpler rules than the drawing (whole millimetres for YY,
// Y+ and Y-, the body's line height for NL); it decides where pages break and bodies start.
void OutputDocument::Estimate(const QString& cmd, const QString& line) {
    // AddLine passes a two-character, upper-cased cmd and only calls Estimate for lines of at
    // least two characters.
    const char16_t a = cmd[0].unicode();
    const char16_t b = cmd[1].unicode();
    auto is = [&](char x, char y) { return a == x && b == y; };
    SectionState& s = Section();
    if (is('M', 'P')) {
        SavedY = CursorY;
    } else if (is('R', 'P')) {
        CursorY = SavedY;
    } else if (is('N', 'L')) {
        // NL always moves by the body's line height and pending extra space, whichever section is
        // current, and then uses the extra space up.
        CursorY += Body().LineHeight + Body().ExtraSpace;
        Body().ExtraSpace = 0;
    } else if (is('L', 'H')) {
        // LH leaves half a millimetre for the next NL to add.
        Body().ExtraSpace = 0.5;
    } else if (is('Y', 'Y')) {
        // YY is measured from the top margin; Y+ and Y- are relative. All three read whole
        // millimetres from columns 3..5.
        CursorY = MarginTop + ScriptInt(line, 3, 5);
    } else if (is('Y', '+')) {
        CursorY += ScriptInt(line, 3, 5);
    } else if (is('Y', '-')) {
        CursorY -= ScriptInt(line, 3, 5);
    } else if (is('M', 'T')) {
        // Changing a margin does not move the cursor.
        MarginTop = ScriptInt(line, 3, 5);
    } else if (is('M', 'L')) {
        MarginLeft = ScriptInt(line, 3, 5);
    } else if (is('M', 'B')) {
        MarginBottom = ScriptInt(line, 3, 5);
    } else if (is('Z', 'E')) {
        // ZE and TD change the current section's state, not only the body's.
        s.LineHeight = LineHeightOf(ScriptInt(line, 3, 5));
        s.FontLine = line.left(64);
    } else if (is('T', 'L') || is('T', 'R') || is('T', 'M') || is('T', '+')) {
        if (s.FrameTop) s.ExtraSpace = 0.5;
    } else if (is('T', 'D')) {
        // An 'O' anywhere in columns 3..6 turns the top frame on; only the first 8 characters of
        // the line are kept.
        s.FrameTop = ScriptColumns(line, 3, 6).contains(QLatin1Char('O'));
        s.FrameLine = line.left(8);
    } else if (is('E', 'M')) {
        // EM reads a two-letter subcommand: DA takes the address from columns 5..259, AM takes a
        // one-digit mode from column 5.
        const QString sub = ScriptColumns(line, 3, 4).toUpper();
        if (sub == QLatin1String("DA"))
            MailAddress = ScriptColumns(line, 5, 259);
        else if (sub == QLatin1String("AM"))
            MailMode = ScriptInt(line, 5, 5);
    }
}

void OutputDocument::AddLine(const QString& fullLine) {
    // Empty lines are dropped completely and never reach the page-break check.
    if (fullLine.isEmpty()) return;
    const QString line =
        fullLine.size() > kMaxScriptLine ? fullLine.left(kMaxScriptLine) : fullLine;
    // A one-character line gets the command "  ", which matches nothing; it is still stored, but
    // Estimate skips it.
    const QString cmd = line.size() >= 2 ? line.left(2).toUpper() : QStringLiteral("  ");
    auto is = [&](const char* c) { return cmd == QLatin1String(c, 2); };

    if (is("TI")) {
        // TI and OR only set document fields; they are never stored and return before the
        // page-break check.
        Title = ScriptColumns(line, 3, 202);
        Caption = QStringLiteral("Ausgabe - ") + Title;
        return;
    }
    if (is("OR")) {
        const QString o = ScriptColumns(line, 3, 3).toUpper();
        if (o == QLatin1String("L")) {
            Landscape = true;
            PageHeight = 210;
        } else if (o == QLatin1String("P")) {
            Landscape = false;
            PageHeight = 297;
        }
        return;
    }
    // H+ discards any earlier header and measures the new one from the top margin.
    if (is("H+")) {
        HeaderLines.clear();
        CaptureHeader = true;
        CurrentSection = 1;
        CursorY = MarginTop;
        return;
    }
    if (is("H-")) {
        CaptureHeader = false;
        // Records where the body starts on the first page and on later pages; a later S- replaces
        // the value for later pages.
        BodyTopFirst = BodyTopFollow = CursorY;
        CurrentSection = 2;
        return;
    }
    if (is("S+")) {
        FollowHeaderLines.clear();
        CaptureFollowHeader = true;
        CurrentSection = 1;
        CursorY = MarginTop;
        return;
    }
    if (is("F+")) {
        FooterLines.clear();
        CaptureFooter = true;
        CurrentSection = 3;
        return;
    }
    if (is("F-")) {
        CaptureFooter = false;
        // F+ leaves the cursor alone, and F- returns it to where the first page's body starts.
        CursorY = BodyTopFirst;
        CurrentSection = 2;
        return;
    }
    // S- and PG fall through to the automatic page-break check, unlike the other section commands.
    if (is("S-")) {
        CaptureFollowHeader = false;
        BodyTopFollow = CursorY;
        CursorY = BodyTopFirst;
        CurrentSection = 2;
    } else if (is("PG")) {
        // With a bottom margin of 10 on a 297 mm page, a threshold of 30 breaks once CursorY is
        // above 257. A threshold of 0 or less always breaks.
        const int threshold = ScriptInt(line, 3, 6);
        if (threshold <= 0 || CursorY > PageHeight - MarginBottom - threshold) BreakPage();
    } else {
        switch (Capture()) {
        case CaptureMode::Header:
            HeaderLines << line;
            break;
        case CaptureMode::FollowHeader:
            FollowHeaderLines << line;
            break;
        case CaptureMode::Footer:
            FooterLines << line;
            break;
        case CaptureMode::Body:
            Body_.Append(line);
            // LastPage only advances when a real body line lands on the page being filled.
            LastPage = FillPage;
            FreshPage = FreshAutoPage = false;
            break;
        }
        // Header and footer lines move the cursor too, so H- and S- can record where their block
        // ended.
        if (line.size() >= 2) Estimate(cmd, line);
    }
    // The automatic break also runs while a header is being collected, never for the footer.
    if (Capture() != CaptureMode::Footer &&
        CursorY > PageHeight - MarginBottom - 3 * Section().LineHeight)
        BreakPage(true);
}

// ---------------------------------------------------------------------------------------------

namespace {
// Function-local statics exist on first use, whatever order static objects are built in.
std::function<void()>& ClearHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void()>& ShowHook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

OutputDocument& CurrentOutput() {
    // The single document is built on the first call, and its constructor clears it.
    static OutputDocument document;
    return document;
}

void ClearOutput() {
    CurrentOutput().Clear();
    // Without an installed hook, clearing only resets the document.
    if (ClearHook()) ClearHook()();
}

void AddOutputLine(const QString& line) {
    CurrentOutput().AddLine(line);
}

void ShowOutput() {
    CurrentOutput().Squeeze(); // the script is complete
    if (ShowHook()) ShowHook()();
}

// Each call replaces the previous hook; an empty function removes it.
void SetClearOutputHook(std::function<void()> hook) {
    ClearHook() = std::move(hook);
}

void SetShowOutputHook(std::function<void()> hook) {
    ShowHook() = std::move(hook);
}
