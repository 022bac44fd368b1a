// Installed use: the program folder of an install is never written; a run uses a per-user
// program folder filled with copies of the files it writes or the user edits.
#include "app/Global.h"
#include "app/ProgramInfo.h"
#include "support/TestSupport.h"
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

void Write(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(InstalledUse, PerUserFolderGetsTheUserFilesAndFallsBackForTheRest) {
    QTemporaryDir installed, user;
    const QString lib = installed.path() + "/";
    Write(lib + kInstalledMarker, "");
    for (const char* name : {"Kurim.ini", "KURIMWIN.INI", "Deu_KURIM.lng", "Eng_KURIM.lng",
                             "Profile.ADT", "file.new", "Disclaim_de.txt", "Hilfe/kurim.pdf"})
        Write(lib + name, QByteArray("installed ") + name);
    const QString home = user.path() + "/KURIM/";
    Write(home + "eng_kurim.lng", "edited by the user"); // kept, whatever its case
    qputenv("KURIM_HOME", home.toLocal8Bit());
    InitProgramFolder(lib + "kurim");
    qunsetenv("KURIM_HOME");

    EXPECT_EQ(ProgramFolder, home);
    EXPECT_EQ(InstalledFolder, lib);
    for (const char* name :
         {"Kurim.ini", "KURIMWIN.INI", "Deu_KURIM.lng", "Profile.ADT", "file.new"})
        EXPECT_EQ(Read(home + name), QByteArray("installed ") + name) << name;
    EXPECT_TRUE(QFileInfo(home + "Kurim.ini").isWritable());
    EXPECT_EQ(Read(home + "eng_kurim.lng"), "edited by the user");
    EXPECT_EQ(QDir(home).entryList({"*.lng"}, QDir::Files).size(), 2); // no second English file
    EXPECT_FALSE(QFileInfo::exists(home + "Disclaim_de.txt"));
    EXPECT_TRUE(QFileInfo(home + "Daten").isDir());
    EXPECT_EQ(SettingsFilePath(), home + "Kurim.ini");
    EXPECT_EQ(WindowStateFile, home + "KURIMWIN.INI");
    EXPECT_EQ(ProgramFile("Disclaim_de.txt"), lib + "Disclaim_de.txt");
    EXPECT_EQ(ProgramFile("hilfe/KURIM.pdf"), lib + "Hilfe/kurim.pdf");
    EXPECT_EQ(ProgramFile("Profile.ADT"), home + "Profile.ADT");
    EXPECT_EQ(ProgramFile("none.txt"), home + "none.txt");
    ResetSettings();
    EXPECT_EQ(Settings.Datenpfad, home + "Daten/");

    // A folder that is no install is the program folder itself, as before.
    QTemporaryDir plain;
    InitProgramFolder(plain.path() + "/kurim");
    EXPECT_EQ(ProgramFolder, plain.path() + "/");
    EXPECT_TRUE(InstalledFolder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(plain.path() + "/Daten"));
    ResetGlobalState();
}

struct ProgramRun {
    int exitCode = -1;
    QString out, err;
};

ProgramRun Start(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 int ms = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProgramRun r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QString BuildFolder() {
    return QDir(BinDir()).absoluteFilePath("..");
}

// `cmake --install` of this build into `prefix` (under DESTDIR when given). The test programs run
// in parallel and every install rewrites the build's install_manifest.txt: installs take turns,
// and each reads the manifest it wrote.
struct Install {
    ProgramRun run;
    QStringList manifest;
};
Install InstallBuild(const QString& prefix, const QString& destdir = {}) {
    QLockFile lock(BuildFolder() + "/install-test.lock");
    lock.setStaleLockTime(0);
    Install result;
    if (!lock.tryLock(300000)) {
        result.run.err = "the install lock was not free within 5 minutes";
        return result;
    }
    auto env = QProcessEnvironment::systemEnvironment();
    if (!destdir.isEmpty()) env.insert("DESTDIR", destdir);
    result.run =
        Start(KURIM_CMAKE_COMMAND, {"--install", BuildFolder(), "--prefix", prefix}, env, 180000);
    result.manifest = QString::fromLocal8Bit(Read(BuildFolder() + "/install_manifest.txt"))
                          .split('\n', Qt::SkipEmptyParts);
    return result;
}

// This build installed once into a temporary prefix, as `cmake --install` and the Debian package
// put it.
class InstalledTree : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new QTemporaryDir;
        install_ = new Install(InstallBuild(prefix_->path()));
    }
    static void TearDownTestSuite() {
        delete install_;
        delete prefix_;
    }
    void SetUp() override {
        ASSERT_EQ(install_->run.exitCode, 0)
            << install_->run.out.toStdString() << install_->run.err.toStdString();
    }
    static QString P() { return prefix_->path() + "/"; }
    // A user with an empty home and no display at all: a program that touched the window system
    // would fail to connect to X11.
    static QProcessEnvironment NoDisplay(const QString& home) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "KURIM_HOME", "XDG_DATA_HOME"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("HOME", home);
        return env;
    }

    static QTemporaryDir* prefix_;
    static Install* install_;
};
QTemporaryDir* InstalledTree::prefix_ = nullptr;
Install* InstalledTree::install_ = nullptr;

