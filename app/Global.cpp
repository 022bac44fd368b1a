/*
 * Holds program-wide state: the program folders, the settings and the window placements.
 * InitProgramFolder must run first, because ProgramFolder feeds the settings file path, the
 * window-state file and the default data path. LoadSettings resets to the defaults and then reads
 * the settings file. A placement goes either to the per-user settings store or to the window-state
 * file, and a placement read back is fitted to the current screens.
 */
#include "Global.h"
#include "Ansi.h"
#include "IniFile.h"
#include "Utils.h"
#include "Values.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

QString ProgramFolder;
QString WindowStateFile;
TSettings Settings;

// MAJOR.MINOR,PPP of the version the build system names: "6.6,005" for 6.6.5.
const char* const VersionText = KURIM_VERSION_TEXT;

// Indexed by the measured-value number 0 to 13; only entries 3 to 7 differ between the two tables.
const QString UnitTextPpm[14] = {"",    "V%", "V%", "ppm", "ppm", "ppm", "ppm",
                                 "ppm", "°C", "°C", "",    "%",   "hPa", "%"};
const QString UnitTextMg[14] = {"",   "V%", "V%", "mg", "mg", "mg",  "mg",
                                "mg", "°C", "°C", "",   "%",  "hPa", "%"};

// Example: 5 gives "mg" when Settings.MG is set and "ppm" otherwise; -1 or 14 give an empty text.
QString UnitText(int mv) {
    if (mv < 0 || mv > 13) return {};
    return Settings.MG ? UnitTextMg[mv] : UnitTextPpm[mv];
}

namespace {

QString WithSlash(const QString& folder) {
    const QString f = QDir(folder).absolutePath();
    // absolutePath also resolves a relative folder against the current directory. It leaves no
    // trailing slash except on the root, so "/" stays "/".
    return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/');
}

// The delivered files a run writes or the user edits; the rest (help documents, terms texts,
// the bridge program) is used from the installed folder.
bool IsUserFile(const QString& name) {
    static const char* const names[] = {"Kurim.ini", "KURIMWIN.INI", "Profile.ADT", "file.new"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    // Besides the four fixed names, every file ending in ".lng", in any case, counts as a user
    // file.
    return name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive);
}

// Fills the per-user program folder with copies of the user files it does not hold yet and
// makes its "Daten/" folder. False when the folder cannot be made.
bool PrepareUserFolder(const QString& installed, const QString& user) {
    if (!QDir().mkpath(user)) return false;
    const QStringList entries = QDir(installed).entryList(QDir::Files, QDir::Name);
    for (const QString& name : entries) {
        if (!IsUserFile(name)) continue;
        // Looking up the name without regard to case makes a copy stored under other capitals
        // count as present. Existing files are never overwritten, so the user's edits survive
        // every start.
        const QString target = FindFileNoCase(user, name);
        if (QFileInfo::exists(target)) continue;
        // Whole or not at all: a copy cut short by a crash would count as the user's own file.
        QFile source(installed + name);
        QSaveFile copy(target);
        if (source.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) {
            const QByteArray bytes = source.readAll();
            // A failed copy is skipped without a message; the file is tried again on the next
            // start.
            if (copy.write(bytes) == bytes.size()) copy.commit();
        }
    }
    QDir().mkpath(user + QStringLiteral("Daten"));
    return true;
}

} // namespace

QString InstalledFolder;

bool IsInstalledProgramFolder(const QString& folder) {
    // A folder counts as installed when it holds the marker file or cannot be written.
    return QFileInfo::exists(WithSlash(folder) + QLatin1String(kInstalledMarker)) ||
           !QFileInfo(folder).isWritable();
}

QString UserProgramFolder() {
    const QString env = qEnvironmentVariable("KURIM_HOME");
    // The environment variable overrides the per-user data location.
    if (!env.isEmpty()) return WithSlash(env);
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                     QStringLiteral("/KURIM"));
}

