// kurim-cli mail: loads an output file as the output window does, makes the text image a mailing
// makes and sends it without any dialog through the configured send program (Kurim.ini, section
// "Mail"). Recipient, subject and sender come from the file's mail lines unless given.
// With --pdf the output goes as a PDF the way the output window's "Report als PDF-Email" sends
// it (PdfMode of Kurim.ini); --yes answers the question about a PDF above 20 MB.
#include "Cli.h"
#include "OutputFileOptions.h"
#include "app/DialogHook.h"
#include "output/Mail.h"
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include <cstdio>
#include <optional>

static constexpr const char* kUsage =
    "mail FILE.pmt [--to ADDRESS] [--subject S] [--from F] [--pdf [--yes]]";

static int MailPdf(OutputDocument& document, const QString& input, const std::optional<QString>& to,
                   const std::optional<QString>& subject, const std::optional<QString>& from,
                   bool yes) {
    if (to) document.MailAddress = *to;
    if (subject) document.MailSubject = *subject;
    if (from) document.MailSender = *from;
    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    PdfMailing mailing;
    QString error;
    if (!PreparePdfMail(document, renderer, input, {}, &mailing, &error)) {
        std::fprintf(stderr, "kurim-cli mail: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    if (yes) {
        // Only the size question is answered; messages still print.
        SetDialogHook([](const DialogRequest& r) {
            if (r.kind == DialogKind::ConfirmBox) return DialogAnswer{true, {}};
            std::fprintf(stderr, "%s\n", r.text.toLocal8Bit().constData());
            return DialogAnswer{};
        });
    }
    const int result = SendPdfMail(mailing);
    if (yes) SetDialogHook({});
    if (result != MailSent) return 1;
    if (mailing.mode == PdfMailMode::Compose)
        std::printf("%s: %s (%d page(s)) handed to the mail program\n", qPrintable(input),
                    qPrintable(mailing.pdfPath), mailing.pages);
    else
        std::printf("%s: %s (%d page(s)) sent to %s\n", qPrintable(input),
                    qPrintable(mailing.pdfName), mailing.pages, qPrintable(mailing.recipient));
    return 0;
}

static int Run(const QStringList& args) {
    QString input;
    std::optional<QString> to, subject, from;
    bool pdf = false, yes = false;
    OutputDocument document;
    if (const int code = LoadOutputFileOptions("mail", kUsage, args,
                                               {{"--to", &to},
                                                {"--subject", &subject},
                                                {"--from", &from},
                                                {"--pdf", nullptr, &pdf},
                                                {"--yes", nullptr, &yes}},
                                               input, document);
        code != 0)
        return code;
    if (pdf) return MailPdf(document, input, to, subject, from, yes);
    // As the mail run: no text image is made for an address without an at-sign.
    const QString address = to.value_or(document.MailAddress);
    if (!address.contains(QLatin1Char('@'))) {
        std::fprintf(stderr, "kurim-cli mail: %s\n",
                     InvalidAddressText(address).toLocal8Bit().constData());
        return 1;
    }
    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    QString error;
    const QStringList rows = MakeTextImage(document, renderer, {}, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "kurim-cli mail: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    QString note;
    for (const QString& row : rows)
        note += row + QLatin1String("\r\n");
    // The sending program reports its failures through the message boxes, which print here.
    const int result =
        SendMail(subject.value_or(document.MailSubject), note, true,
                 QStringLiteral("SMTP:") + address, from.value_or(document.MailSender));
    if (result != MailSent) return 1;
    std::printf("%s: %lld row(s) sent to %s\n", qPrintable(input), qlonglong(rows.size()),
                qPrintable(BareMailAddress(address)));
    return 0;
}

static CliRegistrar reg({"mail", kUsage, &Run, true});
