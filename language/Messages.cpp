/*
 * Turns built-in German message lists into the texts in force by laying the "<holder>.Strings[n]"
 * entries of a Translation section over them, and loads the language on first use. Results are
 * cached per section and holder and reused only while the section's lines and the defaults are
 * unchanged. In collecting mode a missing section and the list's texts are first added to
 * Translation, and TranslationGrew, when set, is told of a new section. AppMessageText and
 * InternalErrorText read the [Application] list this way.
 */
#include "language/Messages.h"
#include "language/Language.h"
#include <QHash>

// Stays null unless set elsewhere; it is checked before each call.
void (*TranslationGrew)() = nullptr;

namespace {

struct CachedList {
    QStringList sectionLines; // the section as it was when the texts were made
    QStringList defaults;
    QStringList texts;
};

} // namespace

QStringList TranslatedMessages(const QString& section, const QString& holder,
                               const QStringList& defaults) {
    if (!LanguageLoaded) LoadLanguageState();
    int index = Translation.FindSection(section);
    if (CollectMode) {
        if (index < 0) {
            Translation.sections.append({section, {}});
            index = Translation.Count() - 1;
            if (TranslationGrew) TranslationGrew();
        }
        for (int i = 0; i < defaults.size(); ++i)
            OfferText(Translation.sections[index], holder + QStringLiteral(".Strings[%1]").arg(i),
                      defaults[i]);
    }
    static QHash<QString, CachedList> cache;
    const QStringList lines = index >= 0 ? Translation.sections[index].lines : QStringList();
    // The key is case-folded, so differently spelled section or holder names share one entry.
    // Comparing the whole line list catches any edit or language switch.
    CachedList& cached = cache[section.toCaseFolded() + QLatin1Char('/') + holder.toCaseFolded()];
    // An empty result is never reused, so empty defaults are rebuilt on each call.
    if (!cached.texts.isEmpty() && cached.sectionLines == lines && cached.defaults == defaults)
        return cached.texts;
    QStringList texts = defaults;
    // Later lines override earlier ones, as for a window; the component matches without regard
    // to case, and an index beyond the list is ignored.
    for (const QString& line : lines) {
        const LanguageEntry e = SplitLanguageEntry(line);
        int n = -1;
        if (e.component.compare(holder, Qt::CaseInsensitive) != 0 ||
            ParseLanguageProperty(e.property, &n) != LanguageProperty::Strings)
            continue;
        // A negative index also fails this test and is ignored.
        if (n >= 0 && n < texts.size()) texts[n] = LineBreaksFromPilcrow(e.value);
    }
    cached = {lines, defaults, texts};
    return texts;
}

const QStringList& AppMessageDefaults() {
    static const QStringList texts = {
        QStringLiteral("Interner Fehler"),
        QStringLiteral("Unbekannter Fehler"),
    };
    return texts;
}

QString AppMessageText(int message) {
    return TranslatedMessages(QStringLiteral("Application"), QStringLiteral("StrHolder1"),
                              AppMessageDefaults())
        .value(message);
}

QString InternalErrorText(const QString& detail) {
    const QString title = AppMessageText(amInternalError);
    return detail.isEmpty() ? title : title + QStringLiteral("\n\n") + detail;
}