TEST_F(InstalledTree, EveryFileInItsPlaceAndInTheManifest) {
    const QString p = P();
    for (const char* file :
         {"bin/kurim", "bin/kurim-cli", "bin/kurim-sim", "lib/kurim/kurim", "lib/kurim/kurim-cli",
          "lib/kurim/kurim-sim", "lib/kurim/Btle_server", "lib/kurim/.kurim-installed",
          "lib/kurim/Deu_KURIM.lng", "lib/kurim/Hilfe/kurim.pdf", "lib/kurim/Hilfe/Tabelle_GB.pdf",
          "share/icons/hicolor/scalable/apps/kurim.svg", "share/man/man1/kurim.1",
          "share/man/man1/kurim-cli.1", "share/man/man1/kurim-sim.1",
          "share/mime/packages/kurim.xml", "share/metainfo/local.kurim.kurim.metainfo.xml",
          "lib/udev/rules.d/60-kurim.rules",
          "share/icons/hicolor/scalable/mimetypes/application-x-kurim-output.svg",
          "lib/kurim/delivered.sha256"})
        EXPECT_TRUE(QFileInfo::exists(p + file)) << file;
    // PNG icons in the sizes desktops look for, for the program and its output files.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        for (const char* icon : {"apps/kurim.png", "mimetypes/application-x-kurim-output.png"}) {
            const QString path =
                p + QString("share/icons/hicolor/%1x%1/").arg(size) + QString::fromLatin1(icon);
            EXPECT_EQ(QImage(path).size(), QSize(size, size)) << path.toStdString();
        }
    // The delivered versions of the user's copies: at least the files of this install.
    const QByteArray delivered = Read(p + "lib/kurim/delivered.sha256");
    for (const char* name : {"Deu_KURIM.lng", "Eng_KURIM.lng", "Profile.ADT", "file.new"})
        EXPECT_TRUE(delivered.contains(
            QCryptographicHash::hash(Read(p + "lib/kurim/" + name), QCryptographicHash::Sha256)
                .toHex() +
            "  " + name))
            << name;
    for (const char* launcher : {"bin/kurim", "bin/kurim-cli", "bin/kurim-sim"})
        EXPECT_TRUE(QFileInfo(p + launcher).isExecutable()) << launcher;
    // A prefix whose bin folder is not on every PATH: the menu entry names the launcher by path.
    const QByteArray desktop = Read(p + "share/applications/kurim.desktop");
    EXPECT_TRUE(desktop.contains("\nExec=" + QFile::encodeName(p) + "bin/kurim %F\n"))
        << desktop.constData();
    EXPECT_TRUE(desktop.contains("\nMimeType=application/x-kurim-output;application/x-dbf;\n"));
    EXPECT_TRUE(desktop.contains("\nIcon=kurim\n"));
    // The manifest lists every file the install made: removing the listed files uninstalls.
    QStringList listed = install_->manifest;
    QStringList made;
    QDirIterator it(p, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        made << it.next();
    listed.sort();
    made.sort();
    EXPECT_EQ(listed, made);
}

