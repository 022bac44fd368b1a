/*
 * Command-line handling for the program: it picks the file arguments out of the start parameters,
 * sorts each file by kind, and supplies the bilingual messages for a second start or a file that
 * cannot be opened. TPendingFiles queues the file paths and opens them through the callback it was
 * given, waiting while a modal window is open.
 */
#include "app/ui/CommandLine.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "language/Language.h"
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

QStringList FileArguments(const QStringList& args, const QString& folder) {
    QStringList files;
    // Only a language word in first place is skipped; "GERMAN" in second place counts as a file.
    // With folder "/home/x", {"GERMAN", "-CL", "a.pmt"} gives {"/home/x/a.pmt"}.
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.isEmpty() || a.startsWith(QLatin1Char('-'))) continue;
        const QString word = CapitalizeSpelled(a);
        if (i == 0 && (word == QLatin1String("ENGLISH") || word == QLatin1String("GERMAN")))
            continue;
        // The path is built from the argument as typed, not from its capitalized form.
        files << QDir::cleanPath(QDir(folder).absoluteFilePath(a));
    }
    return files;
}

QString AlreadyRunningText() {
    return EnglishInForce() ? QStringLiteral("KURIM is already running.")
                            : QStringLiteral("KURIM läuft bereits.");
}

FileArgument KindOfFileArgument(const QFileInfo& file) {
    if (!file.isFile()) return FileArgument::Missing;
    // Lowercased, so "DATA.DBF" is a table too.
    const QString suffix = file.suffix().toLower();
    if (suffix == QLatin1String("pmt")) return FileArgument::OutputFile;
    if (suffix == QLatin1String("dbf")) return FileArgument::Table;
    return FileArgument::Unknown;
}

QString TableWindowOpenText(const QString& name) {
    return EnglishInForce()
               ? QString("A table window is open already: the table %1 was not opened.").arg(name)
               : QString("Es ist bereits eine Datentabelle geöffnet: die Tabelle %1 wurde nicht "
                         "geöffnet.")
                     .arg(name);
}

QString CannotOpenText(const QString& path) {
    return EnglishInForce() ? QString("KURIM cannot open this file: %1").arg(path)
                            : QString("Diese Datei kann KURIM nicht öffnen: %1").arg(path);
}

TPendingFiles::TPendingFiles(std::function<void(const QString&)> open, std::function<bool()> ending,
                             QObject* parent)
    : QObject(parent), open_(std::move(open)), ending_(std::move(ending)) {}

void TPendingFiles::Add(const QStringList& paths) {
    pending_ += paths;
    // One timer at a time: while a pass is scheduled, later paths are only appended to the queue.
    if (scheduled_ || pending_.isEmpty()) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, &TPendingFiles::OpenPending);
}

void TPendingFiles::OpenPending() {
    if (QApplication::activeModalWidget() || ending_()) {
        // Once the program is ending, no retry is scheduled and scheduled_ stays set, so the
        // queued files are never opened.
        if (!ending_()) QTimer::singleShot(300, this, &TPendingFiles::OpenPending);
        return;
    }
    // Cleared before the loop, so an Add made from inside open_ schedules a new pass.
    scheduled_ = false;
    while (!pending_.isEmpty())
        open_(pending_.takeFirst());
}
