// The long help of each command. The short usage lines stay with the commands (their error
// messages print them); the install test checks that every option a usage line names is
// explained here.
#include "CommandHelp.h"
#include "Cli.h"
#include "acquisition/Decoders.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One help row. `name` must equal a registered command's name byte for byte, because AppendCommand
// matches them with strcmp; a row whose name matches no registered command is never printed.
struct CommandHelp {
    const char* name;
    // Each line is prefixed with "  kurim-cli " when printed, so a form with several lines needs
    // no prefix of its own.
    const char* synopsis; // one line per form of the command, without "kurim-cli "
    // Printed indented by eight spaces, one output line per '\n'.
    const char* text;     // what it does, lines of at most 76 characters
    // Option tag and explanation, printed in this order by AppendOption; an explanation may hold
    // '\n' for further lines, which line up under its first line.
    std::vector<std::pair<const char*, const char*>> options;
};

// The explanations shared by monitor and record, so both commands explain the same option in the
// same words.
const char* const kPort = "a COM number (mapped to a device as the program maps it, section "
                          "Ports of Kurim.ini) or a device path such as /dev/ttyUSB0";
const char* const kType = "the analyser type, see \"Analyser types\"";
const char* const kBaud = "the baud rate (default: the analyser's own)";
const char* const kMg = "hold the toxic gases in mg/m3 instead of ppm";
const char* const kBezug = "refer the toxic gases to the reference O2 (with --mg only)";
const char* const kBezugo2 = "the reference O2 in Vol% (default 3)";