// A system prefix: the menu entry starts the launcher by name, as a desktop expects of packages.
TEST_F(InstalledTree, SystemPrefixMenuEntryStartsByName) {
    QTemporaryDir destdir;
    const Install install = InstallBuild("/usr", destdir.path());
    ASSERT_EQ(install.run.exitCode, 0) << install.run.err.toStdString();
    const QByteArray desktop = Read(destdir.path() + "/usr/share/applications/kurim.desktop");
    EXPECT_TRUE(desktop.contains("\nExec=kurim %F\n")) << desktop.constData();
}

TEST_F(InstalledTree, VersionAndHelpWithoutADisplay) {
    QTemporaryDir home;
    const auto env = NoDisplay(home.path());
    // One version: the programs print it, the about box shows it as MAJOR.MINOR,PPP.
    const QStringList parts = QString(KurimVersion).split('.');
    ASSERT_EQ(parts.size(), 3) << KurimVersion;
    EXPECT_EQ(QString(VersionText),
              parts[0] + "." + parts[1] + "," + parts[2].rightJustified(3, QLatin1Char('0')));
    for (const char* program : {"kurim", "kurim-cli", "kurim-sim"}) {
        const ProgramRun version = Start(P() + "bin/" + program, {"--version"}, env);
        EXPECT_EQ(version.exitCode, 0) << program << version.err.toStdString();
        EXPECT_EQ(version.out, QString(KurimVersion) + "\n") << program;
        const ProgramRun help = Start(P() + "bin/" + program, {"--help"}, env);
        EXPECT_EQ(help.exitCode, 0) << program << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith("Usage: ")) << program << help.out.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << program << help.err.toStdString();
    }
    // Answered before anything else: not even the per-user program folder was made.
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // Other arguments still start the program: here it fails for want of a display.
    EXPECT_NE(Start(P() + "bin/kurim", {"GERMAN"}, env, 10000).exitCode, 0);
}

// Every command and every option that a command's usage line names is explained in the help,
// and the manual page carries each command.
TEST_F(InstalledTree, CliHelpAndManualPageExplainEveryCommandAndOption) {
    QTemporaryDir home;
    const auto env = NoDisplay(home.path());
    const ProgramRun usage = Start(P() + "bin/kurim-cli", {}, env);
    EXPECT_EQ(usage.exitCode, 2);
    const QString help = Start(P() + "bin/kurim-cli", {"--help"}, env).out;
    QString man = QString::fromUtf8(Read(P() + "share/man/man1/kurim-cli.1"));
    man.replace("\\-", "-");
    static const QRegularExpression optionForm(QStringLiteral("--[a-z0-9-]+"));
    int commands = 0;
    for (const QString& line : usage.err.split('\n')) {
        if (!line.startsWith("  ")) continue;
        const QString verb = line.trimmed().section(' ', 0, 0);
        const QString heading = "Command " + verb + ":\n";
        const int at = help.indexOf(heading);
        ASSERT_GE(at, 0) << verb.toStdString() << " is not in the help";
        ++commands;
        const int end = help.indexOf("\n\n", at);
        const QString section = help.mid(at, end < 0 ? -1 : end - at);
        // The text before the long explanation: "usage   description".
        const QString options = line.section("   ", 0, 0);
        for (auto m = optionForm.globalMatch(options); m.hasNext();) {
            const QString option = m.next().captured();
            EXPECT_TRUE(QRegularExpression("\n  " + QRegularExpression::escape(option) + "[ \n]")
                            .match(section)
                            .hasMatch())
                << verb.toStdString() << " " << option.toStdString() << " is not explained";
        }
        EXPECT_TRUE(man.contains(".SS \"" + heading.trimmed() + "\"")) << verb.toStdString();
    }
    EXPECT_GE(commands, 13);
    for (const char* page : {"kurim", "kurim-cli", "kurim-sim"}) {
        const QString text = QString::fromUtf8(Read(P() + "share/man/man1/" + page + ".1"));
        EXPECT_TRUE(text.contains(".TH " + QString(page).toUpper() + " \"1\"")) << page;
        EXPECT_TRUE(text.contains(QString(page) + " " + KurimVersion)) << page;
        EXPECT_TRUE(text.contains(".SH NAME\n" + QString(page) + " \\- ")) << page;
    }
    // Each item of kurim's option list explains that item only.
    const QString kurim = QString::fromUtf8(Read(P() + "share/man/man1/kurim.1"));
    EXPECT_TRUE(
        kurim.contains("TABLE.dbf\nopen the measurement table as \"Datentabelle\" does\n.TP\n"))
        << kurim.toStdString();
    EXPECT_TRUE(kurim.contains("With a KURIM already running in the same program folder"));
}

