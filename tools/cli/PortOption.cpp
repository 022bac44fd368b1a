/*
 * Turns the --port option into a COM number. "COMn" is parsed directly. A device path uses the
 * number the port map already gives it, if any. Otherwise the settings file is copied into a new
 * temporary program folder, whose "Ports" section gets the path under a free number, and
 * ProgramFolder is pointed at that folder. `home` owns the folder, so the caller must keep it
 * alive for as long as the link runs.
 */
#include "PortOption.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "link/PortMap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The settings file is copied into a private program folder whose section "Ports" adds the path
// under a free number.
int PortForPath(const QString& path, std::unique_ptr<QTemporaryDir>& home, QString& error) {
    // A path the port map already knows needs no private folder.
    if (int port = ComPortOfDevice(path); port > 0) return port;
    if (!QFileInfo::exists(path)) return error = path + " does not exist", 0;
    home = std::make_unique<QTemporaryDir>();
    if (!home->isValid()) return error = "cannot create a temporary folder", 0;
    const QString settings = home->filePath("Kurim.ini");
    QFile::copy(SettingsFilePath(), settings);
    IniFile ini(settings);
    int port = MaxComPort;
    // Searches down from MaxComPort for a number without a "Ports" key. If every number from 2 up
    // is taken, the loop stops at 1 and COM1's entry is overwritten.
    while (port > 1 && ini.HasKey("Ports", QString("COM%1").arg(port)))
        --port;
    ini.WriteString("Ports", QString("COM%1").arg(port), QFileInfo(path).absoluteFilePath());
    if (!ini.Save()) return error = "cannot write " + settings, 0;
    // From here on the program reads its settings from the private copy.
    ProgramFolder = QDir(home->path()).absolutePath() + "/";
    return port;
}

} // namespace

int ResolvePortOption(const QString& option, std::unique_ptr<QTemporaryDir>& home, QString& error,
                      bool& usage) {
    usage = false;
    // Any option starting with "COM", in any case, is read as a number. "com7" gives 7, while
    // "COMx" or "COM0" is a usage error rather than a path.
    if (option.startsWith("COM", Qt::CaseInsensitive)) {
        bool ok = false;
        const int port = option.mid(3).toInt(&ok);
        if (!ok || port < 1 || port > MaxComPort) {
            usage = true;
            error = QString("%1 is not COM1 to COM%2").arg(option).arg(MaxComPort);
            return 0;
        }
        return port;
    }
    return PortForPath(option, home, error);
}
