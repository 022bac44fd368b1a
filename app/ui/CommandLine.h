#pragma once
// The program's command line: "ENGLISH" or "GERMAN" as the first parameter, "-CL", "-L<file>"
// (read by the language layer), and file names to open (output files "*.pmt", tables "*.dbf").
#include <QStringList>

// The file arguments among `args` (without the program name), made absolute against `folder`
// (the current folder of the start). Options (parameters beginning with "-") and the language
// word in first place are no files.
QStringList FileArguments(const QStringList& args, const QString& folder);

// The message of a second start in the same program folder.
QString AlreadyRunningText();
