/*
 * Talks to a CUPS server over IPP to check a queue, submit a PDF as a job, ask a job's state and
 * list the queues with their media, sides and colour-mode options. CupsPrintSystem opens a fresh
 * Connection for every call. CheckPrinter, Submit and JobState run their work through
 * RunTimeLimited with limitMs_ and report no answer when none comes in time; a job whose answer
 * comes too late is cancelled. QueuePrintRun uses the print system in order: Check the queue,
 * StartJob to paint into a temporary PDF, NewSheet for each further page, EndJob to submit it,
 * then Watch to poll the submitted jobs.
 */
#include "output/PrintSystem.h"
#include "app/DialogHook.h"
#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <QThread>
#include <cups/cups.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <iterator>
#include <string>

// EndJob compares an error text against PrintSystemSilentText to tell a silent print system apart
// from a refused job, so these texts must stay distinct.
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

// Where the print system listens: given, or as the user's CUPS settings say (read on the thread
// that asks, so that every worker sees the same settings).
struct Server {
    std::string host;
    // Port 0 when host is a local socket path.
    int port = 0;
};

Server ResolveServer(const std::string& given) {
    // An empty server means the server and port from the CUPS settings.
    if (given.empty()) return {cupsServer(), ippPort()};
    // A server starting with '/' is a local domain socket, which needs no port.
    if (given.front() == '/') return {given, 0};
    const auto colon = given.rfind(':');
    // The last colon splits host and port: "printhost:631" gives "printhost" and 631. A port that
    // is not a number reads as 0 through atoi.
    if (colon == std::string::npos) return {given, ippPort()};
    return {given.substr(0, colon), std::atoi(given.c_str() + colon + 1)};
}

// A connection of its own for every call: calls run on threads of their own and may be left
// behind when their time is up.
struct Connection {
    http_t* http = nullptr;
    Server server;
    Connection(const std::string& given, int limitMs) : server(ResolveServer(given)) {
        // Connects blocking, with limitMs as the connect timeout; the request timeout is at least
        // one second, so 2500 ms gives 2.5 s and 300 ms gives 1 s.
        http = httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC, cupsEncryption(),
                            1, limitMs, nullptr);
        if (http) httpSetTimeout(http, std::max(1.0, limitMs / 1000.0), nullptr, nullptr);
    }
    ~Connection() {
        if (http) httpClose(http);
    }
    // Copying is deleted so that each handle is closed exactly once.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
};

std::string Uri(const char* resource, const std::string& name) {
    char uri[HTTP_MAX_URI];
    // The URI always names localhost and the default IPP port, whatever server the request is sent
    // to. HTTP_URI_CODING_ALL encodes special characters in the name.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "%s%s", resource, name.c_str());
    return uri;
}

QStringList Keywords(ipp_t* printer, const char* name) {
    QStringList values;
    // Takes every string value of the attribute, of any tag; a missing attribute gives an empty
    // list.
    if (ipp_attribute_t* a = ippFindAttribute(printer, name, IPP_TAG_ZERO))
        for (int i = 0; i < ippGetCount(a); ++i)
            if (const char* v = ippGetString(a, i, nullptr)) values << QString::fromUtf8(v);
    return values;
}

QString Keyword(ipp_t* printer, const char* name) {
    const QStringList values = Keywords(printer, name);
    // The first value, or empty when there is none.
    return values.isEmpty() ? QString() : values.first();
}

// The default the user chose for himself: LPDEST or PRINTER, else the "Default" line of the
// user's or the system's lpoptions file. Empty: the server's default counts.
QString UserDefaultPrinter() {
    for (const char* variable : {"LPDEST", "PRINTER"}) {
        const QString value = qEnvironmentVariable(variable);
        // LPDEST is read before PRINTER, and PRINTER set to "lp" is ignored. An instance after '/'
        // is cut, so "office/duplex" gives "office".
        if (!value.isEmpty() && !(qstrcmp(variable, "PRINTER") == 0 && value == "lp"))
            return value.section(QLatin1Char('/'), 0, 0);
    }
    // The user's file is read before the system's, and the first line starting "Default " wins:
    // "Default office/duplex x" gives "office".
    for (const QString& path : {QDir::homePath() + QStringLiteral("/.cups/lpoptions"),
                                QStringLiteral("/etc/cups/lpoptions")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1String("Default "), Qt::CaseInsensitive))
                return line.mid(8).trimmed().section(QLatin1Char(' '), 0, 0).section('/', 0, 0);
        }
    }
    return {};
}

