// Installed use: the program folder of an install is never written; a run uses a per-user
// program folder filled with copies of the files it writes or the user edits.
#include "app/Global.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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

// This build installed into a temporary prefix, then kurim-cli started from there by a user
// whose home is empty.
TEST(InstalledUse, InstallIntoAPrefixAndRunFromThere) {
    QTemporaryDir prefix, home;
    const QString build = QDir(BinDir()).absoluteFilePath("..");
    auto env = QProcessEnvironment::systemEnvironment();
    const ProgramRun install =
        Start(KURIM_CMAKE_COMMAND, {"--install", build, "--prefix", prefix.path()}, env, 180000);
    ASSERT_EQ(install.exitCode, 0) << install.out.toStdString() << install.err.toStdString();
    const QString p = prefix.path() + "/";
    for (const char* file :
         {"bin/kurim", "bin/kurim-cli", "lib/kurim/kurim", "lib/kurim/kurim-cli",
          "lib/kurim/Btle_server", "lib/kurim/Deu_KURIM.lng", "lib/kurim/Hilfe/kurim.pdf",
          "lib/kurim/Hilfe/Tabelle_GB.pdf", "share/icons/hicolor/scalable/apps/kurim.svg"})
        EXPECT_TRUE(QFileInfo::exists(p + file)) << file;
    EXPECT_TRUE(QFileInfo(p + "bin/kurim").isExecutable());
    const QByteArray desktop = Read(p + "share/applications/kurim.desktop");
    EXPECT_TRUE(desktop.contains("Exec=" + QFile::encodeName(p) + "bin/kurim\n"))
        << desktop.constData();
    EXPECT_TRUE(desktop.contains("Icon=kurim\n"));
    // The manifest lists every file the install made: removing the listed files uninstalls.
    QStringList listed = QString::fromLocal8Bit(Read(build + "/install_manifest.txt"))
                             .split('\n', Qt::SkipEmptyParts);
    QStringList made;
    QDirIterator it(p, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        made << it.next();
    listed.sort();
    made.sort();
    EXPECT_EQ(listed, made);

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
