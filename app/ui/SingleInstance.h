#pragma once
// One KURIM per program folder. The first start holds a lock file and listens on a local socket;
// a later start finds the lock held, hands its file arguments over the socket and ends. A lock
// left by a crashed run is stale (its process is gone) and does not block the next start.
//
// Lock and socket lie in the user's runtime folder ($XDG_RUNTIME_DIR), else in a folder of the
// user's own in the temporary folder ("/tmp/kurim-<uid>"): in a folder every user writes into,
// another user could take the names first. Where no such folder can be had, the program runs
// without the hand-over and says so on stderr.
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The socket name and lock file of a program folder: the same folder (by its canonical path)
// gives the same name for the same user.
QString InstanceName(const QString& programFolder);

// <base>/kurim-<uid>, made with mode 0700 when missing. Empty when what is there is not a folder
// of this user alone: a symbolic link, no directory, another owner, another mode than 0700;
// `problem` (optional) then says which.
QString PrivateInstanceFolder(const QString& base, QString* problem = nullptr);
// Where lock and socket lie: $XDG_RUNTIME_DIR when it is such a folder, else
// PrivateInstanceFolder of the temporary folder (TMPDIR, else /tmp). Empty when neither is usable.
QString InstanceFolder(QString* problem = nullptr);

// What a second start sent so far: "KURIM-OPEN 1", one line per file, "END". The message is
// complete at a line "END"; a path ending in "END" does not end it.
struct HandOverMessage {
    enum class State { Incomplete, Complete, Foreign } state = State::Incomplete;
    QStringList files; // absolute paths without control characters, when complete
};
HandOverMessage ReadHandOverMessage(const QByteArray& received);

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // Lock and socket in InstanceFolder().
    explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is now the one KURIM of the folder (it holds the lock and, where
    // the system allows, listens on the socket), or when no lock can be had at all (it runs
    // without the hand-over). False only when a running KURIM holds the lock.
    bool Claim();
    // Hands `files` (absolute paths, may be empty) to the running KURIM, which comes to the front.
    // Waits at most `timeoutMs` in all; false when no running KURIM answered.
    bool HandOver(const QStringList& files, int timeoutMs = 3000) const;

    // The largest message a second start may send; more is dropped unread.
    static constexpr qint64 kMaxMessageBytes = 256 * 1024;

signals:
    // A second start asked for the front; `files` are its file arguments.
    void activationRequested(const QStringList& files);

private:
    bool OlderProgramRunning() const;
    void Listen();
    void ReadClient(QLocalSocket* socket);

    QString name_;
    QString folder_;  // empty: no folder of the user's own, no hand-over
    QString problem_; // why folder_ is empty
    bool claimed_ = false;
    std::unique_ptr<QLockFile> lock_; // held while this is the one KURIM of the folder
    QLocalServer* server_ = nullptr;
};
