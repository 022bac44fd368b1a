#pragma once
// The version of the KURIM programs and the options every one of them answers at once.
#include <functional>
#include <string>

extern const char* const KurimVersion; // "6.6.5", the version the build system names

// Answers --help (-h) and --version before the program makes any Qt application object, so
// that they work without a display (the manual pages are made from them at build time).
// --help prints help() to standard output, --version the version. firstOnly looks at the first
// argument only (for programs whose commands take arguments of their own). Returns the exit
// code when an option was answered, -1 otherwise.
int AnswerInfoOption(int argc, char** argv, const std::function<std::string()>& help,
                     bool firstOnly = false);

// The help text of the program kurim (the window program).
std::string KurimHelpText();