// Cancels a job the caller was told had not been handed over. The print system may still be
// silent: the job is followed, asked again every few seconds, for as long as a job could
// plausibly arrive late.
void CancelLateJob(const std::string& server, int limitMs, const std::string& queue, int job) {
    // Up to 30 tries 5 s apart, each on a fresh connection, which follows the job for about two
    // and a half minutes plus connection times.
    for (int attempt = 0; attempt < 30; ++attempt) {
        {
            Connection c(server, limitMs);
            // A failed connection is not an answer; the loop just waits for the next try.
            if (c.http) {
                const ipp_status_t status = cupsCancelJob2(c.http, queue.c_str(), job, 0);
                // Cancelled, or already gone or finished: nothing will print any more.
                if (status <= IPP_STATUS_OK_EVENTS_COMPLETE ||
                    status == IPP_STATUS_ERROR_NOT_FOUND || status == IPP_STATUS_ERROR_NOT_POSSIBLE)
                    return;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
}

class CupsPrintSystem : public PrintSystem {
public:
    CupsPrintSystem(int limitMs, std::string server)
        : limitMs_(limitMs), server_(std::move(server)) {}

    int LimitMs() const override { return limitMs_; }

    Printer CheckPrinter(const QString& queue) override {
        const int limit = limitMs_;
        // Limit, server and name are copied into the lambda so that a worker left behind still
        // owns its data.
        const std::string server = server_;
        const std::string name = queue.toStdString();
        const auto answer = RunTimeLimited<Printer>(
            [limit, server, name] {
                Connection c(server, limit);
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
                    // A response without the attribute counts as not accepting.
                    result = a && ippGetBoolean(a, 0) ? Printer::Accepting : Printer::NotAccepting;
                } else if (status == IPP_STATUS_ERROR_NOT_FOUND) {
                    // A queue that is gone accepts no jobs either.
                    result = Printer::NotAccepting;
                }
                ippDelete(response);
                return result;
            },
            limitMs_);
        // No answer within the limit, or a connection that failed, gives NoAnswer.
        return answer.value_or(Printer::NoAnswer);
    }

    int Submit(const QString& queue, const QString& pdfPath, const QString& title,
               const PrintOptions& options, QString* error) override {
        struct Result {
            int job = 0;
            std::string error;
        };
        const int limit = limitMs_;
        const std::string server = server_;
        const std::string name = queue.toStdString();
        const std::string file = QDir::toNativeSeparators(pdfPath).toStdString();
        // An empty title is sent as a fixed program name.
        const std::string jobTitle = title.isEmpty() ? "KURIM" : title.toStdString();
        std::vector<std::pair<std::string, std::string>> opts;
        for (const auto& o : options)
            opts.emplace_back(o.first.toStdString(), o.second.toStdString());
        // The call holds the file open: the caller removes it once it stopped waiting.
        struct OpenFile {
            int fd;
            ~OpenFile() {
                if (fd >= 0) ::close(fd);
            }
        };
        // The file is opened on the calling thread. The shared_ptr keeps the descriptor open for
        // as long as the worker holds its copy, so the worker can still read the file after the
        // caller has removed its name.
        auto pdf = std::make_shared<OpenFile>(OpenFile{::open(file.c_str(), O_RDONLY | O_CLOEXEC)});
        // If the file cannot be opened, the system error text is returned with job number 0 and
        // nothing is sent.
        if (pdf->fd < 0) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
            return 0;
        }
        const auto answer = RunTimeLimited<Result>(
            [limit, server, name, jobTitle, opts, pdf] {
                Connection c(server, limit);
                Result r;
                if (!c.http) {
                    r.error = "no connection";
                    return r;
                }
                int count = 0;
                cups_option_t* list = nullptr;
                for (const auto& [k, v] : opts)
                    count = cupsAddOption(k.c_str(), v.c_str(), count, &list);
                // cupsCreateJob returns 0 when the queue refuses the job; the options list is
                // freed either way.
                const int job = cupsCreateJob(c.http, name.c_str(), jobTitle.c_str(), count, list);
                cupsFreeOptions(count, list);
                if (job <= 0) {
                    const char* why = cupsLastErrorString();
                    r.error = why ? why : "";
                    return r;
                }
                bool sent = cupsStartDocument(c.http, name.c_str(), job, jobTitle.c_str(),
                                              CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE;
                char buffer[65536];
                // Streams the file in 64 KiB pieces until read returns 0. A read error or a
                // refused write stops the sending.
                for (ssize_t n; sent && (n = ::read(pdf->fd, buffer, sizeof buffer)) != 0;)
                    sent = n > 0 &&
                           cupsWriteRequestData(c.http, buffer, size_t(n)) == HTTP_STATUS_CONTINUE;
                // The document is finished whether or not the sending succeeded.
                const ipp_status_t status = cupsFinishDocument(c.http, name.c_str());
                if (!sent || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
                    const char* why = cupsLastErrorString();
                    r.error = why ? why : "";
                    // The job exists and may still take the document: it must not print.
                    CancelLateJob(server, limit, name, job);
                    return r;
                }
                r.job = job;
                return r;
            },
            limitMs_,
            // A job the user was told had not been handed over must not print when it arrives
            // after all: the user prints again, and would get it twice.
            [limit, server, name](const Result& late) {
                // Only a job number above 0 exists on the server and needs cancelling.
                if (late.job > 0) CancelLateJob(server, limit, name, late.job);
            });
        if (!answer) {
            // No answer within the limit is reported as the silent print system, with job 0.
            if (error) *error = PrintSystemSilentText();
            return 0;
        }
        // On success r.error is empty, so the caller's error text is cleared.
        if (error) *error = QString::fromStdString(answer->error);
        return answer->job;
    }

    Job JobState(int job) override {
        const int limit = limitMs_;
        const std::string server = server_;
        const auto answer = RunTimeLimited<Job>(
            [limit, server, job] {
                Connection c(server, limit);
                if (!c.http) return Job::NoAnswer;
                ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                             Uri("/jobs/", std::to_string(job)).c_str());
                static const char* const wanted[] = {"job-state"};
                ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                              1, nullptr, wanted);
                ipp_t* response = cupsDoRequest(c.http, request, "/");
                Job result = Job::NoAnswer;
                // No response, or a response without job-state, leaves NoAnswer.
                if (ipp_attribute_t* a = response
                                             ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM)
                                             : nullptr) {
                    switch (ippGetInteger(a, 0)) {
                    case IPP_JSTATE_PENDING:
                    case IPP_JSTATE_HELD:
                    case IPP_JSTATE_STOPPED:
                        // Held and stopped jobs count as waiting, together with pending ones.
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
                        // Completed jobs and any state not listed count as done.
                        result = Job::Done;
                    }
                }
                ippDelete(response);
                return result;
            },
            limitMs_);
        return answer.value_or(Job::NoAnswer);
    }

    PrinterList Printers() override {
        PrinterList list;
        // Runs on the calling thread without RunTimeLimited, so a silent server costs up to the
        // connection and request timeouts.
        Connection c(server_, limitMs_);
        if (!c.http) return list;
        ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        static const char* const wanted[] = {"printer-name",
                                             "printer-info",
                                             "printer-is-accepting-jobs",
                                             "media-supported",
                                             "media-default",
                                             "sides-supported",
                                             "sides-default",
                                             "print-color-mode-supported",
                                             "print-color-mode-default"};
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        ipp_t* response = cupsDoRequest(c.http, request, "/");
        const ipp_status_t status = cupsLastError();
        // No queue at all is an answer as well.
        if (!response && status != IPP_STATUS_ERROR_NOT_FOUND) return list;
        // The answer is one group of attributes per queue.
        for (ipp_attribute_t* a = response ? ippFirstAttribute(response) : nullptr; a;) {
            // Skips the attributes that belong to no printer group, such as the operation group.
            while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER)
                a = ippNextAttribute(response);
            if (!a) break;
            // Copies one queue's group into an ipp_t of its own, so that the lookups below see
            // only that queue.
            ipp_t* printer = ippNew();
            for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response))
                ippCopyAttribute(printer, a, 0);
            PrinterDescription p;
            p.name = Keyword(printer, "printer-name");
            p.info = Keyword(printer, "printer-info");
            if (ipp_attribute_t* b =
                    ippFindAttribute(printer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
                p.accepting = ippGetBoolean(b, 0);
            p.media = Keywords(printer, "media-supported");
            p.mediaDefault = Keyword(printer, "media-default");
            p.sides = Keywords(printer, "sides-supported");
            p.sidesDefault = Keyword(printer, "sides-default");
            p.colorModes = Keywords(printer, "print-color-mode-supported");
            p.colorModeDefault = Keyword(printer, "print-color-mode-default");
            ippDelete(printer);
            // Entries without a name are dropped.
            if (!p.name.isEmpty()) list.printers << p;
        }
        ippDelete(response);
        list.answered = true;
        // Queue names are matched without regard to case.
        const auto known = [&list](const QString& name) {
            return std::any_of(list.printers.cbegin(), list.printers.cend(),
                               [&name](const PrinterDescription& p) {
                                   return p.name.compare(name, Qt::CaseInsensitive) == 0;
                               });
        };
        // The user's own choice wins, but only when it names a listed queue.
        if (const QString user = UserDefaultPrinter(); !user.isEmpty() && known(user)) {
            list.defaultQueue = user;
            return list;
        }
        // With no queues there is no point asking for the server's default.
        if (list.printers.isEmpty()) return list;
        ipp_t* asked = cupsDoRequest(c.http, ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        if (asked) {
            const QString name = Keyword(asked, "printer-name");
            // The server's default is taken only when it is one of the listed queues.
            if (known(name)) list.defaultQueue = name;
        } else if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            list.answered = false; // silent in the middle of the answer
        }
        ippDelete(asked);
        return list;
    }