void InitProgramFolder(const QString& executablePath) {
    const QString own = WithSlash(QFileInfo(executablePath).absolutePath());
    // Cleared first, so that a second call does not keep the fallback folder of an earlier one.
    InstalledFolder.clear();
    QString folder = qEnvironmentVariable("KURIM_HOME").isEmpty() ? own : UserProgramFolder();
    // When the executable's folder is an installed one, the run switches to the per-user folder.
    // InstalledFolder is then kept, so ProgramFile can fall back to the installed files.
    if (IsInstalledProgramFolder(own)) {
        const QString user = UserProgramFolder();
        if (PrepareUserFolder(own, user)) {
            folder = user;
            InstalledFolder = own;
        } else {
            // Without a folder of its own the run reads the installed one; saving then fails
            // with its message.
            folder = own;
        }
    }
    ProgramFolder = WithSlash(folder);
    WindowStateFile = FindFileNoCase(ProgramFolder, QStringLiteral("KURIMWIN.INI"));
}

QString SettingsFilePath() {
    return FindFileNoCase(ProgramFolder, QStringLiteral("Kurim.ini"));
}

QString ProgramFile(const QString& name) {
    const QString own = FindFileNoCase(ProgramFolder, name);
    // The user's copy wins. The installed one is used only when the user has none, and when
    // neither exists the user path is returned, so a new file is created there.
    if (InstalledFolder.isEmpty() || QFileInfo::exists(own)) return own;
    const QString installed = FindFileNoCase(InstalledFolder, name);
    return QFileInfo::exists(installed) ? installed : own;
}

void ResetSettings() {
    Settings = TSettings{};
    // The default data folder lies below ProgramFolder, so it is only valid after
    // InitProgramFolder.
    Settings.Datenpfad = ProgramFolder + QStringLiteral("Daten/");
}

void LoadSettings() {
    // Resetting first means every missing key keeps its default value. The numbers are read as
    // text through ReadNumber, with "20.0" and "3.0" as defaults.
    ResetSettings();
    const IniFile ini(SettingsFilePath());
    Settings.Datenpfad = ini.ReadString("Tabellen", "Datenpfad", Settings.Datenpfad);
    Settings.AktivO2 = ReadNumber(ini.ReadString("Tabellen", "AktivO2", "20.0"));
    Settings.language = ini.ReadString("Main", "language", QString());
    Settings.MG = ini.ReadBool("Main", "MG", false);
    Settings.BEZUG = ini.ReadBool("Main", "BEZUG", false);
    Settings.Bezugo2 = ReadNumber(ini.ReadString("Main", "BezugO2", "3.0"));
    Settings.BONUS = ini.ReadBool("Main", "BONUS", false);
    Settings.TcpButton = ini.ReadBool("Main", "TcpButton", false);
}

bool SaveSettings() {
    IniFile ini(SettingsFilePath());
    ini.WriteString("Tabellen", "Datenpfad", Settings.Datenpfad);
    ini.WriteString("Tabellen", "AktivO2", FormatFixed(0, 1, Settings.AktivO2));
    ini.WriteString("Main", "language", Settings.language);
    ini.WriteBool("Main", "MG", Settings.MG);
    ini.WriteBool("Main", "BEZUG", Settings.BEZUG);
    ini.WriteString("Main", "BezugO2", FormatFixed(0, 1, Settings.Bezugo2));
    ini.WriteBool("Main", "BONUS", Settings.BONUS);
    ini.WriteBool("Main", "TcpButton", Settings.TcpButton);
    // On failure the user sees the save error text and the caller gets false.
    if (ini.Save()) return true;
    ErrorBox(SettingsSaveErrorText(ini));
    return false;
}

void WritePlacement(PlacementStore store, const QString& section, const Placement& p) {
    // The user store is written through QSettings and returns at once; the file store is saved
    // explicitly, and the result of that save is not checked.
    if (store == PlacementStore::UserStore) {
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        s.beginGroup(section);
        s.setValue("Left", p.rect.x());
        s.setValue("Top", p.rect.y());
        s.setValue("Width", p.rect.width());
        s.setValue("Height", p.rect.height());
        s.setValue("State", p.state);
        return;
    }
    IniFile ini(WindowStateFile);
    ini.WriteInteger(section, "Left", p.rect.x());
    ini.WriteInteger(section, "Top", p.rect.y());
    ini.WriteInteger(section, "Width", p.rect.width());
    ini.WriteInteger(section, "Height", p.rect.height());
    ini.WriteInteger(section, "State", p.state);
    ini.Save();
}

