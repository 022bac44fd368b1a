#pragma once
// The options of the commands that draw one page of a table's time diagram (diagram,
// diagram-report): the table, the profile, the time scale, the page and where the page goes.
#include <QSize>
#include <QString>
#include <QStringList>

// How a command's options differ: its name and usage line, the option naming its output file,
// and what the window it stands for allows.
struct DiagramCommandForm {
    const char* verb;
    const char* usage;   // without "kurim-cli "
    const char* output;  // "--png" or "--pdf"
    bool outputRequired; // without it the command prints to standard output
    int maxPage;         // 0: no last page
    bool sizeOption;     // --size WxH of a picture
};

struct DiagramPageOptions {
    QString table;
    QString profile; // as given
    QString scaleText;
    int scale = -1; // index into TimeScales
    int page = 1;
    QSize size{635, 353};
    QString output; // empty: none asked for
};

// Reads the options and finds the time scale. Returns 0, or the exit code after the message:
// 2 with the usage line for wrong options, 1 for an unknown time scale.
int ParseDiagramOptions(const QStringList& args, const DiagramCommandForm& form,
                        DiagramPageOptions& o);

// Prints "kurim-cli VERB: TEXT" and returns 1.
int DiagramFail(const DiagramCommandForm& form, const QString& text);