// The long help, one row per command: its synopsis, what it does, each option and what it
// means. Commands without a row print their usage line only.
const std::vector<CommandHelp> kHelps = {
    {"decode",
     "decode --type N [--mg] [--bezug] [--bezugo2 X] [--bonus] [--follow]",
     "Reads an analyser's byte stream from standard input, cuts it into lines as the\n"
     "serial link does and decodes every line for the analyser type. At the end it\n"
     "prints the current-value record: name, value and present flag of each value,\n"
     "then the no-data counter.",
     {{"--type N", "the analyser type, see \"Analyser types\" (0: no decoder)"},
      {"--mg", kMg},
      {"--bezug", kBezug},
      {"--bezugo2 X", kBezugo2},
      {"--bonus", "allow reference factors below 1"},
      {"--follow", "print the present values once a second while the input lasts;\n"
                   "values vanish after 10 s without a telegram"}}},
    {"monitor",
     "monitor --port COMn|PATH --type N [--baud B] [--seconds S] [--lines] "
     "[--save-history TABLE [--interval ENTRY|SECONDS] [--only-firing] [--mg] [--bezug] "
     "[--bezugo2 X] [--aktivo2 X]]",
     "Opens the analyser's serial link, runs the acquisition's 100-ms polling loop\n"
     "without windows and prints the present values once a second until Ctrl-C. A\n"
     "pulled cable is looked for again; a link closed for good ends it with exit\n"
     "code 1. With --save-history the live values of the run are kept as the trend\n"
     "window keeps them and written into a new measurement table at the end (after\n"
     "S seconds, Ctrl-C, SIGTERM or a closed link), averaged as a recording would\n"
     "average them.",
     {{"--port COMn|PATH", kPort},
      {"--type N", kType},
      {"--baud B", kBaud},
      {"--seconds S", "stop after S seconds (default: at Ctrl-C)"},
      {"--lines", "print every received line as well, after \"> \""},
      {"--save-history TABLE", "write the run's history into the new table TABLE (an\n"
                               "existing file is refused before the run, exit code 2)"},
      {"--interval ENTRY|SECONDS", "the interval of the saved rows, as for record "
                                   "(default \"1 s\")"},
      {"--only-firing", "save only samples taken while the burner fires"},
      {"--mg", kMg},
      {"--bezug", kBezug},
      {"--bezugo2 X", kBezugo2},
      {"--aktivo2 X", "the burner fires while O2 is below X Vol% (default 20)"}}},
    {"ports",
     "ports [--json]",
     "Lists every serial port and every analyser or Bluetooth LE dongle found over\n"
     "USB (QAN Kestrel 10c4:830f, QAN Heron and Wren 10c4:8310, dongle 10c4:8b06),\n"
     "each with its state, device node, driver and the COM number the port map\n"
     "gives it. The states: usable; not-connected (nothing plugged in, or the device\n"
     "went away); no-driver (plugged in, but the cp210x driver does not serve it, so\n"
     "it has no tty: the udev rules 60-kurim.rules teach the driver its id, the line\n"
     "below says how to bind it at once); no-permission (the user is not in the\n"
     "device's group, or has not logged in again since the udev rules came); busy\n"
     "(another process holds the port, named when /proc shows it). Every entry that\n"
     "cannot be used gets a line that says why and what to do. Nothing is written:\n"
     "the command reads sysfs and /proc and opens a port that looks usable for a\n"
     "moment. The exit code is 0 when at least one analyser port can be used, else\n"
     "1. Send its output when an analyser does not connect.",
     {{"--json", "print the same as one JSON object (\"usb\", \"ports\",\n"
                 "\"usableAnalyserPorts\") for scripts"}}},
    {"record",
     "record --port COMn|PATH --type N [--baud B] --interval ENTRY|SECONDS [--only-firing] "
     "[--max N] [--mg] [--bezug] [--bezugo2 X] [--aktivo2 X] [--no-lock] TABLE",
     "Records into a measurement table as the table window does: a sample every\n"
     "second, an averaged row every interval, each row on disk before its line is\n"
     "printed. A TABLE that does not exist is made from the template file.new.\n"
     "Ctrl-C stops like the window's STOP: the running interval is not written.\n"
     "Settings come from Kurim.ini; the options change them for this run only.\n"
     "Exit code 1 when a row cannot be written or its line cannot be printed.",
     {{"--port COMn|PATH", kPort},
      {"--type N", kType},
      {"--baud B", kBaud},
      {"--interval ENTRY|SECONDS", "an entry of the window's list (\"1 s\", \"2 s\", \"5 s\", "
                                   "\"10 s\",\n\"30 s\", \"1 min\", \"5 min\", \"10 min\", "
                                   "\"30 min\", \"60 min\") or seconds"},
      {"--only-firing", "take samples only while the burner fires (\"Nur Betrieb\")"},
      {"--max N", "stop after row N (\"-\" or 0: no limit)"},
      {"--mg", kMg},
      {"--bezug", kBezug},
      {"--bezugo2 X", kBezugo2},
      {"--aktivo2 X", "the burner fires while O2 is below X Vol% (default 20)"},
      {"--no-lock", "record although the file system cannot lock the table (another\n"
                    "program writing it at the same time is then not refused)"}}},
    {"import",
     "import FILE TABLE",
     "Imports an analyser's data file (a Vela file, dBASE) into a new measurement\n"
     "table, or into an existing empty one, as the table window's import does: the\n"
     "table's writer lock is held throughout and the rows are synced once at the\n"
     "end, then printed. A TABLE that does not exist is made from the template.\n"
     "A table with rows is refused (exit code 1), as is a damaged or foreign FILE\n"
     "(exit code 2). An import that is killed leaves its rows after the table's\n"
     "count: the table then opens read-only; \"kurim-cli repair TABLE\" keeps\n"
     "those rows, or remove the table and import again.",
     {}},
    {"table",
     "table TABLE",
     "Prints a measurement table as the program reads it: its version, its row count,\n"
     "then one line per row (tab-separated, numbers with a decimal comma).",
     {}},
    {"repair",
     "repair TABLE",
     "Makes a damaged measurement table whole again: a header that counts more or\n"
     "fewer rows than the file holds, or a row cut off by a failed write. The rows\n"
     "kept are the complete records from the header on that start with a blank or\n"
     "'*', up to the first end-of-file byte or the first record that is neither.\n"
     "The table is first copied to TABLE.bak (TABLE.bak.1, .bak.2, ... when that\n"
     "exists), the copy synced to the disk; then the row count is set to the rows,\n"
     "what follows them is cut off (and reported: bytes and where) and the\n"
     "end-of-file byte written. Prints what it changed. A header that cannot be read\n"
     "changes nothing (exit code 1).",
     {}},
    {"export-csv",
     "export-csv TABLE [OUT]",
     "Writes a table as CSV for spreadsheets: UTF-8, semicolons, decimal comma, a\n"
     "header line with the field names. Without OUT to standard output; OUT is\n"
     "written completely or not at all.",
     {}},
    {"report",
     "report TABLE [--pdf OUT]",
     "The table report of a measurement table, as the table window prints it. Without\n"
     "--pdf its print script goes to standard output (Windows-1252); a mixed-units\n"
     "warning goes to standard error.",
     {{"--pdf OUT", "draw the report into the PDF file OUT as on the printer"}}},
    {"profiles",
     "profiles [TABLE | --create TABLE TEXT]",
     "Prints the diagram profiles of a profile table (default: Profile.ADT of the\n"
     "program folder) in a text form; --create writes a profile table from that form.",
     {{"--create TABLE TEXT", "write the profile table TABLE from the text file TEXT"}}},
    {"diagram",
     "diagram TABLE --profile NAME --scale \"60 min\" [--page N] [--size 635x353] --png OUT",
     "Draws one page of a table's time diagram into a PNG picture, as the diagram\n"
     "window shows it, by a profile of Profile.ADT of the program folder.",
     {{"--profile NAME", "the diagram profile"},
      {"--scale SCALE", "the time scale: \"5 min\", \"30 min\", \"60 min\", \"2 h\", \"5 h\", "
                        "\"10 h\"\nor \"24 h\""},
      {"--page N", "the page of the time axis, from 1 (default 1)"},
      {"--size WxH", "the picture's size in pixels (default 635x353)"},
      {"--png OUT", "the picture file to write"}}},
    {"diagram-report",
     "diagram-report TABLE --profile NAME --scale \"60 min\" [--page N] [--pdf OUT]",
     "The diagram report of one page, as the diagram window prints it. Without --pdf\n"
     "its print script goes to standard output (Windows-1252).",
     {{"--profile NAME", "the diagram profile"},
      {"--scale SCALE", "the time scale, as for diagram"},
      {"--page N", "the page of the time axis, 1 to 99 (default 1)"},
      {"--pdf OUT", "draw the report into the PDF file OUT as on the printer"}}},
    {"render",
     "render FILE.pmt [--pdf OUT] [--text OUT] [--png OUT-%d.png] [--landscape]",
     "Loads an output file as the output window does, prints its page count and\n"
     "draws it into the files asked for. The text image is written in Windows-1252\n"
     "with CR LF line ends; a mail carries the same text as UTF-8.",
     {{"--pdf OUT", "an A4 PDF file of every page"},
      {"--text OUT", "the text image that a mailing sends, in Windows-1252"},
      {"--png OUT-%d.png", "one picture per page, %d the page number"},
      {"--landscape", "landscape pages (also when the file says so)"}}},
    {"mail",
     "mail FILE.pmt [--to ADDRESS] [--subject S] [--from F] [--pdf [--yes]]",
     "Sends an output file's text image without a dialog through the send program of\n"
     "Kurim.ini (section Mail, default \"sendmail -i --\"). Recipient, subject and\n"
     "sender come from the file's mail lines unless given. With --pdf the output is\n"
     "mailed as a PDF attachment in the PDF mail mode of Kurim.ini (section Mail,\n"
     "PdfMode: compose through xdg-email, or send as a MIME message).",
     {{"--to ADDRESS", "the recipient (also \"Name <address>\")"},
      {"--subject S", "the subject"},
      {"--from F", "the sender"},
      {"--pdf", "attach the output as a PDF file instead of sending its text"},
      {"--yes", "mail a PDF above 20 MB without asking"}}},
    {"print",
     "print FILE.pmt --printer QUEUE [--copies N]",
     "Prints an output file on a CUPS print queue as the output window does: each\n"
     "copy a job of its own, the queue asked first whether it accepts jobs, and the\n"
     "jobs followed for up to 30 s; a refused, cancelled or still waiting job is\n"
     "reported (exit code 1).",
     {{"--printer QUEUE", "the print queue"}, {"--copies N", "the number of copies (default 1)"}}},
    {"printers",
     "printers [--server HOST:PORT|SOCKET]",
     "Lists the CUPS print queues as the printer set-up offers them, the default\n"
     "printer marked with \"*\", with their paper sizes, sides and colour modes. A\n"
     "print server that does not answer within 10 s is reported (exit code 1).",
     {{"--server HOST:PORT", "another print server than the CUPS settings name"}}},
    {"settings",
     "settings [--set KEY=VALUE]... [--save]",
     "Prints the program's settings as a run reads them from Kurim.ini. Keys:\n"
     "Datenpfad, language, MG, BEZUG, Bezugo2, BONUS, TcpButton, AktivO2.",
     {{"--set KEY=VALUE", "change a setting for this run"},
      {"--save", "write the settings to Kurim.ini (exit code 1 when that fails)"}}},
    {"ini",
     "ini FILE SECTION/KEY=VALUE...",
     "Sets keys of an INI file as the program writes them: sections and keys matched\n"
     "without regard to case, other keys kept, the file replaced only when complete.",
     {}},
};

