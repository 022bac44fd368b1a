/*
 * Reads, parses, writes and merges language files, and keeps the global language state that
 * windows and message lists use. A file's bytes become a TranslationTable of named sections
 * holding raw lines; entries are split from those lines only when needed, so writing a table back
 * reproduces what was read. LoadLanguageState takes the settings file's "Languagefile", lets the
 * stored command-line options override it, puts the program folder in front of a bare name, and
 * replaces Translation only when the file resolved by LanguageFileToRead reads. ResetLanguageState
 * returns every global, the private command line included, to its start value.
 */
#include "language/Language.h"
#include "app/Ansi.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/TextFile.h"
#include "app/Utils.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

TranslationTable Translation;
QString LanguageFile = QStringLiteral("GERMAN");
bool GermanLanguage = true;
bool CollectMode = false;
bool LanguageLoaded = false;
bool EnglishFileInForce = false;

// English when either the file read is an English one or the stored setting says ENGLISH, so a
// choice stored by StoreLanguageChoice counts even before its file is read.
bool EnglishInForce() {
    return EnglishFileInForce || Settings.language == QLatin1String("ENGLISH");
}

namespace {

// Set by SetLanguageCommandLine and applied again by each LoadLanguageState, so the options
// override the settings file on every reload.
QStringList commandLine;
bool textsFromFile = false; // a language file has been read since the start

// The file names of the German language files; every other file holds another language.
bool IsGermanFile(const QString& path) {
    const QString name = CapitalizeSpelled(QFileInfo(path).fileName());
    return name == QLatin1String("GERMAN.LNG") || name == QLatin1String("DEU_KURIM.LNG");
}

// The English language files, by the names the program delivers and the ENGLISH option reads.
bool IsEnglishFile(const QString& path) {
    const QString name = CapitalizeSpelled(QFileInfo(path).fileName());
    return name == QLatin1String("ENGLISH.LNG") || name == QLatin1String("ENG_KURIM.LNG");
}

const QChar Pilcrow(0x00B6);

// Section names are compared with only the letters a-z upper-cased.
QString UpperAscii(const QString& text) {
    QString out = text;
    // Other letters, umlauts included, stay as written, so the match does not depend on the
    // locale.
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

bool IsEntrySeparator(QChar c) {
    return c == QLatin1Char('.') || c == QLatin1Char('=');
}

bool HasPathSeparator(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

// The file name part of a path written with "/" or "\".
QString AfterLastSeparator(const QString& name) {
    // With neither separator both searches give -1 and the whole name is kept; "dir\GERMAN.LNG"
    // gives "GERMAN.LNG".
    const int cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

QString ExistingFileNoCase(const QString& folder, const QString& name) {
    if (name.isEmpty()) return {};
    const QString found = FindFileNoCase(folder, name);
    const QFileInfo info(found);
    // A folder of that name is not taken: only an existing regular file is returned.
    return info.exists() && info.isFile() ? found : QString();
}

QString CanonicalOrSelf(const QString& path) {
    // canonicalFilePath is empty for a path that does not exist, so the absolute path is used
    // then; WriteLanguageFile compares these results to recognise the file a table came from.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

} // namespace

int TranslationTable::FindSection(const QString& baseName) const {
    // The first matching section wins; -1 when no section has the name.
    const QString wanted = UpperAscii(baseName);
    for (int i = 0; i < sections.size(); ++i)
        if (UpperAscii(sections[i].name) == wanted) return i;
    return -1;
}

void ResetLanguageState() {
    Translation.Clear();
    LanguageFile = QStringLiteral("GERMAN");
    GermanLanguage = true;
    CollectMode = false;
    LanguageLoaded = false;
    EnglishFileInForce = false;
    // Clearing textsFromFile makes GermanLanguage fall back to the built-in texts again after a
    // reset.
    commandLine.clear();
    textsFromFile = false;
}

TranslationTable ParseLanguageText(const QByteArray& bytes) {
    const QString text = FromAnsi(bytes);
    TranslationTable table;
    LanguageSection* current = nullptr;
    // Lines before the first section header have no section and are dropped.
    auto takeLine = [&](QStringView line) {
        if (line.size() > MaxLanguageLineLength) {
            line = line.left(MaxLanguageLineLength);
            ++table.cutTexts;
        }
        // Example: "[FormMain]" gives the name "FormMain"; a lone "[" gives an empty name rather
        // than a negative length.
        if (line.startsWith(QLatin1Char('['))) {
            // The last character is taken to be "]" whatever it is.
            table.sections.append(
                {line.mid(1, std::max<qsizetype>(0, line.size() - 2)).toString(), {}});
            current = &table.sections.last();
        } else if (current) {
            current->lines.append(line.toString());
        }
    };
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        takeLine(QStringView(text).mid(start, i - start));
        // CR LF is one line end, and a lone CR or LF is one too, so "a\r\n\r\nb" gives the lines
        // "a", "" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    // A last line without a line end still counts; a final line end opens no empty line.
    if (start < n) takeLine(QStringView(text).mid(start));
    return table;
}

QByteArray LanguageFileBytes(const TranslationTable& table) {
    QString text;
    for (const LanguageSection& s : table.sections) {
        // Every line ends in CR LF, the last one included, and ParseLanguageText reads that final
        // line end back without an extra empty line.
        text += QLatin1Char('[') + s.name + QLatin1String("]\r\n");
        for (const QString& line : s.lines)
            text += line + QLatin1String("\r\n");
    }
    return ToAnsi(text);
}

bool ReadLanguageFile(const QString& path, TranslationTable& table, QString* error) {
    QByteArray bytes;
    QString why;
    // Returning here before any assignment leaves the caller's table as it was.
    if (ReadTextFile(path, MaxLanguageFileBytes, bytes, &why) != TextFileStatus::Read) {
        if (error) *error = path + QStringLiteral(": ") + why;
        return false;
    }
    table = ParseLanguageText(bytes);
    table.readFrom = path;
    if (table.cutTexts > 0)
        qWarning("%s: %d texts longer than %d characters cut", qPrintable(path), table.cutTexts,
                 MaxLanguageLineLength);
    return true;
}

bool WriteLanguageFile(const QString& path, const TranslationTable& table, QString* error) {
    // Refused only when the target is the very file the table was read from; writing a cut table
    // to another path is allowed.
    if (table.cutTexts > 0 && !table.readFrom.isEmpty() &&
        CanonicalOrSelf(path) == CanonicalOrSelf(table.readFrom)) {
        if (error)
            *error = QStringLiteral("%1: beim Lesen wurden %2 überlange Texte gekürzt; die Datei "
                                    "wird nicht überschrieben")
                         .arg(path)
                         .arg(table.cutTexts);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(path);
    const QByteArray bytes = LanguageFileBytes(table);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

LanguageEntry SplitLanguageEntry(const QString& line) {
    // Separators before a word are skipped, as the tokenizer does: component, then property,
    // then the value after the whole run of "." and "=" that follows the property.
    LanguageEntry e;
    const qsizetype n = line.size();
    qsizetype i = 0;
    auto skip = [&] {
        while (i < n && IsEntrySeparator(line[i]))
            ++i;
    };
    auto word = [&] {
        skip();
        const qsizetype from = i;
        while (i < n && !IsEntrySeparator(line[i]))
            ++i;
        return line.mid(from, i - from);
    };
    e.component = word();
    e.property = word();
    skip();
    // The value is everything after that run, with separators inside it kept: "Btn.Caption=a.b"
    // gives the value "a.b".
    e.value = line.mid(i);
    return e;
}

LanguageProperty ParseLanguageProperty(const QString& property, int* index) {
    const QString p = CapitalizeSpelled(property);
    if (index) *index = -1;
    // CAPTION and HINT must match the whole word; the indexed words are prefixes that need their
    // "[", so "ITEMS" is Other.
    if (p == QLatin1String("CAPTION")) return LanguageProperty::Caption;
    if (p == QLatin1String("HINT")) return LanguageProperty::Hint;
    static const struct {
        const char* word;
        LanguageProperty kind;
    } indexed[] = {{"ITEM[", LanguageProperty::Item},
                   {"TITLE[", LanguageProperty::Title},
                   {"STRINGS[", LanguageProperty::Strings}};
    for (const auto& w : indexed) {
        const QLatin1String word(w.word);
        if (p.startsWith(word)) {
            // Only the three characters after "[" go to ReadInt, and the closing "]" may be among
            // them.
            if (index) *index = ReadInt(p.mid(word.size(), 3));
            return w.kind;
        }
    }
    return LanguageProperty::Other;
}

QString LineBreaksFromPilcrow(const QString& value) {
    QString out = value;
    out.replace(Pilcrow, QLatin1Char('\n'));
    return out;
}

QString PilcrowFromLineBreaks(const QString& text) {
    QString out = text;
    // CR LF is replaced first so that it becomes one pilcrow rather than two; lone CR and LF
    // follow.
    out.replace(QLatin1String("\r\n"), QString(Pilcrow));
    out.replace(QLatin1Char('\r'), Pilcrow);
    out.replace(QLatin1Char('\n'), Pilcrow);
    return out;
}

QString FormBaseName(const QString& name) {
    const int cut = name.indexOf(QLatin1Char('_'));
    return cut < 0 ? name : name.left(cut);
}

QString LanguageLineKey(const QString& line) {
    const int eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? line : line.left(eq);
}

bool OfferText(LanguageSection& section, const QString& key, const QString& text) {
    // Blank texts are never offered. The key test is exact and case matters, unlike the matching
    // in EntryMatchKey.
    if (!HasNonBlank(text)) return false;
    for (const QString& line : section.lines)
        if (LanguageLineKey(line) == key) return false;
    section.lines.append(key + QLatin1Char('=') + PilcrowFromLineBreaks(text));
    return true;
}

QString LanguageFileToRead(const QString& chosen) {
    if (chosen.isEmpty()) return {};
    const QString own = AfterLastSeparator(chosen);
    if (HasPathSeparator(chosen)) {
        const QString folder = chosen.left(chosen.size() - own.size());
        const QString found = ExistingFileNoCase(folder, own);
        if (!found.isEmpty()) return found;
        // The program folder was put in front of a bare name: the current folder comes next.
        if (folder == ProgramFolder) {
            const QString here = ExistingFileNoCase(QDir::currentPath(), own);
            if (!here.isEmpty()) return here;
        }
    } else {
        // A bare name is looked for in the program folder first, then in the current folder.
        for (const QString& folder : {ProgramFolder, QDir::currentPath()}) {
            const QString found = ExistingFileNoCase(folder, own);
            if (!found.isEmpty()) return found;
        }
    }
    // Only a capital "E" picks the English file, so "english.lng" falls back to "Deu_KURIM.lng".
    const QString shipped = own.startsWith(QLatin1Char('E')) ? QStringLiteral("Eng_KURIM.lng")
                                                             : QStringLiteral("Deu_KURIM.lng");
    for (const QString& folder : {ProgramFolder, QDir::currentPath()}) {
        const QString found = ExistingFileNoCase(folder, shipped);
        if (!found.isEmpty()) return found;
    }
    return {};
}

bool LoadLanguageFile(const QString& chosen) {
    const QString path = LanguageFileToRead(chosen);
    if (path.isEmpty()) return false;
    TranslationTable table;
    QString error;
    if (!ReadLanguageFile(path, table, &error)) {
        ErrorBox(error);
        return false;
    }
    // Translation is replaced only after a full read, so a failure leaves the texts in force
    // unchanged.
    Translation = std::move(table);
    return true;
}

void ApplyLanguageOptions(const QStringList& args, QString& languageFile, bool& collectMode) {
    for (int i = 0; i < args.size(); ++i) {
        // Later options override earlier ones: with the arguments "ENGLISH" and "-Lmy.lng" the
        // file is "my.lng". The name after "-L" is taken from the argument as written, at most 200
        // characters.
        const QString p = CapitalizeSpelled(args[i]);
        // "ENGLISH" or "GERMAN" counts only as the first argument; "ENGLISH" gives "ENGLISH.LNG".
        if (i == 0 && (p == QLatin1String("ENGLISH") || p == QLatin1String("GERMAN")))
            languageFile = p + QLatin1String(".LNG");
        if (p == QLatin1String("-CL")) collectMode = true;
        if (p.startsWith(QLatin1String("-L"))) languageFile = args[i].mid(2, 200);
    }
}

const QStringList& LanguageCommandLine() {
    return commandLine;
}
void SetLanguageCommandLine(const QStringList& args) {
    commandLine = args;
}

bool LoadLanguageState() {
    LanguageFile = IniFile(SettingsFilePath())
                       .ReadString(QStringLiteral("Main"), QStringLiteral("Languagefile"));
    ApplyLanguageOptions(commandLine, LanguageFile, CollectMode);
    // A bare name gets the program folder in front; LanguageFileToRead then also tries the current
    // folder for it.
    if (HasNonBlank(LanguageFile) && !HasPathSeparator(LanguageFile))
        LanguageFile = ProgramFolder + LanguageFile;
    // Set before the read, so a failed read is not retried each time TranslatedMessages checks
    // LanguageLoaded.
    LanguageLoaded = true;
    // GermanLanguage follows the texts in force: the built-in German ones until a file is read,
    // then those of the file read. A file that cannot be read leaves both as they were.
    const QString path = LanguageFile.isEmpty() ? QString() : LanguageFileToRead(LanguageFile);
    TranslationTable table;
    if (path.isEmpty() || !ReadLanguageFile(path, table)) {
        if (!textsFromFile) GermanLanguage = true;
        return false;
    }
    Translation = std::move(table);
    textsFromFile = true;
    // Both flags follow the file actually read, which may be the shipped fallback rather than the
    // name chosen.
    GermanLanguage = IsGermanFile(path);
    EnglishFileInForce = IsEnglishFile(path);
    return true;
}

QList<LanguageMenuEntry> LanguageMenuEntries(const QString& folder) {
    // Listed by name without regard to case, as the original file system listed them.
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("*.lng")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    QList<LanguageMenuEntry> out;
    // Walked backwards so that the last listed file comes first, while each entry keeps its
    // listing index. Example: the listing "Deu_KURIM.lng", "Eng_KURIM.lng" gives (1, "Eng_KURIM")
    // and then (0, "Deu_KURIM").
    for (int i = int(names.size()) - 1; i >= 0; --i) {
        // This search is case-sensitive, so a name the filter listed as "X.LNG" is skipped here.
        const int ext = names[i].indexOf(QLatin1String(".lng"));
        if (ext < 0) continue;
        out.append({i, names[i].left(ext), names[i]});
    }
    return out;
}

bool StoreLanguageChoice(const QString& caption) {
    // Stored in capitals so that EnglishInForce sees "ENGLISH" for the caption "English".
    Settings.language = CapitalizeSpelled(caption);
    SaveSettings();
    IniFile ini(SettingsFilePath());
    ini.WriteString(QStringLiteral("Main"), QStringLiteral("Languagefile"),
                    caption + QLatin1String(".lng"));
    // The result is decided by this save alone; SaveSettings is not checked.
    return ini.Save();
}

namespace {

// An entry as the language layer matches it; empty for lines that are no entries.
QString EntryMatchKey(const QString& line) {
    // A line without "=" gives the empty key, and MergeMissingEntries skips such delivered lines.
    if (!line.contains(QLatin1Char('='))) return {};
    const LanguageEntry e = SplitLanguageEntry(line);
    int index = -1;
    const LanguageProperty kind = ParseLanguageProperty(e.property, &index);
    QString property = CapitalizeSpelled(e.property);
    // An indexed property is cut to its word up to "[" plus the parsed index, so spellings that
    // parse to the same index match. For other properties the property word is used whole in
    // capitals, with the component case-folded.
    if (kind == LanguageProperty::Item || kind == LanguageProperty::Title ||
        kind == LanguageProperty::Strings)
        property = property.left(property.indexOf(QLatin1Char('[')) + 1) + QString::number(index);
    return e.component.toCaseFolded() + QLatin1Char('.') + property;
}

} // namespace

int MergeMissingEntries(TranslationTable& user, const TranslationTable& delivered) {
    int added = 0;
    for (const LanguageSection& source : delivered.sections) {
        // A section the user lacks is appended whole and counted with its header line: a section
        // of three entries adds 4.
        const int at = user.FindSection(source.name);
        if (at < 0) {
            user.sections.append(source);
            added += int(source.lines.size()) + 1;
            continue;
        }
        QStringList& lines = user.sections[at].lines;
        QSet<QString> present;
        // The user's keys are gathered once; each delivered entry that is added joins them, so a
        // key repeated in the delivered section is added only once.
        for (const QString& line : lines)
            present.insert(EntryMatchKey(line));
        qsizetype end = lines.size();
        // New entries go before the trailing empty lines, which keeps a section's blank separator
        // last.
        while (end > 0 && lines[end - 1].trimmed().isEmpty())
            --end;
        for (const QString& line : source.lines) {
            const QString key = EntryMatchKey(line);
            if (key.isEmpty() || present.contains(key)) continue;
            present.insert(key);
            // end++ keeps the delivered order. Example: user lines "A.Caption=x", "" and delivered
            // lines "A.Caption=y", "B.Hint=z" give "A.Caption=x", "B.Hint=z", "" and a count of 1.
            lines.insert(end++, line);
            ++added;
        }
    }
    return added;
}
