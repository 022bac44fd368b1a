#pragma once
// The program's command line: "ENGLISH" or "GERMAN" as the first parameter, "-CL", "-L<file>"
// (read by the language layer), and file names to open (output files "*.pmt", tables "*.dbf").
#include <QObject>
#include <QStringList>
#include <functional>

class QFileInfo;

// The file arguments among `args` (without the program name), made absolute against `folder`
// (the current folder of the start). Options (parameters beginning with "-") and the language
// word in first place are no files.
QStringList FileArguments(const QStringList& args, const QString& folder);

// The message of a second start in the same program folder.
QString AlreadyRunningText();

// What a file argument is, by its existence and its extension (in any case).
enum class FileArgument { Missing, OutputFile, Table, Unknown };
FileArgument KindOfFileArgument(const QFileInfo& file);

// The message for a table argument while a table window is open (`name` without its folder).
QString TableWindowOpenText(const QString& name);
// The message for a file argument that is neither an output file nor a table.
QString CannotOpenText(const QString& path);

// Files handed to the running program (on its command line or by a second start) wait while a
// modal window is open, since that window's command is not finished yet; then they are opened
// one after the other, in the order given. Files still waiting when the program ends are dropped.
class TPendingFiles : public QObject {
    Q_OBJECT
public:
    // `open` opens one file; `ending` tells that the program is closing.
    TPendingFiles(std::function<void(const QString&)> open, std::function<bool()> ending,
                  QObject* parent);
    void Add(const QStringList& paths);

private:
    void OpenPending();
    std::function<void(const QString&)> open_;
    std::function<bool()> ending_;
    QStringList pending_;
    bool scheduled_ = false;
};