// Output files (*.pmt) are a MIME type that the desktop's own database knows, named in German
// and English.
TEST_F(InstalledTree, OutputFilesHaveAMimeType) {
    const QString xml = P() + "share/mime/packages/kurim.xml";
    QXmlStreamReader reader(Read(xml));
    QStringList comments, globs, types;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == u"mime-type") types << reader.attributes().value("type").toString();
        if (reader.name() == u"glob") globs << reader.attributes().value("pattern").toString();
        if (reader.name() == u"comment")
            comments << reader.attributes().value("xml:lang").toString();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(types, QStringList{"application/x-kurim-output"});
    EXPECT_EQ(globs, QStringList{"*.pmt"});
    EXPECT_TRUE(comments.contains("") && comments.contains("de"))
        << comments.join(',').toStdString();

    // The database the desktop builds from it maps the pattern to the type.
    QTemporaryDir data;
    const QString mime = data.path() + "/mime";
    QDir().mkpath(mime + "/packages");
    ASSERT_TRUE(QFile::copy(xml, mime + "/packages/kurim.xml"));
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_DIRS", data.path()); // else it warns that nobody looks there
    const ProgramRun update = Start("update-mime-database", {mime}, env);
    ASSERT_EQ(update.exitCode, 0) << update.err.toStdString();
    EXPECT_TRUE(update.err.isEmpty()) << update.err.toStdString();
    EXPECT_TRUE(Read(mime + "/globs2").contains(":application/x-kurim-output:*.pmt\n"));
}

// kurim-cli started from the install by a user whose home is empty.
TEST_F(InstalledTree, RunFromThere) {
    QTemporaryDir home;
    const QString p = P();
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("KURIM_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", home.path());
    const ProgramRun run = Start(p + "bin/kurim-cli", {"settings", "--set", "MG=1", "--save"}, env);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString user = home.path() + "/.local/share/KURIM/";
    EXPECT_TRUE(run.out.contains("Datenpfad=" + user + "Daten/")) << run.out.toStdString();
    EXPECT_TRUE(QFileInfo(user + "Daten").isDir());
    EXPECT_TRUE(QFileInfo::exists(user + "Deu_KURIM.lng"));
    EXPECT_TRUE(Read(user + "Kurim.ini").contains("MG=1"));
    EXPECT_FALSE(QFileInfo::exists(p + "lib/kurim/Kurim.ini")); // the install stays as it was
    EXPECT_FALSE(QFileInfo::exists(user + "kurim-cli"));

    // A settings file that cannot be written is a failure of the command, not a success.
    QDir().mkpath(user + "Kurim.ini.blocked");
    QFile::remove(user + "Kurim.ini");
    QDir().rename(user + "Kurim.ini.blocked", user + "Kurim.ini"); // a folder in its place
    const ProgramRun refused = Start(p + "bin/kurim-cli", {"settings", "--save"}, env);
    EXPECT_EQ(refused.exitCode, 1) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains("Kurim.ini")) << refused.err.toStdString();

    // KURIM_HOME names the per-user folder instead.
    env.insert("KURIM_HOME", home.path() + "/elsewhere");
    const ProgramRun other = Start(p + "bin/kurim-cli", {"settings"}, env);
    ASSERT_EQ(other.exitCode, 0) << other.err.toStdString();
    EXPECT_TRUE(other.out.contains("Datenpfad=" + home.path() + "/elsewhere/Daten/"));
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/elsewhere/Eng_KURIM.lng"));
}

} // namespace
