/*
 * Gives the tests a dialog hook that records each request and answers it from a queue, a temporary
 * program folder that KURIM_HOME names, and a polling wait on the event loop. It also gives a
 * MailStandIn that writes one shell script as both mail programs and names them in the settings.
 * The script and MailStandIn share state only through files in that folder: each run writes
 * <name>.args and <name>.in, and it reads the control files hang, stderr and status. MailStandIn
 * writes to SettingsFilePath(), so the intended TempProgramFolder must exist first. PdfPageCount
 * depends on the external pdfinfo tool.
 */
#include "TestSupport.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "language/Language.h"
#include "output/PrintScript.h"
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

DialogRecorder::DialogRecorder() {
    // The hook captures a raw this, so the recorder must outlive every dialog raised while the
    // hook is installed. With two queued answers, the first two requests get them and every later
    // request gets defaultAnswer.
    SetDialogHook([this](const DialogRequest& r) {
        requests.push_back(r);
        if (!answers.empty()) {
            DialogAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return defaultAnswer;
    });
}

DialogRecorder::~DialogRecorder() {
    // Replaces the lambda, whose captured this would dangle once the recorder is destroyed.
    SetDialogHook({});
}

QStringList DialogRecorder::texts() const {
    QStringList out;
    for (const auto& r : requests)
        out << r.text;
    return out;
}

TempProgramFolder::TempProgramFolder(bool withData) : dir_(std::make_unique<QTemporaryDir>()) {
    if (withData) {
        QDir src(QString(KURIM_SOURCE_DIR) + "/data");
        // Each file keeps its path relative to the data folder; mkpath comes first because
        // QFile::copy creates no folders.
        QDirIterator it(src.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString rel = src.relativeFilePath(f);
            QDir(dir_->path()).mkpath(QFileInfo(rel).path());
            QFile::copy(f, dir_->path() + "/" + rel);
        }
    }
    // Reset, then point KURIM_HOME at the new directory, then initialise the program folder and
    // settings, so state left by an earlier test is not picked up.
    ResetGlobalState();
    EnglishFileInForce = false;
    qputenv("KURIM_HOME", dir_->path().toLocal8Bit());
    InitProgramFolder(QString());
    ResetSettings();
}

TempProgramFolder::~TempProgramFolder() {
    // The directory itself is deleted afterwards, when the dir_ member is destroyed after this
    // body.
    qunsetenv("KURIM_HOME");
    ResetGlobalState();
    EnglishFileInForce = false;
}

QString TempProgramFolder::path() const {
    return dir_->path() + "/";
}

void TempProgramFolder::write(const QString& name, const QByteArray& content) const {
    // Creates parent folders of a name such as "sub/a.ini"; a file that cannot be opened is
    // silently not written.
    QDir(dir_->path()).mkpath(QFileInfo(name).path());
    QFile f(path() + name);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(content);
}

QByteArray TempProgramFolder::read(const QString& name) const {
    QFile f(path() + name);
    // A missing file reads as empty, indistinguishable from an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // done is asked once more after the limit, so a condition met during the last sleep still
        // succeeds.
        if (t.elapsed() > timeoutMs) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

QString BinDir() {
    return QString(KURIM_BIN_DIR) + "/";
}
QString SourceDir() {
    return QString(KURIM_SOURCE_DIR) + "/";
}

MailStandIn::MailStandIn(int timeoutSeconds) : dir_(std::make_unique<QTemporaryDir>()) {
    // Arguments and input are saved before the control files are checked, so ran, args and input
    // also work for a run that then hangs. The status is 0 when no status file exists.
    const QByteArray script = "#!/bin/sh\n"
                              "d=$(dirname \"$0\"); n=$(basename \"$0\")\n"
                              "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/$n.args\"\n"
                              "cat > \"$d/$n.in\"\n"
                              "[ -f \"$d/hang\" ] && exec sleep 120\n"
                              "[ -f \"$d/stderr\" ] && cat \"$d/stderr\" >&2\n"
                              "exit $(cat \"$d/status\" 2>/dev/null || echo 0)\n";
    for (const char* name : {"sendmail", "compose"}) {
        QFile f(dir() + name);
        if (f.open(QIODevice::WriteOnly)) f.write(script);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    IniFile ini(SettingsFilePath());
    // The arguments "-i --" come before any the program adds, so args() lists them first.
    ini.WriteString("Mail", "SendCommand", dir() + "sendmail -i --");
    ini.WriteString("Mail", "ComposeCommand", dir() + "compose");
    ini.WriteInteger("Mail", "Timeout", timeoutSeconds);
    ini.Save();
}

QString MailStandIn::dir() const {
    return dir_->path() + "/";
}

bool MailStandIn::ran(const QString& program) const {
    return QFile::exists(dir() + program + ".args");
}

QStringList MailStandIn::args(const QString& program) const {
    QFile f(dir() + program + ".args");
    if (!f.open(QIODevice::ReadOnly)) return {};
    QStringList out;
    for (const QByteArray& a : f.readAll().split('\0'))
        out << QString::fromUtf8(a);
    // "-i\0--\0" splits into "-i", "--" and an empty last part; an empty file yields one empty
    // part, hence an empty list.
    out.removeLast(); // after the last separator
    return out;
}

QByteArray MailStandIn::input(const QString& program) const {
    QFile f(dir() + program + ".in");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void MailStandIn::setExit(int status, const QByteArray& errorText) const {
    QFile s(dir() + "status");
    // These files stay until overwritten; forget leaves them, so every later run of either program
    // ends this way.
    if (s.open(QIODevice::WriteOnly)) s.write(QByteArray::number(status));
    QFile e(dir() + "stderr");
    if (e.open(QIODevice::WriteOnly)) e.write(errorText);
}

void MailStandIn::setHang() const {
    QFile f(dir() + "hang");
    // Never removed here, so every later run sleeps 120 s.
    if (f.open(QIODevice::WriteOnly)) f.write("1");
}

void MailStandIn::forget() const {
    for (const char* name : {"sendmail", "compose"}) {
        QFile::remove(dir() + name + ".args");
        QFile::remove(dir() + name + ".in");
    }
}

void UseNoPrintServer() {
    // An existing CUPS_SERVER is left as the caller set it.
    if (qEnvironmentVariableIsEmpty("CUPS_SERVER"))
        qputenv("CUPS_SERVER", "/nonexistent/kurim-tests-reach-no-print-server");
}

int PdfPageCount(const QByteArray& pdf) {
    QTemporaryDir dir;
    QFile f(dir.filePath("document.pdf"));
    // A PDF that cannot be written in full also gives -1.
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size()) return -1;
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {f.fileName()});
    // A pdfinfo that cannot start, runs past 30 s or exits non-zero gives -1.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromLatin1(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

OutputDocument CollectOutput(const QStringList& lines) {
    OutputDocument doc;
    for (const QString& l : lines)
        doc.AddLine(l);
    return doc;
}
