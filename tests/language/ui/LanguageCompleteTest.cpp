// The shipped language files cover every text of every translated window and message list: each
// window is opened as the program opens it, in collecting mode, and each text it offers must have
// its entry in the German and in the English file.
#include "acquisition/ui/Aktuell.h"
#include "acquisition/ui/Eingang.h"
#include "app/Global.h"
#include "app/ui/About.h"
#include "app/ui/Disclaim.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Profil.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "language/Messages.h"
#include "language/ui/Formlang.h"
#include "language/ui/Translate.h"
#include "link/TcpBtle.h"
#include "link/ui/FormTCP.h"
#include "support/TestSupport.h"
#include "tables/ui/Daten.h"
#include "tables/ui/TableMessages.h"
#include <QFile>
#include <QHash>
#include <QMdiArea>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Where a window lives while it is open: MDI children need the main window's area, table and
// diagram windows a measurement table.
struct Host {
    QMdiArea area;
    TempProgramFolder* folder;
    // A fresh measurement table made from the delivered template.
    QString Table() {
        const QString path = folder->file("MESSUNG.DBF");
        if (!QFile::exists(path)) QFile::copy(folder->file("file.new"), path);
        return path;
    }
};

// A translated window of the program, opened the way the program opens it (shown, so that it
// translates itself). Windows added to the program are one line each here.
struct OpenWindow {
    const char* section;
    std::function<QWidget*(Host&)> open;
};

template <class W> QWidget* Shown(W* window) {
    window->show();
    return window;
}

const std::vector<OpenWindow>& TranslatedWindows() {
    static const std::vector<OpenWindow> windows = {
        {"FormMain", [](Host&) { return Shown(new TFormMain); }},
        {"FormEingang", [](Host&) { return Shown(new TFormEingang); }},
        {"FormAktuell", [](Host& h) -> QWidget* { return ShowCurrentValues(&h.area); }},
        {"FormKonfig", [](Host&) { return Shown(new TFormKonfig); }},
        {"AboutBox", [](Host&) { return Shown(new TAboutBox); }},
        {"FormDisclaim", [](Host&) { return Shown(new TFormDisclaim); }},
        {"FormDaten", [](Host& h) -> QWidget* { return CreateTableWindow(&h.area, h.Table()); }},
        {"FormProfile", [](Host&) { return Shown(new TFormProfile); }},
        {"FormDiagramm",
         [](Host& h) -> QWidget* { return CreateDiagramWindow(&h.area, h.Table()); }},
        {"FormVerlauf", [](Host& h) -> QWidget* { return ShowTrendWindow(&h.area); }},
        {"FormTCP",
         [](Host&) {
             auto* client = new TBridgeClient;
             auto* panel = new TFormTCP(client);
             QObject::connect(panel, &QObject::destroyed, client, &QObject::deleteLater);
             return Shown(panel);
         }},
        // Collecting mode opened the language window with the first window translated.
        {"Formlang", [](Host&) { return Shown(EnsureLanguageWindow()); }},
    };
    return windows;
}

// Message lists without a window, translated like a window's string list: asking for one in
// collecting mode offers its texts.
struct MessageList {
    const char* section;
    const char* holder;
    std::function<void()> ask;
};

const std::vector<MessageList>& MessageLists() {
    static const std::vector<MessageList> lists = {
        {"TableMessages", "StrHolder1", [] { TableMessageList(); }},
        {"Application", "StrHolder1", [] { InternalErrorText(QString()); }},
    };
    return lists;
}

// What the files must hold for a text a window offers. Numbers, signs and the value displays'
// "-" are no language. What the machine or the user's files hold (ports, the language files
// found, profile names) and labels that show the link's state must have no entry: the program
// sets those itself, and an entry would overwrite them with a fixed text whenever the window
// shows (a profile list showing a translated name would choose a profile that does not exist).
enum class Need { Entry, Nothing, NoEntry };

