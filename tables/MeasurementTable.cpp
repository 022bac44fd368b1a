/*
 * Describes the measurement table and creates new ones. It covers the value columns, version
 * detection, the ZEIT text form, the units of a row, the field checks and the copying of the
 * template file. Opening goes through OpenMeasurementTable: it finds the path without regard to
 * case, opens the table, refuses fields of the wrong kind and derives the version from which
 * optional fields exist. CreateTableFromTemplate validates the template and writes a copy into a
 * hidden temporary file beside the target. It syncs that copy, then renames it over the target or
 * places it without replacing, so the target name only ever shows a complete file. Failures leave
 * as TableError with a message index and arguments for the translated list.
 */
#include "tables/MeasurementTable.h"
#include "app/Ansi.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The third number is what the report and exports show, which can be fewer decimals than the field
// itself keeps in MeasurementTemplateFields: CO shows 0 while its field stores 1.
const std::array<ValueColumn, 13> MeasurementValueColumns = {{
    {"O2", mvO2, 1},
    {"CO2", mvCO2, 1},
    {"CO", mvCO, 0},
    {"NO", mvNO, 0},
    {"SO2", mvSO2, 0},
    {"NO2", mvNO2, 0},
    {"NOX", mvNOx, 0},
    {"TL", mvTLUFT, 1},
    {"TG", mvTGAS, 1},
    {"P", mvP, 2},
    {"LAMBDA", mvLambda, 1},
    {"ETA", mvEta, 1},
    {"QA", mvQa, 1},
}};

// NUMMER comes first under the heading "Nr."; each other column uses its field name as both key
// and heading, giving 18 columns.
QList<TableColumn> MeasurementGridColumns() {
    QList<TableColumn> columns{{"NUMMER", "Nr."}};
    for (const char* f : {"ZEIT", "DAUER", "O2", "CO2", "CO", "NO", "SO2", "NO2", "NOX", "TL", "TG",
                          "P", "LAMBDA", "ETA", "QA", "EinheitTox", "BezugO2"})
        columns.push_back({f, f});
    return columns;
}

// The tests run in rising order and a later hit overrides an earlier one, so a table with BezugO2
// but without QA or EinheitTox still counts as version 4.
int MeasurementTableVersion(const DbfTable& table) {
    int version = 1;
    if (table.HasField("QA")) version = 2;
    if (table.HasField("EinheitTox")) version = 3;
    if (table.HasField("BezugO2")) version = 4;
    return version;
}

// ZeroPadded keeps every part at a fixed width, so a four-digit year gives exactly 19 characters.
// That is the ZEIT field's width and the minimum CheckMeasurementFields demands; day 5 and month 3
// come out as "05" and "03".
QString FormatZeit(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    return QString("%1.%2.%3 %4:%5:%6")
        .arg(ZeroPadded(d.day(), 2), ZeroPadded(d.month(), 2), ZeroPadded(d.year(), 4),
             ZeroPadded(h.hour(), 2), ZeroPadded(h.minute(), 2), ZeroPadded(h.second(), 2));
}

// The time and the seconds are optional: a missing capture gives an empty string, and toInt turns
// it into 0. A date alone therefore reads as midnight, and HH:MM reads with seconds 0.
QDateTime ParseZeit(const QString& text) {
    static const QRegularExpression re(
        R"(^\s*(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)");
    const auto m = re.match(text);
    if (!m.hasMatch()) return {};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern only checks digit counts, so QDate and QTime validity rejects impossible values
    // such as day 31 of a 30-day month or hour 25.
    if (!d.isValid() || !t.isValid()) return {};
    return QDateTime(d, t);
}

// Reads the current row only. Below version 3 there is no EinheitTox, so the unit stays "ppm";
// below 4 there is no BezugO2, so its text stays empty.
RowUnits UnitsOfRow(const DbfTable& table, int version) {
    RowUnits u{"ppm", {}};
    if (version >= 3) u.unit = table.AsText(table.FieldIndex("EinheitTox")).trimmed();
    if (version >= 4) u.bezugO2 = table.DisplayText(table.FieldIndex("BezugO2"));
    return u;
}

RowUnits RecordingUnits() {
    // The reference O2 text, with two decimals, is filled only while Settings.BEZUG is on;
    // otherwise it stays empty, as for a row without a reference.
    RowUnits u{Settings.MG ? "mg/m3" : "ppm", {}};
    if (Settings.BEZUG) u.bezugO2 = FormatFixed(0, 2, Settings.Bezugo2);
    return u;
}

