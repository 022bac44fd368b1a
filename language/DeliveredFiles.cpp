/*
 * Copies the delivered language files and the profile table from the install folder into the user
 * folder at start-up, and keeps them current over later deliveries without losing user changes. A
 * copies list in the user folder records, per case-folded name, the SHA-256 of the delivery last
 * taken in; a list in the install folder holds the hashes of every delivered version. A missing
 * copy is written. A copy equal to its last recorded or any delivered version is replaced. A
 * changed language file gets the missing entries merged in. Any other changed file stays and
 * yields a note for KeptCopyText. The copies list is rewritten only when a record changed.
 */
#include "language/DeliveredFiles.h"
#include "app/Ansi.h"
#include "app/Global.h"
#include "app/TextFile.h"
#include "language/Language.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <optional>
#include <QSaveFile>
#include <QSet>

namespace {

// A profile table grows with the user's profiles; nothing delivered comes near this.
constexpr qint64 MaxCopyBytes = 64 * 1024 * 1024;

bool IsLanguageFile(const QString& name) {
    return name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive);
}

bool IsUpgradedFile(const QString& name) {
    return IsLanguageFile(name) ||
           name.compare(QLatin1String("Profile.ADT"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("file.new"), Qt::CaseInsensitive) == 0;
}

// Case folding lets "Profile.ADT" and "profile.adt" share one entry.
QString Key(const QString& name) {
    return name.toCaseFolded();
}

bool ReadWhole(const QString& path, QByteArray& bytes) {
    // A file that is unreadable or larger than MaxCopyBytes counts as a failure, and callers skip
    // it.
    return ReadTextFile(path, MaxCopyBytes, bytes) == TextFileStatus::Read;
}

QByteArray Sha256(const QByteArray& bytes) {
    // 64 lower-case hex characters, the same form the lists hold.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

struct ListedHash {
    QString name;
    QByteArray hash;
};

// sha256sum's lines "<64 hex>  <name>" (a "*" before the name for binary mode). Other lines are
// ignored: the list is a file anybody may edit.
QList<ListedHash> ReadHashList(const QString& path) {
    QList<ListedHash> listed;
    QByteArray bytes;
    if (ReadTextFile(path, 4 * 1024 * 1024, bytes) != TextFileStatus::Read) return listed;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        // Needs 64 characters, a space, a separator and at least one name character, so the
        // shortest line accepted is 67 bytes.
        if (line.size() < 67 || line[64] != ' ') continue;
        // Lower-casing lets upper-case listed hashes match Sha256's lower-case output.
        const QByteArray hash = line.left(64).toLower();
        bool hex = true;
        for (const char c : hash)
            hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
        QByteArray name = line.mid(65);
        // Drops the one separator after the first space: a second space, or "*" for binary mode.
        if (name.startsWith(' ') || name.startsWith('*')) name = name.mid(1);
        if (hex && !name.isEmpty()) listed.append({QString::fromUtf8(name), hash});
    }
    return listed;
}

// The copies list: by file name without regard to case, the name as written and the hash.
using CopiesList = QMap<QString, ListedHash>;

bool WriteCopiesList(const QString& path, const CopiesList& copies) {
    QByteArray bytes;
    // Written in key order, in the same two-space form that ReadHashList reads.
    for (const ListedHash& c : copies)
        bytes += c.hash + "  " + c.name.toUtf8() + '\n';
    return WriteWhole(path, bytes);
}

// The delivered language file's sections and entries added to the user's changed one. False when
// the user's file cannot be merged (unreadable, texts that would be cut) or the write failed.
bool MergeLanguageCopy(const QString& copy, const QByteArray& userBytes,
                       const QByteArray& deliveredBytes) {
    TranslationTable user = ParseLanguageText(userBytes);
    if (user.cutTexts > 0) return false; // writing it back would cut the user's long texts
    // When nothing is missing, no write is needed; the caller still records the delivery as taken
    // in.
    if (MergeMissingEntries(user, ParseLanguageText(deliveredBytes)) == 0) return true;
    return WriteWhole(copy, LanguageFileBytes(user));
}

} // namespace