private:
    int limitMs_;
    std::string server_;
};

} // namespace

std::shared_ptr<PrintSystem> MakeCupsPrintSystem(int limitMs, const QString& server) {
    return std::make_shared<CupsPrintSystem>(limitMs, server.toStdString());
}

void SetUpJobWriter(QPdfWriter& writer, const QString& title, bool landscape) {
    // Drawn as the PDF export draws: A4 at 1200 dpi without margins.
    writer.setResolution(1200);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("KURIM"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                     landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                     QMarginsF(0, 0, 0, 0)));
}

// Keeps a reference to the print system, which must outlive the run.
QueuePrintRun::QueuePrintRun(PrintSystem& system, QString queue, PrintOptions options)
    : system_(system), queue_(std::move(queue)), options_(std::move(options)) {}

QueuePrintRun::~QueuePrintRun() {
    // Ends an unfinished painting so that the painter is not destroyed while it is still active.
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
    // The painter is dropped before the writer it draws into.
    painter_.reset();
    writer_.reset();
    // QTemporaryFile fills in the XXXXXX and removes the file when file_ is destroyed.
    file_ = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                             QStringLiteral("/kurim-job-XXXXXX.pdf"));
    if (!file_->open()) {
        if (error)
            *error = QStringLiteral("Die Datei für den Druckauftrag kann nicht angelegt werden.");
        return nullptr;
    }
    writer_ = std::make_unique<QPdfWriter>(file_.get());
    SetUpJobWriter(*writer_, title, landscape);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(writer_.get())) {
        if (error)
            *error = QStringLiteral("Die Datei für den Druckauftrag kann nicht angelegt werden.");
        return nullptr;
    }
    return painter_.get();
}

