/*
 * Parses the arguments of the diagram-drawing commands into DiagramPageOptions. ReadOptions walks
 * the arguments once, taking each option's value from the next argument and one bare argument as
 * the table. ParseDiagramOptions then checks that the table, profile, scale and any required
 * output are present and looks the scale up with FindTimeScale. DiagramCommandForm sets which
 * option names the output file, whether --size is accepted and the last allowed page. Wrong
 * arguments end in Usage (exit code 2); an unknown scale ends in DiagramFail (exit code 1).
 */
#include "DiagramOptions.h"
#include "diagrams/Diagram.h"
#include <QRegularExpression>
#include <cstdio>

namespace {

constexpr int kMaxSide = 10000;

// Prints the reason, when there is one, then the usage line, and returns exit code 2 for wrong
// arguments.
int Usage(const DiagramCommandForm& form, const QString& why) {
    if (!why.isEmpty()) std::fprintf(stderr, "kurim-cli %s: %s\n", form.verb, qPrintable(why));
    std::fprintf(stderr, "usage: kurim-cli %s\n", form.usage);
    return 2;
}

// A picture's size "WIDTHxHEIGHT"; false with the reason when it is no such size.
bool ReadSize(const QString& text, QSize& size, QString& why) {
    // At most five digits per side, so toInt cannot overflow. For example, "123456x1" already
    // fails here, while "0x10" passes and fails the range check below.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const auto m = form.match(text);
    // The comma expression stores the reason and yields false in one return.
    if (!m.hasMatch()) return why = "--size needs WIDTHxHEIGHT", false;
    size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide ||
        size.height() > kMaxSide)
        return why = "--size: width and height from 1 to 10000", false;
    return true;
}

// False for wrong options, with the reason in `why` (empty: the usage line says it).
bool ReadOptions(const QStringList& args, const DiagramCommandForm& form, DiagramPageOptions& o,
                 bool& haveProfile, QString& why) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // `v` is the argument after `a`, or empty when `a` is last. A value is taken as given,
        // even when it starts with "--".
        const bool hasValue = i + 1 < args.size();
        const QString v = hasValue ? args[i + 1] : QString();
        if (a == QLatin1String("--profile")) {
            if (!hasValue) return why = "--profile needs a name", false;
            // haveProfile records that --profile was given at all, separately from o.profile,
            // because ParseDiagramOptions checks it and not the name.
            o.profile = v;
            haveProfile = true;
        } else if (a == QLatin1String("--scale")) {
            if (!hasValue) return why = "--scale needs an item of the time-scale list", false;
            o.scaleText = v;
        } else if (a == QLatin1String(form.output)) {
            if (!hasValue) return why = QString("%1 needs a file name").arg(form.output), false;
            o.output = v;
        } else if (a == QLatin1String("--page")) {
            bool ok = false;
            // The comma operator stores the parsed number in o.page first, then tests `ok`. A
            // maxPage of 0 means no upper limit. With maxPage 99, "--page 100" is refused with
            // "from 1 to 99".
            if (!hasValue || (o.page = v.toInt(&ok), !ok) || o.page < 1 ||
                (form.maxPage > 0 && o.page > form.maxPage))
                return why = "--page needs a page number from 1" +
                             (form.maxPage > 0 ? QString(" to %1").arg(form.maxPage) : QString()),
                       false;
        } else if (a == QLatin1String("--size") && form.sizeOption) {
            if (!ReadSize(v, o.size, why)) return false;
        } else if (a.startsWith(QLatin1String("--")) || !o.table.isEmpty()) {
            return false;
        } else {
            o.table = a;
            // A bare argument has no value to skip, so it skips the ++i below.
            continue;
        }
        // Each option branch that reaches here consumed the next argument as its value.
        ++i; // past the option's value
    }
    return true;
}

} // namespace

int ParseDiagramOptions(const QStringList& args, const DiagramCommandForm& form,
                        DiagramPageOptions& o) {
    bool haveProfile = false;
    QString why;
    if (!ReadOptions(args, form, o, haveProfile, why)) return Usage(form, why);
    // Missing required pieces give the usage line without a reason.
    if (o.table.isEmpty() || !haveProfile || o.scaleText.isEmpty() ||
        (form.outputRequired && o.output.isEmpty()))
        return Usage(form, {});
    o.scale = FindTimeScale(o.scaleText);
    // A negative index means the text named no scale; the message then lists the text of every
    // entry in TimeScales.
    if (o.scale >= 0) return 0;
    QStringList items;
    for (const TimeScale& s : TimeScales)
        items << QString::fromLatin1(s.text);
    return DiagramFail(form, QString("unknown time scale '%1' (one of: %2)")
                                 .arg(o.scaleText, items.join(QStringLiteral(", "))));
}

int DiagramFail(const DiagramCommandForm& form, const QString& text) {
    std::fprintf(stderr, "kurim-cli %s: %s\n", form.verb, text.toLocal8Bit().constData());
    return 1;
}