QList<KeptCopyNote> RefreshDeliveredCopies(const QString& installedFolder,
                                           const QString& userFolder) {
    QList<KeptCopyNote> notes;
    const QString listPath = userFolder + QLatin1String(CopiesListName);
    CopiesList copies;
    for (const ListedHash& c : ReadHashList(listPath))
        copies.insert(Key(c.name), c);
    bool changed = false;
    auto record = [&](const QString& key, const QString& name, const QByteArray& hash) {
        // Stores only the file name of the copy, in the case found in the user folder.
        copies.insert(key, {QFileInfo(name).fileName(), hash});
        changed = true;
    };
    // "<name>:<hash>" of every version delivered, read when first needed.
    std::optional<QSet<QString>> known;

    const QStringList names = QDir(installedFolder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : names) {
        if (!IsUpgradedFile(name)) continue;
        QByteArray delivered;
        if (!ReadWhole(installedFolder + name, delivered)) continue;
        const QByteArray deliveredHash = Sha256(delivered);
        const QString key = Key(name);
        const QString copy = FindFileNoCase(userFolder, name);
        const QByteArray listed = copies.value(key).hash;
        if (!QFileInfo::exists(copy)) {
            // A failed write records nothing, so the copy is tried again at the next start.
            if (WriteWhole(copy, delivered)) record(key, copy, deliveredHash);
            continue;
        }
        // Skips even a copy the user changed since, once this delivery is recorded.
        if (listed == deliveredHash) continue; // this delivery was taken in already
        QByteArray current;
        if (!ReadWhole(copy, current)) continue; // a copy that cannot be read stays as it is
        const QByteArray currentHash = Sha256(current);
        if (currentHash == deliveredHash) {
            record(key, copy, deliveredHash);
            continue;
        }
        // The delivered list is read only when a copy differs from the delivery.
        if (!known) {
            known.emplace();
            for (const ListedHash& d :
                 ReadHashList(installedFolder + QLatin1String(DeliveredListName)))
                known->insert(Key(d.name) + QLatin1Char(':') + QString::fromLatin1(d.hash));
        }
        const bool asDelivered =
            currentHash == listed ||
            known->contains(key + QLatin1Char(':') + QString::fromLatin1(currentHash));
        if (asDelivered) {
            if (WriteWhole(copy, delivered)) record(key, copy, deliveredHash);
        } else if (IsLanguageFile(name)) {
            if (MergeLanguageCopy(copy, current, delivered)) record(key, copy, deliveredHash);
        } else {
            notes.append({copy, installedFolder + name});
            // Recording the delivery makes the note appear once: at the next start the listed hash
            // matches and the file is skipped.
            record(key, copy, deliveredHash);
        }
    }
    if (changed && !WriteCopiesList(listPath, copies))
        qWarning("%s cannot be written", qPrintable(listPath));
    return notes;
}

QList<KeptCopyNote> RefreshDeliveredCopies() {
    // Without an install folder there is nothing to compare.
    if (InstalledFolder.isEmpty()) return {};
    return RefreshDeliveredCopies(InstalledFolder, ProgramFolder);
}

QString KeptCopyText(const KeptCopyNote& note) {
    if (EnglishInForce())
        return QStringLiteral("A newer version of %1 came with this version of KURIM: %2.\n\n"
                              "You changed your copy %3, so it stays in use. Copy the newer file "
                              "over it if you want to use it.")
            .arg(QFileInfo(note.newer).fileName(), note.newer, note.copy);
    return QStringLiteral("Mit dieser Version von KURIM kam eine neuere Fassung von %1: %2.\n\n"
                          "Ihre Kopie %3 wurde geändert und bleibt deshalb in Gebrauch. Kopieren "
                          "Sie die neuere Datei darüber, wenn Sie sie verwenden wollen.")
        .arg(QFileInfo(note.newer).fileName(), note.newer, note.copy);
}
