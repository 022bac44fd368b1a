#pragma once
// Shared helpers for tests: a dialog recorder that answers instead of a person, a temporary
// program folder, and waiting on the event loop with a time limit.
#include "app/DialogHook.h"
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class OutputDocument;

// Installs itself as the dialog hook for its lifetime. Questions are answered from `answers`
// (front first); when it is empty, `defaultAnswer` is used.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    std::vector<DialogRequest> requests;
    std::deque<DialogAnswer> answers;
    DialogAnswer defaultAnswer;
    QStringList texts() const; // the text of every request, in order
};

// A fresh program folder (a temporary directory, with the delivered data files copied in when
// withData is true). It becomes ProgramFolder and every global state is reset; the destructor
// resets them again.
class TempProgramFolder {
public:
    explicit TempProgramFolder(bool withData = true);
    ~TempProgramFolder();
    QString path() const; // with trailing "/"
    QString file(const QString& name) const { return path() + name; }
    void write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Runs the event loop until `done` returns true or `timeoutMs` passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000);

QString BinDir();    // the build's program folder (executables and data)
QString SourceDir(); // the source tree

// Stand-in mail programs "sendmail" and "compose" in a folder of their own, named in the current
// program folder's Kurim.ini (section "Mail"). Each records its arguments and its standard input
// and ends with a chosen exit status, error text, or not at all.
class MailStandIn {
public:
    explicit MailStandIn(int timeoutSeconds = 10);
    QString dir() const;                                 // with trailing "/"
    bool ran(const QString& program = "sendmail") const; // the program was started
    QStringList args(const QString& program = "sendmail") const;
    QByteArray input(const QString& program = "sendmail") const;
    void setExit(int status, const QByteArray& errorText = {}) const;
    void setHang() const; // the next runs wait far longer than any time limit
    void forget() const;  // removes what earlier runs recorded

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

// Called by every test program's main before the tests: no test reaches a print server this
// machine may run (CUPS is pointed at a socket that does not exist, unless the caller named one).
// A test that needs a print server starts its own and names it.
void UseNoPrintServer();

// An output collected from script lines as the reports add them.
OutputDocument CollectOutput(const QStringList& lines);

// The page count of a PDF as pdfinfo (poppler-utils) reads it; -1 when it cannot read it.
int PdfPageCount(const QByteArray& pdf);
