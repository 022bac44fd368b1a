#pragma once
// Reading the text files the program is handed (Kurim.ini, KURIMWIN.INI, language files, terms
// texts, output files). Only a regular file is opened: a FIFO or a device that carries one of
// these names would block the start for ever. A file over the caller's limit is refused whole,
// never read in part, so that nothing the program writes back later is a cut-down copy of it.
#include <QByteArray>
#include <QString>

enum class TextFileStatus {
    Read,       // the whole file is in `out`
    Missing,    // no such file
    NotRegular, // a folder, FIFO, device or socket
    Unreadable, // no permission or a read error
    TooLarge,   // more than maxBytes
};

// Reads the whole file when it is a regular file of at most maxBytes. `out` is empty unless the
// status is Read. `why` (optional) gets the reason in plain words for anything but Read.
TextFileStatus ReadTextFile(const QString& path, qint64 maxBytes, QByteArray& out,
                            QString* why = nullptr);

// The reason in plain words ("keine gewöhnliche Datei", "größer als 4 MB"...); empty for Read.
QString TextFileStatusText(TextFileStatus status, qint64 maxBytes, int systemError = 0);