// Printed first, before the command sections.
const char* const kHead =
    "Usage: kurim-cli COMMAND [ARGUMENT]...\n"
    "  or:  kurim-cli --help|--version\n"
    "KURIM without windows: finds and reads an analyser, records measurement\n"
    "tables, prints tables, reports and diagrams, renders and mails output files.\n"
    "Paths of tables are found without regard to case. The exit status is 0\n"
    "on success, 1 when the command failed and 2 when its arguments were wrong.\n";

// Printed last, after the analyser types; it starts with a newline so a blank line separates it
// from the list above.
const char* const kTail =
    "\nOptions:\n"
    "  -h, --help              show this help and exit\n"
    "      --version           print the version and exit\n"
    "\nEnvironment:\n"
    "  KURIM_HOME              the program folder to use (settings, tables, profiles)\n"
    "                          instead of the per-user folder ~/.local/share/KURIM/\n"
    "                          of an installed KURIM\n"
    "  XDG_DATA_HOME           the per-user folder is $XDG_DATA_HOME/KURIM/ when set\n"
    "  QT_QPA_PLATFORM         the commands that draw run offscreen unless it is set\n"
    "  KURIM_SYSFS             the sysfs folder to read instead of /sys (ports)\n"
    "  KURIM_PROCFS            the proc folder to read instead of /proc (ports)\n";

