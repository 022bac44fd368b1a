/*
 * Reads the arguments of the commands that take one output file and loads that file. ReadOptions
 * matches each argument against the caller's option list: a flag sets its bool, a value option
 * stores the next argument in its optional, and the one bare argument names the file.
 * LoadOutputFileOptions then loads the file with LoadOutputFile, returning 2 after the usage line
 * for wrong arguments and 1 after the reason when loading fails.
 */
#include "OutputFileOptions.h"
#include "output/OutputFile.h"
#include "output/PrintScript.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// False for an option that is not one of `options`, lacks its value, or a second file.
bool ReadOptions(const QStringList& args, std::initializer_list<OutputFileOption> options,
                 QString& input) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto option =
            std::find_if(options.begin(), options.end(),
                         [&a](const OutputFileOption& o) { return a == QLatin1String(o.name); });
        // A bare argument is the file; a second one, or any unknown "--" argument, is refused.
        if (option == options.end()) {
            if (a.startsWith(QLatin1String("--")) || !input.isEmpty()) return false;
            input = a;
        } else if (option->flag) {
            *option->flag = true;
        } else {
            if (i + 1 >= args.size()) return false;
            *option->value = args[++i];
        }
    }
    // No file named is also a usage error.
    return !input.isEmpty();
}

} // namespace

int LoadOutputFileOptions(const char* verb, const char* usage, const QStringList& args,
                          std::initializer_list<OutputFileOption> options, QString& input,
                          OutputDocument& document) {
    if (!ReadOptions(args, options, input)) {
        std::fprintf(stderr, "usage: kurim-cli %s\n", usage);
        return 2;
    }
    QString error;
    if (!LoadOutputFile(document, input, &error)) {
        std::fprintf(stderr, "kurim-cli %s: %s\n", verb, error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