std::vector<DbfField> MeasurementTemplateFields() {
    // Numbers are wide enough for anything an analyser's telegram fields can carry (and a value
    // in mg/m3); averages keep one decimal more than the report shows where it matters.
    auto n = [](const char* name, int width, int decimals) {
        return DbfField{name, 'N', width, decimals, 0};
    };
    // The list holds QA, EinheitTox and BezugO2, the fields version detection looks for, so a
    // table made from it is version 4; EinheitTox is 10 wide, above the 5 the check requires.
    return {
        n("NUMMER", 10, 0),
        {"ZEIT", 'C', 19, 0, 0},
        n("DAUER", 10, 0),
        n("O2", 12, 2),
        n("CO2", 12, 2),
        n("CO", 12, 1),
        n("NO", 12, 1),
        n("NO2", 12, 1),
        n("SO2", 12, 1),
        n("NOX", 12, 1),
        n("TL", 12, 1),
        n("TG", 12, 1),
        n("P", 12, 2),
        n("LAMBDA", 12, 2),
        n("ETA", 12, 1),
        n("QA", 12, 1),
        {"EinheitTox", 'C', 10, 0, 0},
        n("BezugO2", 8, 2),
    };
}

void CreateMeasurementTemplate(const QString& path) {
    CreateDbfFile(path, MeasurementTemplateFields());
}

namespace {
// The umask, read without changing it (umask() would, for a moment, for every thread).
mode_t ProcessUmask() {
    // The "Umask:" line of the process status gives the mask in octal, hence base 8. When the file
    // cannot be opened or lacks the line, 022 is assumed.
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:")) return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
    return 022;
}
} // namespace

bool CreateTableFromTemplate(const QString& target, bool replace) {
    const QString source = ProgramFile("file.new");
    if (!QFileInfo(source).isFile())
        throw TableError(source + ": the template of new tables is missing", tmTemplateMissing,
                         {source});
    // A header counting more rows than the file completely holds marks the template as damaged,
    // and nothing is copied from it.
    const DbfHeaderInfo info = ValidateDbfFile(source);
    if (info.counted > info.complete)
        throw TableError(source + ": the template of new tables is damaged", tmTemplateDamaged,
                         {source});
    if (QFileInfo(target).isDir() || (QFileInfo::exists(target) && !QFileInfo(target).isFile()))
        throw TableError(target + ": this is a folder or a device, not a table", tmNotAFile,
                         {target});
    QFile in(source);
    // A file larger than 64 MiB is refused before readAll, so a wrong file is never loaded whole
    // into memory.
    if (!in.open(QIODevice::ReadOnly) || in.size() > (64 << 20))
        throw TableError(source + ": the template cannot be read", tmTemplateUnreadable, {source});
    QByteArray bytes = in.readAll();
    // Older templates name no code page; readers then guess, and umlauts come out wrong.
    if (bytes.size() > DbfCodePageOffset && bytes[qsizetype(DbfCodePageOffset)] == 0)
        bytes[qsizetype(DbfCodePageOffset)] = char(DbfCodePageAnsi);
    // Written beside the target under a name no other process uses, synced, and put in place
    // without replacing: two recordings creating the same table never replace each other's.
    const QString folder = QFileInfo(target).absolutePath();
    // mkostemp replaces the XXXXXX with a unique suffix and creates the file. The leading dot
    // hides it, and placing it in the target's own folder keeps the later rename within one file
    // system.
    QByteArray temp = QFile::encodeName(folder + "/." + QFileInfo(target).fileName() + "-XXXXXX");
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        const QString system = QString::fromLocal8Bit(strerror(e));
        // Permission and read-only errors name the folder; any other failure names the target.
        // Either way the system's text is the second argument.
        if (e == EACCES || e == EPERM || e == EROFS)
            throw TableError(folder + ": no table can be created in this folder (" + system + ")",
                             tmFolderNotWritable, {folder, system});
        throw TableError(target + ": the table cannot be created (" + system + ")", tmCannotOpen,
                         {target, system});
    }
    // mkostemp creates the file with mode 0600; fchmod widens it to what an ordinary creation
    // under the umask would give, for example 0666 with umask 022 gives 0644. A failure is kept in
    // `error` and skips the copy.
    int error = fchmod(fd, 0666 & ~ProcessUmask()) == 0 ? 0 : errno;
    // A write may put fewer bytes than asked, so the loop continues from `done`. EINTR retries the
    // write, and a write of zero bytes counts as a full disk (ENOSPC).
    for (qsizetype done = 0; done < bytes.size() && error == 0;) {
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0)
            error = put < 0 ? errno : ENOSPC;
        else
            done += put;
    }
    // The template's date, so that a new table looks as old as its template.
    const QDateTime stamp = QFileInfo(source).lastModified();
    // UTIME_OMIT leaves the access time alone; only the modification time takes the template's,
    // with its milliseconds turned into nanoseconds. A failing futimens is not treated as an
    // error.
    const timespec times[2] = {
        {0, UTIME_OMIT}, {time_t(stamp.toSecsSinceEpoch()), long(stamp.time().msec()) * 1000000}};
    if (error == 0) futimens(fd, times);
    // The data is synced before the file gets its final name, so that name never points at bytes
    // not yet on disk.
    if (error == 0 && fsync(fd) != 0) error = errno;
    ::close(fd);
    bool created = true;
    // With `replace`, rename overwrites the target in one step, and the folder is synced so the
    // new entry lasts. Without it, EEXIST from PlaceWithoutReplacing means another process made
    // the target first: not an error, but the result is false.
    if (error == 0) {
        if (replace) {
            error = std::rename(temp.constData(), QFile::encodeName(target).constData()) == 0
                        ? SyncFolderOf(target)
                        : errno;
        } else {
            error = PlaceWithoutReplacing(QFile::decodeName(temp), target);
            if (error == EEXIST) created = false, error = 0;
        }
    }
    ::unlink(temp.constData()); // gone already unless the copy was not put in place
    // A non-zero error from fchmod, writing, fsync, rename or placing ends as tmCannotOpen
    // carrying the system's text.
    if (error != 0) {
        const QString system = QString::fromLocal8Bit(strerror(error));
        throw TableError(target + ": the table cannot be created (" + system + ")", tmCannotOpen,
                         {target, system});
    }
    return created;
}

