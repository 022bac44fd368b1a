#pragma once
// The options of the commands that take one output file (mail, render): the file, flags and
// options with a value, each bound to where it goes. The file is loaded as the output window
// loads it.
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

class OutputDocument;

struct OutputFileOption {
    const char* name;              // "--pdf"
    std::optional<QString>* value; // an option with a value, or
    bool* flag = nullptr;          // a flag
};

// Reads the options and loads the file named. Returns 0, or the exit code after the message: 2
// with the usage line for wrong options, 1 when the file cannot be loaded.
int LoadOutputFileOptions(const char* verb, const char* usage, const QStringList& args,
                          std::initializer_list<OutputFileOption> options, QString& input,
                          OutputDocument& document);
