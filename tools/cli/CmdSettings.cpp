// kurim-cli settings: shows (and changes) the program's settings as the program reads them.
#include "Cli.h"
#include "app/Global.h"
#include "app/Utils.h"
#include <cstdio>

// Booleans print as "1" or "0", a form that Apply reads back through ReadInt.
static QString Bool(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

// Keys are compared after upper-casing, so "bezugo2=21" and "BEZUGO2=21" set the same field; for
// the flags any value whose ReadInt is nonzero means true. An unknown key returns false so that
// Run can reject it.
static bool Apply(const QString& key, const QString& value) {
    const QString k = key.toUpper();
    if (k == "DATENPFAD")
        Settings.Datenpfad = value;
    else if (k == "LANGUAGE")
        Settings.language = value;
    else if (k == "MG")
        Settings.MG = ReadInt(value) != 0;
    else if (k == "BEZUG")
        Settings.BEZUG = ReadInt(value) != 0;
    else if (k == "BEZUGO2")
        Settings.Bezugo2 = ReadNumber(value);
    else if (k == "BONUS")
        Settings.BONUS = ReadInt(value) != 0;
    else if (k == "TCPBUTTON")
        Settings.TcpButton = ReadInt(value) != 0;
    else if (k == "AKTIVO2")
        Settings.AktivO2 = ReadNumber(value);
    else
        return false;
    return true;
}

static int Run(const QStringList& args) {
    LoadSettings();
    bool save = false;
    // The --set options are applied in order onto the loaded settings, so a later --set of the
    // same key wins.
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--save") {
            save = true;
        } else if (args[i] == "--set" && i + 1 < args.size()) {
            const QString kv = args[++i];
            // A value of eq <= 0 rejects both a missing '=' (-1) and an empty key ("=5" gives 0);
            // "MG=" passes an empty value on.
            const int eq = kv.indexOf('=');
            if (eq <= 0 || !Apply(kv.left(eq), kv.mid(eq + 1))) {
                std::fprintf(stderr, "kurim-cli settings: unknown setting '%s'\n", qPrintable(kv));
                return 2;
            }
        } else {
            std::fprintf(stderr, "kurim-cli settings: unexpected '%s'\n", qPrintable(args[i]));
            return 2;
        }
    }
    // A settings file that could not be written is no success (the reason is on stderr).
    if (save && !SaveSettings()) return 1;
    // The printout shows the settings after every --set, whether saved or not; numbers keep up to
    // 15 significant digits, so 21 prints as "21" and 10.5 as "10.5".
    const QString out =
        QStringLiteral("Datenpfad=%1\nlanguage=%2\nMG=%3\nBEZUG=%4\nBezugo2=%5\n"
                       "BONUS=%6\nTcpButton=%7\nAktivO2=%8\n")
            .arg(Settings.Datenpfad, Settings.language, Bool(Settings.MG), Bool(Settings.BEZUG),
                 QString::number(Settings.Bezugo2, 'g', 15), Bool(Settings.BONUS),
                 Bool(Settings.TcpButton), QString::number(Settings.AktivO2, 'g', 15));
    std::fputs(out.toLocal8Bit().constData(), stdout);
    return 0;
}

static CliRegistrar reg({"settings", "settings [--set KEY=VALUE]... [--save]", &Run});
