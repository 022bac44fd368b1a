#include "output/PrintSystem.h"
#include "app/DialogHook.h"
#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>
#include <cups/cups.h>
#include <string>

QString PrinterNotAcceptingText(const QString& queue) {
    return QStringLiteral("Der Drucker %1 nimmt keine Aufträge an.").arg(queue);
}

QString PrintSystemSilentText() {
    return QStringLiteral("Das Drucksystem antwortet nicht.");
}

QString JobCancelledText(const QString& queue) {
    return QStringLiteral("Der Druckauftrag wurde vom Drucksystem abgebrochen (%1).").arg(queue);
}

QString JobWaitingText(const QString& queue) {
    return QStringLiteral("Der Druckauftrag wartet in der Warteschlange von %1.").arg(queue);
}

namespace {

// A connection of its own for every call: calls run on threads of their own and may be left
// behind when their time is up.
struct Connection {
    http_t* http = nullptr;
    explicit Connection(int limitMs) {
        http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                            limitMs, nullptr);
        if (http) httpSetTimeout(http, std::max(1.0, limitMs / 1000.0), nullptr, nullptr);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

std::string Uri(const char* resource, const std::string& name) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "%s%s", resource, name.c_str());
    return uri;
}

class CupsPrintSystem : public PrintSystem {
public:
    explicit CupsPrintSystem(int limitMs) : limitMs_(limitMs) {}

    Printer CheckPrinter(const QString& queue) override {
        const int limit = limitMs_;
        const std::string name = queue.toStdString();
        const auto answer = RunTimeLimited<Printer>(
            [limit, name] {
                Connection c(limit);
                if (!c.http) return Printer::NoAnswer;
                ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                             Uri("/printers/", name).c_str());
                static const char* const wanted[] = {"printer-is-accepting-jobs"};
                ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              1, nullptr, wanted);
                ipp_t* response = cupsDoRequest(c.http, request, "/");
                const ipp_status_t status = cupsLastError();
                Printer result = Printer::NoAnswer;
                if (response && status <= IPP_STATUS_OK_EVENTS_COMPLETE) {
                    ipp_attribute_t* a =
                        ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
                    result = a && ippGetBoolean(a, 0) ? Printer::Accepting : Printer::NotAccepting;
                } else if (status == IPP_STATUS_ERROR_NOT_FOUND) {
                    // A queue that is gone accepts no jobs either.
                    result = Printer::NotAccepting;
                }
                ippDelete(response);
                return result;
            },
            limitMs_);
        return answer.value_or(Printer::NoAnswer);
    }

    int Submit(const QString& queue, const QString& pdfPath, const QString& title,
               const PrintOptions& options, QString* error) override {
        struct Result {
            int job = 0;
            std::string error;
        };
        const int limit = limitMs_;
        const std::string name = queue.toStdString();
        const std::string file = QDir::toNativeSeparators(pdfPath).toStdString();
        const std::string jobTitle = title.isEmpty() ? "KURIM" : title.toStdString();
        std::vector<std::pair<std::string, std::string>> opts;
        for (const auto& o : options)
            opts.emplace_back(o.first.toStdString(), o.second.toStdString());
        const auto answer = RunTimeLimited<Result>(
            [limit, name, file, jobTitle, opts] {
                Connection c(limit);
                Result r;
                if (!c.http) {
                    r.error = "no connection";
                    return r;
                }
                int count = 0;
                cups_option_t* list = nullptr;
                for (const auto& [k, v] : opts)
                    count = cupsAddOption(k.c_str(), v.c_str(), count, &list);
                r.job = cupsPrintFile2(c.http, name.c_str(), file.c_str(), jobTitle.c_str(), count,
                                       list);
                if (r.job <= 0) {
                    r.job = 0;
                    const char* why = cupsLastErrorString();
                    r.error = why ? why : "";
                }
                cupsFreeOptions(count, list);
                return r;
            },
            limitMs_);
        if (!answer) {
            if (error) *error = PrintSystemSilentText();
            return 0;
        }
        if (error) *error = QString::fromStdString(answer->error);
        return answer->job;
    }

    Job JobState(int job) override {
        const int limit = limitMs_;
        const auto answer = RunTimeLimited<Job>(
            [limit, job] {
                Connection c(limit);
                if (!c.http) return Job::NoAnswer;
                ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                             Uri("/jobs/", std::to_string(job)).c_str());
                static const char* const wanted[] = {"job-state"};
                ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              1, nullptr, wanted);
                ipp_t* response = cupsDoRequest(c.http, request, "/");
                Job result = Job::NoAnswer;
                if (ipp_attribute_t* a = response
                                             ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM)
                                             : nullptr) {
                    switch (ippGetInteger(a, 0)) {
                    case IPP_JSTATE_PENDING:
                    case IPP_JSTATE_HELD:
                    case IPP_JSTATE_STOPPED:
                        result = Job::Waiting;
                        break;
                    case IPP_JSTATE_PROCESSING:
                        result = Job::Printing;
                        break;
                    case IPP_JSTATE_CANCELED:
                    case IPP_JSTATE_ABORTED:
                        result = Job::Cancelled;
                        break;
                    default:
                        result = Job::Done;
                    }
                }
                ippDelete(response);
                return result;
            },
            limitMs_);
        return answer.value_or(Job::NoAnswer);
    }