// Stored placements come from a file anybody may edit: every number is taken as 64 bits and
// brought into the screens' range before any int arithmetic sees it.
QRect FitToScreens(qint64 left, qint64 top, qint64 width, qint64 height) {
    // The cast finds no GUI application in the command-line tools, and then no screens are asked
    // for.
    const auto gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    const QList<QScreen*> screens = gui ? QGuiApplication::screens() : QList<QScreen*>();
    QRect range;
    for (const QScreen* s : screens)
        range = range.united(s->geometry());
    // Without screens (command-line tools): a range any real desktop fits into.
    if (range.isEmpty())
        range = QRect(-kMaxPlacement, -kMaxPlacement, 2 * kMaxPlacement, 2 * kMaxPlacement);
    const auto clamp = [](qint64 v, qint64 lo, qint64 hi) {
        // std::max(lo, hi) keeps the range valid when hi is below lo. The value becomes an int
        // only after clamping, so it always fits.
        return int(std::clamp(v, lo, std::max(lo, hi)));
    };
    // The size is capped at the smaller of the desktop extent and kMaxPlacement; a negative stored
    // size becomes 0.
    const int w = clamp(width, 0, std::min<qint64>(range.width(), kMaxPlacement));
    const int h = clamp(height, 0, std::min<qint64>(range.height(), kMaxPlacement));
    // The corner is kept inside the desktop, but the window may still reach past its right or
    // bottom edge.
    QRect r(clamp(left, range.left(), range.right()), clamp(top, range.top(), range.bottom()), w,
            h);
    if (screens.isEmpty()) return r;
    // A window whose title bar cannot be reached on any screen goes back to the primary one.
    for (const QScreen* s : screens) {
        const QRect seen = s->availableGeometry().intersected(r);
        // The window counts as reachable when some screen's available area shows at least min(w,
        // 50) by min(h, 30) of it. An 800 by 600 window thus needs 50 by 30 pixels in view.
        if (seen.width() >= std::min(w, 50) && seen.height() >= std::min(h, 30)) return r;
    }
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    // Otherwise the window is shrunk to fit the primary screen's available area and centred on it.
    r.setSize(r.size().boundedTo(primary.size()));
    r.moveCenter(primary.center());
    return r;
}

std::optional<Placement> ReadPlacement(PlacementStore store, const QString& section) {
    Placement p;
    qint64 left = 0, top = 0, width = 0, height = 0;
    if (store == PlacementStore::UserStore) {
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        s.beginGroup(section);
        // A section without Width counts as no stored placement.
        if (!s.contains("Width")) return std::nullopt;
        left = s.value("Left").toLongLong();
        top = s.value("Top").toLongLong();
        width = s.value("Width").toLongLong();
        height = s.value("Height").toLongLong();
        // The state is clamped while still 64 bits wide, so a huge stored value cannot overflow
        // the int conversion.
        p.state = Clamp(int(std::clamp<qint64>(s.value("State").toLongLong(), 0, 2)), 0, 2);
    } else {
        const IniFile ini(WindowStateFile);
        if (!ini.HasKey(section, "Width")) return std::nullopt;
        left = ini.ReadInteger(section, "Left", 0);
        top = ini.ReadInteger(section, "Top", 0);
        width = ini.ReadInteger(section, "Width", 0);
        height = ini.ReadInteger(section, "Height", 0);
        p.state = Clamp(ini.ReadInteger(section, "State", 0), 0, 2);
    }
    // A stored size of nothing (a damaged store) is no placement.
    if (width < 50 || height < 50) return std::nullopt;
    p.rect = FitToScreens(left, top, width, height);
    return p;
}

QString ReadPlacementText(PlacementStore store, const QString& section, const QString& key) {
    if (store == PlacementStore::UserStore) {
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        // The user store keeps the text under the key "section/key".
        return s.value(section + QLatin1Char('/') + key).toString();
    }
    return IniFile(WindowStateFile).ReadString(section, key);
}

void WritePlacementText(PlacementStore store, const QString& section, const QString& key,
                        const QString& value) {
    if (store == PlacementStore::UserStore) {
        QSettings s(QStringLiteral("QAN"), QStringLiteral("KURIM"));
        s.setValue(section + QLatin1Char('/') + key, value);
        return;
    }
    IniFile ini(WindowStateFile);
    ini.WriteString(section, key, value);
    ini.Save();
}

// Resets the settings, whose data path again depends on ProgramFolder, and the measured-value
// state.
void ResetGlobalState() {
    ResetSettings();
    ResetValueState();
}
