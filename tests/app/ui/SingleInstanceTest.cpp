// One program per program folder: the hand-over of a second start, where lock and socket lie,
// and the sockets a start leaves alone.
#include "app/ui/SingleInstance.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QString UniqueName() {
    static int n = 0;
    return InstanceName(QDir::tempPath() + "/kurim-test-" + QString::number(getpid()) + "-" +
                        QString::number(++n));
}

// Sets an environment variable for one test and puts the former value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<QString>& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        Set(value ? std::optional<QByteArray>(QFile::encodeName(*value)) : std::nullopt);
    }
    ~ScopedEnv() { Set(old_); }

private:
    void Set(const std::optional<QByteArray>& v) {
        if (v)
            qputenv(name_, *v);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

// Each test has a runtime and a temporary folder of its own: nothing lands in the real ones.
class SingleInstance : public ::testing::Test {
protected:
    QTemporaryDir runtimeDir, tempDir;
    std::optional<ScopedEnv> runtime, temp;
    void SetUp() override {
        ASSERT_TRUE(runtimeDir.isValid() && tempDir.isValid());
        runtime.emplace("XDG_RUNTIME_DIR", runtimeDir.path());
        temp.emplace("TMPDIR", tempDir.path());
    }
    void TearDown() override {
        runtime.reset();
        temp.reset();
    }
};

// A socket file nobody listens on, as a crashed run leaves it.
bool LeaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    qstrncpy(addr.sun_path, QFile::encodeName(path).constData(), sizeof addr.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// Gives `path` to another user; only the superuser can.
bool GiveAway(const QString& path) {
    const uid_t other = getuid() == 65534 ? 1 : 65534;
    return ::chown(QFile::encodeName(path).constData(), other, other) == 0;
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

TEST_F(SingleInstance, SecondStartHandsItsFilesToTheFirst) {
    const QString name = UniqueName();
    TSingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    QStringList received;
    int requests = 0;
    QObject::connect(&first, &TSingleInstance::activationRequested, [&](const QStringList& f) {
        received = f;
        ++requests;
    });
    // Lock and socket lie in the runtime folder.
    EXPECT_TRUE(QFile::exists(runtimeDir.filePath(name + ".lock")));
    EXPECT_TRUE(S_ISSOCK(ModeOf(runtimeDir.filePath(name))));

    TSingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    // The second start waits for the answer; the first answers from its event loop.
    bool handed = false;
    std::thread client([&] { handed = second.HandOver({"/tmp/a b.pmt", "/tmp/T.DBF"}); });
    EXPECT_TRUE(WaitFor([&] { return requests == 1; }, 5000));
    client.join();
    EXPECT_TRUE(handed);
    EXPECT_EQ(received, (QStringList{"/tmp/a b.pmt", "/tmp/T.DBF"}));

    // Another folder is another program.
    TSingleInstance elsewhere(UniqueName());
    EXPECT_TRUE(elsewhere.Claim());
}

TEST_F(SingleInstance, StaleLockAndSocketOfACrashedRunDoNotBlock) {
    const QString name = UniqueName();
    // The lock file of a process that is gone.
    QProcess gone;
    gone.start("sleep", {"30"});
    ASSERT_TRUE(gone.waitForStarted(3000));
    const qint64 pid = gone.processId();
    gone.kill();
    ASSERT_TRUE(gone.waitForFinished(3000));
    QFile lock(runtimeDir.filePath(name + ".lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + "\nkurim\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    lock.close();
    ASSERT_TRUE(LeaveSocketFile(runtimeDir.filePath(name)));

    TSingleInstance next(name);
    EXPECT_TRUE(next.Claim());
    // And a hand-over to nobody gives up in time.
    TSingleInstance lonely(UniqueName());
    EXPECT_FALSE(lonely.HandOver({}, 300));
}

TEST_F(SingleInstance, ForeignClientsAreDropped) {
    const QString name = UniqueName();
    TSingleInstance first(name);
    ASSERT_TRUE(first.Claim());
    int requests = 0;
    QObject::connect(&first, &TSingleInstance::activationRequested, [&] { ++requests; });
    QLocalSocket socket;
    socket.connectToServer(runtimeDir.filePath(name));
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("GET / HTTP/1.0\r\n\r\n");
    socket.flush();
    EXPECT_TRUE(WaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 3000));
    // Relative paths and control characters are not taken.
    QLocalSocket second;
    second.connectToServer(runtimeDir.filePath(name));
    ASSERT_TRUE(second.waitForConnected(1000));
    second.write("KURIM-OPEN 1\nrelative.pmt\n/tmp/ok.pmt\n/tmp/\x01x.pmt\nEND\n");
    second.flush();
    QStringList received;
    QObject::connect(&first, &TSingleInstance::activationRequested,
                     [&](const QStringList& f) { received = f; });
    EXPECT_TRUE(WaitFor([&] { return requests == 1; }, 3000));
    EXPECT_EQ(received, QStringList{"/tmp/ok.pmt"});
}

// The message may arrive in any pieces: it is complete at its end line only, also when a piece
// ends with a path that ends in "END".
TEST(HandOverMessage, CompleteOnlyAtTheEndLine) {
    const QByteArray message = "KURIM-OPEN 1\n/data/END\n/data/b.pmt\nEND\n";
    for (qsizetype n = 0; n < message.size(); ++n) {
        const HandOverMessage m = ReadHandOverMessage(message.left(n));
        EXPECT_EQ(m.state, HandOverMessage::State::Incomplete) << message.left(n).constData();
    }
    const HandOverMessage whole = ReadHandOverMessage(message);
    EXPECT_EQ(whole.state, HandOverMessage::State::Complete);
    EXPECT_EQ(whole.files, (QStringList{"/data/END", "/data/b.pmt"}));
    EXPECT_EQ(ReadHandOverMessage("KURIM-OPEN 1\nEND\n").state, HandOverMessage::State::Complete);

    for (const QByteArray& foreign :
         {QByteArray("GET / HTTP/1.0\r\n"),
          "KURIM-OPEN 1\n" + QByteArray(TSingleInstance::kMaxMessageBytes, '/') + "\nEND\n"})
        EXPECT_EQ(ReadHandOverMessage(foreign).state, HandOverMessage::State::Foreign);
}

// A start that cannot make its lock runs, but leaves the socket there alone: it may be that of
// a running KURIM.
TEST_F(SingleInstance, AStartWithoutLockLeavesTheSocketAlone) {
    const QString name = UniqueName();
    const QString socketPath = runtimeDir.filePath(name);
    QLocalServer running;
    ASSERT_TRUE(running.listen(socketPath));
    TSingleInstance start(name);
    // No file can be opened while the limit of open files stands at the next free number.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int nextFree = ::dup(0);
    ASSERT_GE(nextFree, 0);
    ::close(nextFree);
    rlimit low = saved;
    low.rlim_cur = rlim_t(nextFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    const bool claimed = start.Claim();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(claimed);
    EXPECT_FALSE(QFile::exists(runtimeDir.filePath(name + ".lock")));
    EXPECT_TRUE(S_ISSOCK(ModeOf(socketPath)));
    QLocalSocket client;
    client.connectToServer(socketPath);
    EXPECT_TRUE(client.waitForConnected(1000));
    EXPECT_TRUE(running.waitForNewConnection(1000));
}

// Without a runtime folder, lock and socket lie in "kurim-<uid>" of the temporary folder, made
// for this user alone; what another user could have put there is refused.
TEST(SingleInstanceFolder, OnlyAFolderOfTheUserAlone) {
    const QString own = QStringLiteral("kurim-%1").arg(getuid());
    enum Prepare { Nothing, Link, OpenMode, File, OtherOwner };
    const struct {
        Prepare prepare;
        const char* problem; // nullptr: accepted
    } cases[] = {
        {Nothing, nullptr},     {Link, "symbolic link"},      {OpenMode, "mode 0755"},
        {File, "not a folder"}, {OtherOwner, "another user"},
    };
    for (const auto& c : cases) {
        QTemporaryDir base, target;
        const QString path = base.filePath(own);
        switch (c.prepare) {
        case Nothing:
            break;
        case Link:
            ASSERT_TRUE(QFile::link(target.path(), path));
            break;
        case OpenMode:
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
            break;
        case File:
            ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
            break;
        case OtherOwner:
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
            if (!GiveAway(path)) continue;
            break;
        }
        QString problem;
        const QString folder = PrivateInstanceFolder(base.path(), &problem);
        if (!c.problem) {
            EXPECT_EQ(folder, path);
            EXPECT_EQ(ModeOf(path) & 07777, 0700u);
            EXPECT_TRUE(S_ISDIR(ModeOf(path)));
            continue;
        }
        EXPECT_TRUE(folder.isEmpty()) << c.problem;
        EXPECT_TRUE(problem.contains(c.problem)) << problem.toStdString();

        // The program runs without hand-over, and nothing reaches the other folder.
        ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
        ScopedEnv temp("TMPDIR", base.path());
        const QString name = UniqueName();
        TSingleInstance first(name), second(name);
        EXPECT_TRUE(first.Claim()) << c.problem;
        EXPECT_TRUE(second.Claim()) << c.problem;
        EXPECT_TRUE(QDir(target.path()).isEmpty()) << c.problem;
        EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{own})
            << c.problem;
    }
}

// The version before listened under the plain name in the temporary folder, its lock in the
// runtime folder or, without one, in the temporary folder. A second start finds it there, and
// speaks to a socket there only when it is the user's own.
TEST_F(SingleInstance, ASecondStartReachesTheVersionBefore) {
    for (const bool withRuntime : {true, false}) {
        std::optional<ScopedEnv> noRuntime;
        if (!withRuntime) noRuntime.emplace("XDG_RUNTIME_DIR", std::nullopt);
        const QString name = UniqueName();
        QLockFile olderLock((withRuntime ? runtimeDir : tempDir).filePath(name + ".lock"));
        ASSERT_TRUE(olderLock.tryLock(0));
        QLocalServer older;
        ASSERT_TRUE(older.listen(name));
        ASSERT_EQ(older.fullServerName(), tempDir.filePath(name));
        QByteArray message;
        QObject::connect(&older, &QLocalServer::newConnection, [&] {
            QLocalSocket* s = older.nextPendingConnection();
            QObject::connect(s, &QLocalSocket::readyRead, s, [&message, s] {
                message += s->readAll();
                if (message.endsWith("END\n")) s->write("OK\n");
            });
        });

        TSingleInstance second(name);
        EXPECT_FALSE(second.Claim()) << withRuntime;
        bool handed = false;
        std::thread client([&] { handed = second.HandOver({"/tmp/a.pmt"}); });
        EXPECT_TRUE(WaitFor([&] { return message.endsWith("END\n"); }, 5000)) << withRuntime;
        client.join();
        EXPECT_TRUE(handed) << withRuntime;
        // The message is the one the version before reads.
        EXPECT_EQ(message, "KURIM-OPEN 1\n/tmp/a.pmt\nEND\n");
    }
}

TEST_F(SingleInstance, AForeignSocketUnderTheOldNameIsNeitherUsedNorRemoved) {
    const QString name = UniqueName();
    QLocalServer foreign;
    ASSERT_TRUE(foreign.listen(name));
    if (!GiveAway(foreign.fullServerName()))
        GTEST_SKIP() << "only the superuser can give a socket to another user";
    QLockFile held(runtimeDir.filePath(name + ".lock"));
    ASSERT_TRUE(held.tryLock(0));

    TSingleInstance second(name);
    EXPECT_FALSE(second.Claim());
    // The hand-over ran to its end without speaking to the foreign socket.
    EXPECT_FALSE(second.HandOver({"/tmp/a.pmt"}, 300));
    EXPECT_FALSE(foreign.waitForNewConnection(0));
    held.unlock();
    TSingleInstance next(name);
    EXPECT_TRUE(next.Claim());
    EXPECT_TRUE(S_ISSOCK(ModeOf(foreign.fullServerName())));
}

} // namespace
