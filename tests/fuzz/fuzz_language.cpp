// Language files as a user's editor or a broken copy may leave them: parsed, every entry split
// and its property recognised, read from disk, and written back. What is written must parse into
// the same table (the language window writes files back unchanged), and the "¶" line breaks must
// survive the way to the windows and back.
#include "app/DialogHook.h"
#include "fuzz/FuzzSupport.h"
#include "language/Language.h"
#include <QCoreApplication>

namespace {

bool SameSections(const TranslationTable& a, const TranslationTable& b) {
    if (a.sections.size() != b.sections.size()) return false;
    for (qsizetype i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name || a.sections[i].lines != b.sections[i].lines)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Fuzzer fuzzer("language file reader", 40000, argc, argv);
    fuzzer.AddSeeds({"data/Deu_KURIM.lng", "data/Eng_KURIM.lng", "tests/fixtures/fuzz/language"});
    SetDialogHook([](const DialogRequest&) { return DialogAnswer{}; });
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const QString path = FuzzTempPath("Eng_KURIM.lng");
    return fuzzer.Run([&](const QByteArray& input, const FuzzSeed&) {
        const TranslationTable table = ParseLanguageText(input);
        for (const LanguageSection& section : table.sections) {
            FuzzCheck(table.FindSection(section.name) >= 0, "every section is found by its name");
            FormBaseName(section.name);
            for (const QString& line : section.lines) {
                FuzzCheck(line.size() <= MaxLanguageLineLength, "texts are cut to the limit");
                const LanguageEntry e = SplitLanguageEntry(line);
                int index = 0;
                ParseLanguageProperty(e.property, &index);
                LanguageLineKey(line);
                FuzzCheck(PilcrowFromLineBreaks(LineBreaksFromPilcrow(e.value)) == e.value,
                          "line breaks go to the windows and back unchanged");
            }
        }
        FuzzCheck(SameSections(ParseLanguageText(LanguageFileBytes(table)), table),
                  "a table written parses back into itself");

        FuzzWriteFile(path, input);
        TranslationTable read;
        QString error;
        FuzzCheck(ReadLanguageFile(path, read, &error), "a language file within the limit reads");
        FuzzCheck(SameSections(read, table), "reading the file gives the parsed table");
        if (read.cutTexts == 0) {
            FuzzCheck(WriteLanguageFile(path, read, &error), "a language file writes back");
            TranslationTable again;
            FuzzCheck(ReadLanguageFile(path, again, &error) && SameSections(again, table),
                      "a file written back reads as before");
        }
    });
}