QString ResolveTablePath(const QString& path) {
    // The exact path wins; only when nothing exists there is the folder searched for a name that
    // differs in case.
    if (QFileInfo::exists(path)) return path;
    const QFileInfo fi(path);
    return FindFileNoCase(fi.path(), fi.fileName());
}

void CheckMeasurementFields(const DbfTable& table) {
    // Each call throws at once, so the first wrong field found ends the check. Only
    // tmFieldTooNarrow gets the needed width as a fifth argument.
    auto wrong = [&](const DbfField& f, const QString& why, int message, int needed = 0) {
        QStringList args{table.FilePath(), f.name, QString(QChar(f.kind)),
                         QString::number(f.width)};
        if (message == tmFieldTooNarrow) args << QString::number(needed);
        throw TableError(QString("%1: field %2 (%3 %4) %5")
                             .arg(table.FilePath(), f.name, QChar(f.kind))
                             .arg(f.width)
                             .arg(why),
                         message, args);
    };
    // FindField gives a negative index for a field the table lacks, and that field is skipped, so
    // older versions pass.
    QStringList numbers{"NUMMER", "DAUER", "BezugO2"};
    for (const ValueColumn& c : MeasurementValueColumns)
        numbers << c.field;
    for (const QString& name : numbers)
        if (const int i = table.FindField(name); i >= 0 && !table.Field(i).IsNumeric())
            wrong(table.Field(i), "is not a number field", tmFieldNotNumber);
    // ZEIT needs 19 characters for FormatZeit's text, and EinheitTox needs 5 for "mg/m3".
    for (const auto& [name, width] : {std::pair{"ZEIT", 19}, std::pair{"EinheitTox", 5}})
        if (const int i = table.FindField(name); i >= 0) {
            if (table.Field(i).kind != 'C')
                wrong(table.Field(i), "is not a text field", tmFieldNotText);
            if (table.Field(i).width < width)
                wrong(table.Field(i), QString("needs at least %1 characters").arg(width),
                      tmFieldTooNarrow, width);
        }
}

int OpenMeasurementTable(DbfTable& table, const QString& path) {
    table.OpenPath(ResolveTablePath(path));
    try {
        CheckMeasurementFields(table);
    } catch (...) {
        // A table that was opened but refused is closed before the error goes on, so the caller
        // never holds a table that failed the check.
        table.Close();
        throw;
    }
    return MeasurementTableVersion(table);
}
