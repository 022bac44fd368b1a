#pragma once
// One KURIM per program folder. The first start holds a lock file and listens on a local socket;
// a later start finds the lock held, hands its file arguments over the socket and ends. A lock
// left by a crashed run is stale (its process is gone) and does not block the next start.
#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// The socket name and lock file of a program folder: the same folder (by its canonical path)
// gives the same name for the same user.
QString InstanceName(const QString& programFolder);

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is now the one KURIM of the folder (it holds the lock and, where
    // the system allows, listens on the socket). False only when a running KURIM holds the lock.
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
    void ReadClient(QLocalSocket* socket);

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};