bool QueuePrintRun::NewSheet(QString* error) {
    // Fails when no job has been started or the writer cannot begin a new page.
    if (writer_ && writer_->newPage()) return true;
    if (error) *error = QStringLiteral("Der Drucker hat keine neue Seite begonnen.");
    return false;
}

bool QueuePrintRun::EndJob(QString* error) {
    // With no active painting there is nothing to send, so calling EndJob a second time submits
    // nothing.
    if (!painter_ || !painter_->isActive()) return true;
    // Ending the painter completes the PDF. Destroying the writer and flushing the file follow,
    // and only then is the file submitted by name.
    painter_->end();
    writer_.reset();
    file_->flush();
    QString why;
    const int job = system_.Submit(queue_, file_->fileName(), title_, options_, &why);
    // CUPS has copied the file when it took the job.
    file_.reset();
    if (job > 0) {
        // Submitted jobs are kept for Watch.
        jobs_.push_back(job);
        return true;
    }
    // A silent print system keeps its own text; every other failure is reported to the user as a
    // cancelled job.
    if (error) *error = why == PrintSystemSilentText() ? why : JobCancelledText(queue_);
    return false;
}

QStringList QueuePrintRun::Watch(const std::function<bool()>& pump) {
    QStringList messages;
    std::vector<std::pair<int, PrintSystem::Job>> open;
    // Every submitted job starts out as waiting.
    for (const int job : jobs_)
        open.emplace_back(job, PrintSystem::Job::Waiting);
    // WatchSeconds bounds the whole watch.
    const QDateTime limit = Now().addSecs(WatchSeconds);
    for (;;) {
        std::vector<std::pair<int, PrintSystem::Job>> still;
        for (auto [job, state] : open) {
            // Each round asks about every open job once. A cancelled job adds a message and is
            // dropped, a done job is dropped, and the rest stay open with their latest state.
            state = system_.JobState(job);
            if (state == PrintSystem::Job::Cancelled)
                messages << JobCancelledText(queue_);
            else if (state != PrintSystem::Job::Done)
                still.emplace_back(job, state);
        }
        open = std::move(still);
        // At least one round is always asked, even when the time is already up.
        if (open.empty() || Now() >= limit) break;
        // Half a second between questions, the window alive meanwhile; a cancel ends the
        // watching, not the jobs.
        for (int i = 0; i < 25; ++i) {
            // 25 pauses of 20 ms make the half second. A pump returning false returns at once,
            // without the waiting notes below.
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
    // Several jobs on the one queue produce the same text, so each message appears only once.
    messages.removeDuplicates();
    return messages;
}
