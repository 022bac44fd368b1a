/*
 * Keeps one INI file in a SimpleIni store in memory. The constructor reads the file once through
 * ReadTextFile and records the read status. Every Read and Write call converts section, key and
 * value between QString and Windows-1252 bytes and works only on that store. Save serializes the
 * store, turns its line ends into CR LF and replaces the file through WriteFileAtomic. Nothing
 * reaches the disk before Save.
 */
#include "IniFile.h"
#include "Ansi.h"
#include "Utils.h"
#include <SimpleIni.h>
#include <QFile>

struct IniFile::Impl {
    // The store is not UTF-8 and keeps no duplicate keys and no multi-line values; SimpleIni's
    // default comparison ignores case.
    CSimpleIniA ini{false, false, false};
};

static std::string Bytes(const QString& s) {
    return ToAnsi(s).toStdString();
}

// Settings files are small; anything beyond this is not a settings file and is not read whole.
static constexpr qint64 kMaxIniBytes = 16 * 1024 * 1024;

IniFile::IniFile(const QString& path) : d(std::make_unique<Impl>()), path_(path) {
    // Entries are written as key=value, without blanks around the equals sign.
    d->ini.SetSpaces(false);
    QByteArray content;
    status_ = ReadTextFile(path, kMaxIniBytes, content, &readError_);
    if (status_ == TextFileStatus::Read) {
        // A NUL byte would end the text early; a settings file never holds one.
        content.replace('\0', ' ');
        // On a parse failure loaded_ stays false; a missing file also leaves it false, yet Save
        // may still create that file.
        loaded_ = d->ini.LoadData(content.constData(), size_t(content.size())) >= 0;
    }
}

IniFile::~IniFile() = default;

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    // The null default tells an absent key from an empty one: "Key=" returns an empty string, not
    // def.
    const char* v = d->ini.GetValue(Bytes(section).c_str(), Bytes(key).c_str(), nullptr);
    return v ? FromAnsi(QByteArray(v)) : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const char* v = d->ini.GetValue(Bytes(section).c_str(), Bytes(key).c_str(), nullptr);
    // A present but unparsable value gives ReadInt's 0, not def: "Key=abc" reads as 0.
    return v ? ReadInt(FromAnsi(QByteArray(v))) : def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::HasKey(const QString& section, const QString& key) const {
    return d->ini.GetValue(Bytes(section).c_str(), Bytes(key).c_str(), nullptr) != nullptr;
}

QStringList IniFile::Sections() const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllSections(names);
    // Sorting by load order gives the order the file had, with sections added since at the end.
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names)
        out << FromAnsi(QByteArray(n.pItem));
    return out;
}

QStringList IniFile::Keys(const QString& section) const {
    CSimpleIniA::TNamesDepend names;
    d->ini.GetAllKeys(Bytes(section).c_str(), names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList out;
    for (const auto& n : names)
        out << FromAnsi(QByteArray(n.pItem));
    return out;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Line breaks would split the entry into lines of their own.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    d->ini.SetValue(Bytes(section).c_str(), Bytes(key).c_str(), Bytes(v).c_str());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::DeleteKey(const QString& section, const QString& key) {
    // The last argument also removes the section once its last key is gone.
    d->ini.Delete(Bytes(section).c_str(), Bytes(key).c_str(), true);
}

void IniFile::EraseSection(const QString& section) {
    d->ini.Delete(Bytes(section).c_str(), nullptr);
}

bool IniFile::Save() {
    saveError_.clear();
    // A Missing file may be created. For NotRegular, Unreadable or TooLarge, the reader's reason
    // becomes the save error.
    if (status_ != TextFileStatus::Read && status_ != TextFileStatus::Missing) {
        saveError_ = readError_;
        return false;
    }
    std::string out;
    if (d->ini.Save(out, false) < 0) return false;
    QByteArray bytes;
    bytes.reserve(qsizetype(out.size() + out.size() / 16));
    // Every LF gets a CR before it and existing CRs are dropped, so both "\n" and "\r\n" become
    // exactly one CR LF.
    for (char c : out) {
        if (c == '\n') bytes.append('\r');
        if (c != '\r') bytes.append(c);
    }
    if (WriteFileAtomic(path_, bytes)) return true;
    saveError_ = QStringLiteral("nicht schreibbar");
    return false;
}

QString SettingsSaveErrorText(const IniFile& ini) {
    QString text =
        QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") + ini.path();
    if (!ini.saveError().isEmpty())
        text += QStringLiteral(" (") + ini.saveError() + QLatin1Char(')');
    return text;
}
