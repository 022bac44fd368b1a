#pragma once
// Helpers for tests that drive real modal windows.
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

// Acts on the next modal window once it is up. Gives up after a few seconds, so that a test
// whose command shows no window fails on its assertions instead of hanging. A test that expects
// no window deletes the returned timer, so that it cannot act on a later test's window.
inline QPointer<QTimer> OnModal(std::function<void(QWidget*)> act, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, timeoutMs] {
        // The time limit is looked at first: a timer left by a test whose window never came runs
        // again only in a later test's event loop, and must not act on that test's window.
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        } else if (QWidget* w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
    return timer;
}

// Runs the event loop until every step the program deferred by at most `delayMs` has run, under
// any load: a timer started now with that delay comes due after them, and Qt runs timers (and
// posted events) in the order they come due. The window-system events those steps queued (an
// activation, say) are delivered as well. False when even that timer has not run in a minute.
inline bool RunDeferredSteps(int delayMs) {
    QObject context;
    bool due = false;
    QTimer::singleShot(delayMs, Qt::PreciseTimer, &context, [&due] { due = true; });
    QElapsedTimer clock;
    clock.start();
    while (!due && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    return due;
}

// The per-user placement store must not touch the real user's files. Each test program gets a
// store of its own (removed when it ends): a placement one test stores must not reach a test of
// another program that runs beside it or later.
inline bool RedirectUserStore() {
    static QTemporaryDir dir(QDir::tempPath() + "/kurim-ui-test-config-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    return true;
}
