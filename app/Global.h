#pragma once
// Program-wide paths and settings.
#include <QRect>
#include <QString>
#include <optional>

extern QString ProgramFolder;   // with trailing "/"
extern QString WindowStateFile; // ProgramFolder + "KURIMWIN.INI"

// The program folder holds the executables and the delivered files; a run writes its settings,
// window states and tables there. An installed program folder (one that is not writable, or
// holds the install's marker file) is never written: the run then uses a per-user program folder
// (KURIM_HOME, else ~/.local/share/KURIM/), filled at its first start with copies of the files a
// run writes or the user edits (Kurim.ini, KURIMWIN.INI, language files, Profile.ADT, file.new)
// and with its "Daten/" folder; the other delivered files are read from the installed folder.
// Newer deliveries of those copies arrive through RefreshDeliveredCopies (language/).
extern QString InstalledFolder; // the installed folder in that case (trailing "/"), else empty
constexpr const char* kInstalledMarker = ".kurim-installed";
bool IsInstalledProgramFolder(const QString& folder);
QString UserProgramFolder(); // KURIM_HOME or ~/.local/share/KURIM/, with trailing "/"

// Computes ProgramFolder from the executable's path, or from KURIM_HOME when that is set.
void InitProgramFolder(const QString& executablePath);
QString SettingsFilePath(); // Kurim.ini in ProgramFolder, found without regard to case
// A delivered file in ProgramFolder, any case; one the per-user folder lacks comes from the
// installed folder. The ProgramFolder path when neither has it.
QString ProgramFile(const QString& name);

struct TSettings {
    QString Datenpfad; // section "Tabellen"
    QString language;  // section "Main", capitals with umlauts spelled out ("ENGLISH")
    bool MG = false;
    bool BEZUG = false;
    double Bezugo2 = 3.0;
    bool BONUS = false;
    bool TcpButton = false;
    double AktivO2 = 20.0; // section "Tabellen"
};
extern TSettings Settings;

void ResetSettings(); // the defaults (Datenpfad depends on ProgramFolder)
void LoadSettings();
// False when Kurim.ini could not be written (the reason went to an ErrorBox).
bool SaveSettings();

extern const char* const VersionText; // "6.6,005"
// Indexed 0..13 by MeasuredValue (0 = none).
extern const QString UnitTextPpm[14];
extern const QString UnitTextMg[14];
QString UnitText(int measuredValue); // by Settings.MG

// Window placement: KURIMWIN.INI in the program folder, or the per-user store (QSettings,
// ~/.config/QAN/KURIM.conf) for the windows that keep it there.
enum class PlacementStore { WindowStateFile, UserStore };
struct Placement {
    QRect rect;    // normal geometry
    int state = 0; // 0 normal, 1 minimized, 2 maximized
};
void WritePlacement(PlacementStore store, const QString& section, const Placement& p);
// The stored placement, brought onto the screens (FitToScreens); none when nothing usable is
// stored.
std::optional<Placement> ReadPlacement(PlacementStore store, const QString& section);
// Clamps a stored rectangle to the screens' range (without screens: +-kMaxPlacement); one that
// lies off every screen is centred on the primary screen.
constexpr int kMaxPlacement = 20000;
QRect FitToScreens(qint64 left, qint64 top, qint64 width, qint64 height);
// A text kept with a window's placement, in the same store and section (the file a window's
// dialog chose last).
QString ReadPlacementText(PlacementStore store, const QString& section, const QString& key);
void WritePlacementText(PlacementStore store, const QString& section, const QString& key,
                        const QString& value);

// Puts the settings and the value record back to their start values (tests). The layers above
// keep their own state and resets (ResetLanguageState, ResetVelaLayout).
void ResetGlobalState();
