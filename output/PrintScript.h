#pragma once
// The print script: every printed output (table report, diagram report, a loaded output file) is
// a list of text lines of the program's own page-description language. The output document
// collects them line by line, sorts them into header, follow-up header, footer and body pages,
// and breaks pages while they arrive. Drawing is the page renderer's work (PageRenderer.h).
//
// Reports talk to the one document of the program through ClearOutput, AddOutputLine and
// ShowOutput; the output window installs the hooks that make ShowOutput show it, so reports run
// headless (kurim-cli, tests) as well.
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <array>
#include <functional>
#include <vector>

// Colours are integers with blue, green, red from high to low byte ($0000FF is red).
constexpr int kScriptWhite = 0xFFFFFF;

// Text state of one section (header 1, body 2, footer 3).
struct SectionState {
    double LineHeight = 10 / 2.83 * 1.3; // mm
    double ExtraSpace = 0;               // mm, below the line (frames above text, LH)
    bool FrameTop = false;
    bool FrameBottom = false;
    bool FrameLeft = false;
    bool FrameRight = false;
    QString FontLine = QStringLiteral("ZE010   Arial"); // at most 64 characters
    int TextBackColor = kScriptWhite;
    int FillColor = 0xC0C0C0;
    QString FrameLine = QStringLiteral("TD"); // at most 8 characters
};

// The body lines of every page, one page after the other in one block of bytes: each line as
// its length and its characters, one byte each when they are all Windows-1252, else two. A table
// report of 100,000 rows is 1.8 million short lines; as separate strings they would take some
// 80 bytes each, here about 10. Lines are only ever appended to the last page.
class PageStore {
public:
    void Clear();
    void OpenPage(); // the next page; the first page is opened by Clear
    void Append(const QString& line);
    int Pages() const { return int(pages_.size()); }
    qsizetype LineCount(int page) const;
    QStringList Lines(int page) const;             // empty for a page that was not opened
    QString Line(int page, qsizetype index) const; // empty when there is no such line
    // Each line in turn, without holding the page as a list (a page may be 16 million lines).
    void ForEachLine(int page, const std::function<void(const QString&)>& f) const;
    qint64 ByteSize() const;
    void Squeeze();

private:
    struct Page {
        qint64 begin = 0; // offset of the first line in bytes_
        qsizetype lines = 0;
    };
    template <typename F>
    void ForEach(int page, F&& f) const; // f(QString), stops when f returns false
    QByteArray bytes_;
    std::vector<Page> pages_;
};

// Where stored lines go while collecting. The three captures are independent switches; when
// more than one is on, the header wins over the follow-up header over the footer.
enum class CaptureMode { Body, Header, FollowHeader, Footer };

class OutputDocument {
public:
    OutputDocument() { Clear(); }

    // Empties every list and puts every field back to its start value; page 0 then holds
    // "TD    " and "ZE010   Arial".
    void Clear();
    // Collects one script line (see the command tables); nothing is drawn.
    void AddLine(const QString& line);

    int PageCount() const { return LastPage + 1; }
    // The lines of section 1 as drawn on page p: the header on the first page, the follow-up
    // header (or the header when there is none) on every later one.
    const QStringList& HeaderFor(int page) const;
    // The body lines of page p (a copy: the document keeps them packed); empty when there is
    // no such page.
    QStringList BodyOf(int page) const { return Body_.Lines(page); }
    qsizetype BodyLineCount(int page) const { return Body_.LineCount(page); }
    QString BodyLine(int page, qsizetype index) const { return Body_.Line(page, index); }
    void ForEachBodyLine(int page, const std::function<void(const QString&)>& f) const {
        Body_.ForEachLine(page, f);
    }
    // Pages opened so far, including one a final break opened that has no stored line yet.
    int OpenedPages() const { return Body_.Pages(); }
    // Gives back the spare room the packed lines grew into while collecting.
    void Squeeze() { Body_.Squeeze(); }

    // Approximate heap bytes held by the collected lines (for the memory figure).
    qint64 ByteSize() const;

    // --- document ---
    QString Title;
    QString Caption = QStringLiteral("AUSGABE"); // the output window's caption
    bool Landscape = false;
    double PageHeight = 297; // mm; 210 in landscape

    QStringList HeaderLines;
    QStringList FollowHeaderLines;
    QStringList FooterLines;
    PageStore Body_; // the body lines of every page

    int LastPage = 0; // highest page that received a stored line
    int FillPage = 0; // page being filled
    // The page being filled holds only what the collector put there (the cleared document's
    // two lines, or the font and frame lines of a break); FreshAutoPage: and the automatic
    // break opened it.
    bool FreshPage = true;
    bool FreshAutoPage = false;

    bool CaptureHeader = false;
    bool CaptureFollowHeader = false;
    bool CaptureFooter = false;
    CaptureMode Capture() const;

    // --- position and text state (shared by collecting and drawing; persists between drawings)
    int CurrentSection = 2;
    double CursorX = 10;
    double CursorY = 10;
    double MarginLeft = 10;
    double MarginTop = 10;
    double MarginBottom = 10;
    double SavedY = 0;
    double BodyTopFirst = 10;
    double BodyTopFollow = 10;
    std::array<SectionState, 4> Sections; // index 1..3; 0 unused
    SectionState& Section() { return Sections[CurrentSection]; }
    SectionState& Body() { return Sections[2]; }

    // --- mail (EM)
    int MailMode = 0;
    QString MailAddress;
    QString MailSender;
    QString MailSubject;

    // --- barcodes (BP)
    int BarcodeType = 1;        // 1 Code 39 extended, 2/3/4 EAN-128 code set A/B/C
    double BarcodeHeight = 10;  // mm
    double BarcodeModule = 0.4; // mm, narrow bar
    int BarcodeAngle = 0;       // degrees, counter-clockwise

private:
    void BreakPage(bool automatic = false);
    void Estimate(const QString& cmd, const QString& line);
};

// Script lines longer than this are cut when collected: no command reads beyond column 259, so
// nothing drawn changes, and a hostile file cannot make the document grow without bound.
constexpr int kMaxScriptLine = 512;

// Line height in mm of a font size in points.
inline double LineHeightOf(double points) {
    return points / 2.83 * 1.3;
}

// Fixed-column fields of a script line, columns counted from 1 and both ends included.
// A field reaching beyond the line is read as far as the line goes.
QString ScriptColumns(const QString& line, int first, int last);
QString ScriptTextFrom(const QString& line, int first);      // to the end of the line, at most 255
int ScriptInt(const QString& line, int first, int last);     // ReadInt of the columns
double ScriptReal(const QString& line, int first, int last); // ReadNumber of the columns
int ScriptColour(const QString& line, int first, int last);  // ReadInt after upper-casing

// The one output document of the program.
OutputDocument& CurrentOutput();

// The calls with which reports hand in their script.
void ClearOutput();
void AddOutputLine(const QString& line);
void ShowOutput();

// The output window installs these; without them ClearOutput only clears the document and
// ShowOutput does nothing (headless use).
void SetClearOutputHook(std::function<void()> hook);
void SetShowOutputHook(std::function<void()> hook);