private:
    int limitMs_;
};

} // namespace

std::unique_ptr<PrintSystem> MakeCupsPrintSystem(int limitMs) {
    return std::make_unique<CupsPrintSystem>(limitMs);
}

QueuePrintRun::QueuePrintRun(PrintSystem& system, QString queue, PrintOptions options)
    : system_(system), queue_(std::move(queue)), options_(std::move(options)) {}

QueuePrintRun::~QueuePrintRun() {
    if (painter_ && painter_->isActive()) painter_->end();
}

bool QueuePrintRun::Check(QString* error) {
    switch (system_.CheckPrinter(queue_)) {
    case PrintSystem::Printer::Accepting:
        return true;
    case PrintSystem::Printer::NotAccepting:
        if (error) *error = PrinterNotAcceptingText(queue_);
        return false;
    case PrintSystem::Printer::NoAnswer:
        break;
    }
    if (error) *error = PrintSystemSilentText();
    return false;
}

QPainter* QueuePrintRun::StartJob(const QString& title, bool landscape, QString* error) {
    title_ = title;
    painter_.reset();
    writer_.reset();
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                             QStringLiteral("/kurim-job-XXXXXX.pdf"));
    if (!file_->open()) {
        if (error)
            *error = QStringLiteral("Die Datei für den Druckauftrag kann nicht angelegt werden.");
        return nullptr;
    }
    // Drawn as the PDF export draws: A4 at 1200 dpi without margins.
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    writer_->setResolution(1200);
    writer_->setTitle(title);
    writer_->setCreator(QStringLiteral("KURIM"));
    writer_->setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                       QMarginsF(0, 0, 0, 0)));
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        if (error)
            *error = QStringLiteral("Die Datei für den Druckauftrag kann nicht angelegt werden.");
        return nullptr;
    }
    return painter_.get();
}

bool QueuePrintRun::NewSheet(QString* error) {
    if (writer_ && writer_->newPage()) return true;
    if (error) *error = QStringLiteral("Der Drucker hat keine neue Seite begonnen.");
    return false;
}

bool QueuePrintRun::EndJob(QString* error) {
    if (!painter_ || !painter_->isActive()) return true;
    painter_->end();
    writer_.reset();
    file_->flush();
    QString why;
    const int job = system_.Submit(queue_, file_->fileName(), title_, options_, &why);
    // CUPS has copied the file when it took the job.
    file_.reset();
    if (job > 0) {
        jobs_.push_back(job);
        return true;
    }
    if (error) *error = why == PrintSystemSilentText() ? why : JobCancelledText(queue_);
    return false;
}

QStringList QueuePrintRun::Watch(const std::function<bool()>& pump) {
    QStringList messages;
    std::vector<std::pair<int, PrintSystem::Job>> open;
    for (const int job : jobs_)
        open.emplace_back(job, PrintSystem::Job::Waiting);
    const QDateTime limit = Now().addSecs(WatchSeconds);
    for (;;) {
        std::vector<std::pair<int, PrintSystem::Job>> still;
        for (auto [job, state] : open) {
            state = system_.JobState(job);
            if (state == PrintSystem::Job::Cancelled)
                messages << JobCancelledText(queue_);
            else if (state != PrintSystem::Job::Done)
                still.emplace_back(job, state);
        }
        open = std::move(still);
        if (open.empty() || Now() >= limit) break;
        // Half a second between questions, the window alive meanwhile; a cancel ends the
        // watching, not the jobs.
        for (int i = 0; i < 25; ++i) {
            if (pump && !pump()) return messages;
            QThread::msleep(20);
        }
    }
    // A job still printing is on its way; one still waiting, or one nobody can tell about, is
    // worth a word.
    for (const auto& [job, state] : open) {
        if (state == PrintSystem::Job::Waiting) messages << JobWaitingText(queue_);
        if (state == PrintSystem::Job::NoAnswer) messages << PrintSystemSilentText();
    }
    messages.removeDuplicates();
    return messages;
}