// The explanation column: 26 blanks. AppendOption's resize(26) and substr(26) both assume this
// width, so changing it alone breaks the alignment of the first explanation line.
const char* const kOptionIndent = "                          ";

// Appends `text` line by line, each line prefixed with `indent` and ended with '\n'. For example,
// "a\nb" with indent "  " gives "  a\n  b\n". A trailing '\n' in `text` adds no empty line,
// because the loop stops at the terminating zero. Empty text appends nothing. Two '\n' in a row
// give a line holding only the indent.
void Append(std::string& out, const char* text, const char* indent) {
    const char* line = text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? size_t(end - line) : std::strlen(line);
        out.append(indent).append(line, length).append("\n");
        // Steps past the newline only when one was found; otherwise `line` lands on the
        // terminating zero and the loop ends.
        line += length + (end ? 1 : 0);
    }
}

// Options and their explanations in two columns, or the explanation below a long option.
void AppendOption(std::string& out, const char* option, const char* explanation) {
    // A tag of 24 characters or more, counting the two leading blanks, would leave fewer than two
    // blanks before column 27. Such a tag goes on a line of its own. For example, "--interval
    // ENTRY|SECONDS" gives a 26-character tag, so its explanation starts on the next line.
    std::string tag = std::string("  ") + option;
    if (tag.size() >= 24) {
        out += tag + "\n";
        Append(out, explanation, kOptionIndent);
        return;
    }
    // A short tag such as "  --mg" (6 characters) is padded to 26, so its explanation starts in
    // the same column as the indented continuation lines.
    tag.resize(26, ' ');
    std::string text;
    // The explanation is first indented as a whole, so each continuation line gets the 26 blanks.
    // The first line's indent is then cut off by substr(26) and replaced by the padded tag.
    Append(text, explanation, kOptionIndent);
    out += tag + text.substr(26);
}