Need NeedOf(const QString& section, const QString& key, const QString& text) {
    static const QRegularExpression machine(
        QStringLiteral("^(EditComport\\.Item\\[|EditProfil\\.Item\\[|MnSprache\\d+\\.)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QSet<QString> stateDisplays = {
        QStringLiteral("FormEingang:LabelStatus.Caption"),
        QStringLiteral("FormEingang:LabelInfoAuswahl.Caption")};
    if (machine.match(key).hasMatch() || stateDisplays.contains(section + u':' + key))
        return Need::NoEntry;
    for (const QChar c : text)
        if (c.isLetter()) return Need::Entry;
    return Need::Nothing;
}

// A key as the language layer matches it: the component without regard to case, the property
// word in capitals.
QString MatchKey(const QString& line) {
    const LanguageEntry e = SplitLanguageEntry(line);
    return e.component.toCaseFolded() + QLatin1Char('.') + e.property.toUpper();
}

QSet<QString> KeysOf(const TranslationTable& table, const QString& section) {
    QSet<QString> keys;
    const int index = table.FindSection(section);
    if (index < 0) return keys;
    for (const QString& line : table.sections[index].lines)
        if (line.contains(QLatin1Char('='))) keys.insert(MatchKey(line));
    return keys;
}

TranslationTable Shipped(const char* name) {
    TranslationTable table;
    QString error;
    EXPECT_TRUE(ReadLanguageFile(SourceDir() + "data/" + name, table, &error))
        << error.toStdString();
    return table;
}

TEST(LanguageComplete, EveryTextOfEveryTranslatedWindowIsInBothFiles) {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    // Collecting mode as the option "-CL" starts it; put back also when an assertion ends the test.
    struct CollectingMode {
        CollectingMode() {
            ResetLanguageState();
            SetLanguageCommandLine({QStringLiteral("-CL")});
        }
        ~CollectingMode() {
            delete Formlang; // collecting mode opened the language window
            SetLanguageCommandLine({});
            ResetLanguageState();
        }
    } collecting;
    const std::pair<const char*, TranslationTable> files[] = {
        {"Deu_KURIM.lng", Shipped("Deu_KURIM.lng")}, {"Eng_KURIM.lng", Shipped("Eng_KURIM.lng")}};

    // Every text the window or list offered has its entry in both files, and every entry of its
    // section in the files names a text it offered (or, for a hint, a component it owns).
    const auto check = [&](const char* section, const QSet<QString>& owned) {
        const int collected = Translation.FindSection(section);
        ASSERT_GE(collected, 0) << "no texts collected: it is not translated";
        int offered = 0;
        for (const QString& line : Translation.sections[collected].lines) {
            const Need need =
                NeedOf(section, LanguageLineKey(line), SplitLanguageEntry(line).value);
            if (need == Need::Nothing) continue;
            offered += need == Need::Entry;
            for (const auto& [name, table] : files) {
                const bool has = KeysOf(table, section).contains(MatchKey(line));
                if (need == Need::Entry)
                    EXPECT_TRUE(has) << name << " lacks [" << section << "] " << line.toStdString();
                else
                    EXPECT_FALSE(has) << name << " overwrites what the program shows: [" << section
                                      << "] " << line.toStdString();
            }
        }
        EXPECT_GT(offered, 0);
        // The other way round: an entry for a component the window lacks, a misspelt name or a
        // list index beyond the list, changes nothing on the screen.
        // Menu hints are translated but not collected: for them the component must exist.
        const QSet<QString> shown = KeysOf(Translation, section);
        const auto names = [&](const QString& line) {
            const LanguageEntry e = SplitLanguageEntry(line);
            return shown.contains(MatchKey(line)) ||
                   (ParseLanguageProperty(e.property) == LanguageProperty::Hint &&
                    owned.contains(e.component.toCaseFolded()));
        };
        for (const auto& [name, table] : files) {
            const int index = table.FindSection(section);
            for (const QString& line : index < 0 ? QStringList() : table.sections[index].lines) {
                if (!line.contains(QLatin1Char('='))) continue;
                EXPECT_TRUE(names(line))
                    << name << " names no text of it: [" << section << "] " << line.toStdString();
            }
        }
    };

    Host host{{}, &folder};
    host.area.show();
    for (const OpenWindow& w : TranslatedWindows()) {
        SCOPED_TRACE(w.section);
        QPointer<QWidget> window = w.open(host);
        ASSERT_TRUE(window);
        QSet<QString> owned;
        for (const QObject* o : window->findChildren<QObject*>())
            owned.insert(o->objectName().toCaseFolded());
        check(w.section, owned);
        delete window.data();
    }
    for (const MessageList& list : MessageLists()) {
        SCOPED_TRACE(list.section);
        list.ask();
        check(list.section, {QString(list.holder).toCaseFolded()});
    }
}

// The English file replaces what it names: an entry whose value is still the German text is a
// text left untranslated.
TEST(LanguageComplete, EnglishEntriesAreNotTheGermanTexts) {
    const TranslationTable deu = Shipped("Deu_KURIM.lng");
    const TranslationTable eng = Shipped("Eng_KURIM.lng");
    for (const LanguageSection& section : deu.sections) {
        const int e = eng.FindSection(section.name);
        ASSERT_GE(e, 0) << "Eng_KURIM.lng lacks the section [" << section.name.toStdString() << "]";
        QHash<QString, QString> english;
        for (const QString& line : eng.sections[e].lines)
            english.insert(MatchKey(line), SplitLanguageEntry(line).value);
        for (const QString& line : section.lines) {
            const QString german = SplitLanguageEntry(line).value;
            // Texts with an umlaut or "ß" are German for sure; most others (names, units, "OK")
            // are the same in both languages.
            static const QRegularExpression germanOnly(QStringLiteral("[äöüÄÖÜß]"));
            if (!german.contains(germanOnly)) continue;
            EXPECT_NE(english.value(MatchKey(line)), german)
                << "[" << section.name.toStdString() << "] " << line.toStdString();
        }
    }
}

} // namespace
