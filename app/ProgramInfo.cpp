/*
 * Answers the informational options with plain standard-output writes and no Qt. AnswerInfoOption
 * scans the arguments, prints either the help text the program passes in or KurimVersion through
 * Print, and hands back Print's result as the exit code. KurimHelpText is the help argument of the
 * window program.
 */
#include "ProgramInfo.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

// The build system passes its one version number; the about box's text is made from it too.
const char* const KurimVersion = KURIM_VERSION;

namespace {

// Returns 0 when the text reached standard output, and 1 when flushing fails or the stream reports
// an error.
int Print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    // A full disk or a closed pipe is a failure, not an answer.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace

int AnswerInfoOption(int argc, char** argv, const std::function<std::string()>& help,
                     bool firstOnly) {
    // With firstOnly, min(argc, 2) stops the loop after argv[1]: for "prog cmd --help" nothing
    // answers and -1 is returned.
    const int last = firstOnly ? std::min(argc, 2) : argc;
    for (int i = 1; i < last; ++i) {
        // The options are tried in argument order and the first one found answers: "--version -h"
        // prints the version. help() is built only when it is printed.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Print(help());
        if (std::strcmp(argv[i], "--version") == 0) return Print(std::string(KurimVersion) + "\n");
    }
    // -1 is also returned when there are no arguments at all.
    return -1;
}

std::string KurimHelpText() {
    return "Usage: kurim [ENGLISH|GERMAN] [-CL] [-LFILE] [FILE...]\n"
           "Data acquisition for flue gas analysis systems: shows the live values of a portable\n"
           "flue-gas analyser (serial cable, USB, Bluetooth LE dongle or TCP bridge), records\n"
           "them into dBASE tables, draws time diagrams and prints, saves or mails reports.\n"
           "\n"
           "Options:\n"
           "  ENGLISH, GERMAN  as the first argument: use the language file ENGLISH.LNG or\n"
           "                   GERMAN.LNG of the program folder for this run\n"
           "  -CL              collect mode: every window shown adds its texts missing from\n"
           "                   the language file, to be saved in the language editor\n"
           "  -LFILE           use the language file FILE for this run (a name without a folder\n"
           "                   is looked for in the program folder)\n"
           "  FILE.pmt         load the output file into the output window (it is never\n"
           "                   printed or mailed by opening it)\n"
           "  TABLE.dbf        open the measurement table as \"Datentabelle\" does\n"
           "  -h, --help       show this help and exit\n"
           "      --version    print the version and exit\n"
           "\n"
           "With a KURIM already running in the same program folder, the files are handed to\n"
           "it.\n"
           "\n"
           "Environment:\n"
           "  KURIM_HOME       the program folder to use instead of the per-user folder\n"
           "                   ~/.local/share/KURIM/ of an installed KURIM\n"
           "  XDG_DATA_HOME    the per-user folder is $XDG_DATA_HOME/KURIM/ when it is set\n";
}
