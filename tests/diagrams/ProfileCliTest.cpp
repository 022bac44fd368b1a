// The delivered profile table and kurim-cli profiles, run as the program it is.
#include "app/Global.h"
#include "diagrams/ProfileText.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

CliRun Cli(const QStringList& args, const QString& home = QString()) {
    QProcess p;
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURIM_HOME", home);
        p.setProcessEnvironment(env);
    }
    p.start(BinDir() + "kurim-cli", args);
    p.waitForFinished(10000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// How far apart two colours look, by the weighted ("redmean") RGB distance: magenta against
// crimson gives about 140, red against orange about 250.
double ColourDistance(const QColor& a, const QColor& b) {
    const double r = (a.red() + b.red()) / 2.0;
    const double dr = a.red() - b.red(), dg = a.green() - b.green(), db = a.blue() - b.blue();
    return std::sqrt((2 + r / 256) * dr * dr + 4 * dg * dg + (2 + (255 - r) / 256) * db * db);
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The delivered table is the one its source text describes, and every entry is usable as it
// stands: the list text of its value, the default scale, the ppm unit, one distinct colour per
// measured value, curves that one tells apart at a glance inside each profile.
TEST(DeliveredProfiles, MatchTheirSourceAndAreConsistent) {
    TempProgramFolder folder(false);
    const auto rows = ParseProfileText(ReadText(SourceDir() + "data-src/profiles/Profile.txt"));
    WriteProfileTable(folder.file("fromsource.adt"), rows);
    DbfTable fromSource;
    OpenProfileTable(fromSource, "PRIMARY", folder.file("fromsource.adt"));

    const CliRun run = Cli({"profiles", SourceDir() + "data/Profile.ADT"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, ProfileTableText(fromSource));

    DbfTable delivered;
    OpenProfileTable(delivered, "PROFIL;MESSWERT", SourceDir() + "data/Profile.ADT");
    const QStringList names = ProfileNames(delivered);
    for (const char* name : {"VERBRENNUNG", "EMISSIONEN", "TEMPERATUREN"})
        EXPECT_TRUE(names.contains(name)) << name;
    std::map<int, int> colourOf;
    std::set<int> colours;
    for (const QString& name : names) {
        SelectProfile(delivered, name);
        const auto entries = ReadProfileEntries(delivered);
        EXPECT_GE(entries.size(), 3u);
        EXPECT_LE(entries.size(), 8u); // the diagram draws eight
        for (const ProfileEntry& e : entries) {
            SCOPED_TRACE((name + " " + e.Bezeichnung).toStdString());
            double von = 0, bis = 0;
            ASSERT_TRUE(DefaultScale(e.Messwert, von, bis));
            EXPECT_EQ(e.Bezeichnung, ProfileValueText(e.Messwert));
            EXPECT_EQ(e.Von, von);
            EXPECT_EQ(e.Bis, bis);
            EXPECT_EQ(e.Einheit, UnitTextPpm[e.Messwert]);
            const auto [it, first] = colourOf.emplace(e.Messwert, e.Farbe);
            EXPECT_EQ(it->second, e.Farbe);
            if (first) {
                EXPECT_TRUE(colours.insert(e.Farbe).second) << "colour used twice";
            }
            EXPECT_LT(ProfileColor(e.Farbe).lightness(), 200) << "too pale on white";
        }
        for (size_t i = 0; i < entries.size(); ++i)
            for (size_t j = i + 1; j < entries.size(); ++j)
                EXPECT_GT(
                    ColourDistance(ProfileColor(entries[i].Farbe), ProfileColor(entries[j].Farbe)),
                    180)
                    << (name + ": " + entries[i].Bezeichnung + " and " + entries[j].Bezeichnung)
                           .toStdString()
                    << " look alike";
    }
}

TEST(ProfilesCli, CreatesListsAndRefusesBadText) {
    TempProgramFolder folder(false);
    folder.write("in.txt",
                 QString("# comment\r\n[Kessel Süd]\r\n12\tP\t-10,5\t10.25\thPa\t0x00c80078\r\n"
                         "3\tCO\t0\t500\tmg\t255\r\n\r\n[a]\r\n1\tO2\t0\t25\tV%\t0\r\n")
                     .toUtf8());
    CliRun run = Cli({"profiles", "--create", folder.file("PROFILE.adt"), folder.file("in.txt")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, ""); // every scale fits the table's three decimals
    const QString listing = "[A]\n1\tO2\t0\t25\tV%\t0x00000000\n"
                            "[KESSEL SUED]\n3\tCO\t0\t500\tmg\t0x000000FF\n"
                            "12\tP\t-10,5\t10,25\thPa\t0x00C80078\n";
    // Without a path: Profile.ADT of the program folder, whatever the case of its name.
    run = Cli({"profiles"}, folder.path());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, listing);

    const QByteArray before = folder.read("PROFILE.adt");
    folder.write("bad.txt", "1\tO2\t0\t25\tV%\t0\n");
    run = Cli({"profiles", "--create", folder.file("PROFILE.adt"), folder.file("bad.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("line 1")) << run.err.toStdString();
    folder.write("short.txt", "[X]\n1\tO2\t0\n");
    run = Cli({"profiles", "--create", folder.file("PROFILE.adt"), folder.file("short.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("line 2")) << run.err.toStdString();
    folder.write("wide.txt", "[X]\n1\tO2\t0\t1000000000000000000000\tV%\t0\n");
    run = Cli({"profiles", "--create", folder.file("PROFILE.adt"), folder.file("wide.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(folder.read("PROFILE.adt"), before);
    EXPECT_FALSE(QDir(folder.path()).entryList({"*.tmp-*"}).size() > 0);

    // A scale with more decimals than the table keeps is written rounded, with a warning.
    folder.write("fine.txt", "[X]\n1\tO2\t0,12345\t25,1\tV%\t0\n2\tCO2\t0\t-7,0004\t%\t0\n");
    run = Cli({"profiles", "--create", folder.file("FINE.adt"), folder.file("fine.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList warnings = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(warnings.size(), 2) << run.err.toStdString();
    EXPECT_TRUE(warnings[0].contains("[X] O2: Von 0,12345 is stored as 0,123"))
        << run.err.toStdString();
    EXPECT_TRUE(warnings[1].contains("CO2: Bis -7,0004 is stored as -7")) << run.err.toStdString();

    run = Cli({"profiles", folder.file("in.txt")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("in.txt")) << run.err.toStdString();
}