// Writes one command's section: a "Command NAME:" heading, then either the command's own usage
// line or its long help from kHelps.
void AppendCommand(std::string& out, const CliCommand& c) {
    out.append("\nCommand ").append(c.name).append(":\n");
    // Linear search by exact name; if two rows had the same name, only the first would ever be
    // printed.
    const auto help = std::find_if(kHelps.begin(), kHelps.end(), [&c](const CommandHelp& h) {
        return std::strcmp(h.name, c.name) == 0;
    });
    // A command without a long help row shows only its usage line, taken from the command
    // registry.
    if (help == kHelps.end()) {
        Append(out, c.usage, "  kurim-cli ");
        return;
    }
    // Indenting in two passes gives every synopsis line "  kurim-cli ". The first pass adds
    // "kurim-cli " to each line, the second adds the two blanks.
    std::string synopsis;
    Append(synopsis, help->synopsis, "kurim-cli ");
    Append(out, synopsis.c_str(), "  ");
    // The description sits deeper than the synopsis, at eight blanks; the option lines that follow
    // start at two.
    Append(out, help->text, "        ");
    for (const auto& [option, explanation] : help->options)
        AppendOption(out, option, explanation);
}

// Lists every analyser type from 1 to DeviceTypeCount that has a description, as its number and
// name. Numbers without a description are left out, and so is type 0.
void AppendAnalyserTypes(std::string& out) {
    out += "\nAnalyser types:\n";
    for (int type = 1; type <= DeviceTypeCount; ++type)
        if (const DeviceDescription* d = DeviceDescriptionOf(type)) {
            // Copied so the trailing blanks can be trimmed without touching the description table.
            std::string name = d->name;
            while (!name.empty() && name.back() == ' ') // the list entry may end in a blank
                name.pop_back();
            out += "  " + std::to_string(type) + "  " + name + "\n";
        }
}

} // namespace

// Assembles the whole help: head, one section per registered command, the analyser types, then the
// tail.
std::string CliHelpText() {
    std::string out = kHead;
    // Every registered command, whether its long help exists or not, in alphabetical order.
    std::vector<const CliCommand*> commands;
    // Pointers are sorted, so the registry's own order is left untouched.
    for (const CliCommand& c : CliCommands())
        commands.push_back(&c);
    // strcmp orders by bytes, so a name sorts before any longer name it starts, e.g. "diagram"
    // before "diagram-report".
    std::sort(commands.begin(), commands.end(), [](const CliCommand* a, const CliCommand* b) {
        return std::strcmp(a->name, b->name) < 0;
    });
    for (const CliCommand* c : commands)
        AppendCommand(out, *c);
    AppendAnalyserTypes(out);
    return out + kTail;
}
