#pragma once
// Output files (*.pmt): the collected script as Windows-1252 text, one line per script line,
// lines ended by CR LF. The header, follow-up header and footer come first between their
// markers (written also when empty), then every body page followed by "PG". Loading replays the
// file through the collector, so the markers rebuild the sections and every page ends with an
// explicit break. The output window and kurim-cli share these functions.
#include <QByteArray>
#include <QString>

class OutputDocument;

// Larger files are refused: a real output of a thousand pages stays far below this.
constexpr qint64 kMaxOutputFileBytes = 32 * 1024 * 1024;
// Files of more pages are refused: the table report of 100,000 rows has about 2,500.
constexpr int kMaxOutputFilePages = 10000;

QByteArray OutputFileBytes(const OutputDocument& document);

// Writes the whole file or leaves an existing one untouched. On failure `error` holds a German
// message for the user.
bool SaveOutputFile(const OutputDocument& document, const QString& path, QString* error = nullptr);

// Reads a whole output file and checks it without touching any document. Only regular files of
// at most kMaxOutputFileBytes are read; a file holding NUL bytes, or whose first non-empty line
// is not a script command, is no output file ("Die Datei ist keine Ausgabedatei: NAME").
bool ReadOutputFile(const QString& path, QByteArray* bytes, QString* error = nullptr);

// True when the line (CR or LF cut off) starts with one of the script's commands.
bool IsScriptCommandLine(QByteArrayView line);

// Clears the document, then collects every line of checked file bytes. CR LF, LF and CR alone
// end a line; control bytes other than tab are dropped; other odd bytes are taken as
// Windows-1252 characters; lines longer than the collector keeps are cut. Bytes of more than
// kMaxOutputFilePages pages leave the cleared document and give false with a message naming
// path.
bool CollectOutputBytes(OutputDocument& document, const QByteArray& bytes, const QString& path,
                        QString* error = nullptr);

// ReadOutputFile, then CollectOutputBytes; a file that either refuses leaves the document
// untouched and gives false with a message.
bool LoadOutputFile(OutputDocument& document, const QString& path, QString* error = nullptr);
