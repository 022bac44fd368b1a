/*
 * Keeps a single-shot precise timer that Tick rearms after each run through Schedule. Each delay
 * is worked out anew from the monotonic clock, so no drift of a fixed interval builds up. Take
 * copies the live values and the unit settings into the emitted sample.
 */
#include "app/Sampler.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <climits>

SecondSampler::SecondSampler(QObject* parent) : QObject(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("SecondSampler"));
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &SecondSampler::Tick);
}

void SecondSampler::Start() {
    if (running_) return;
    running_ = true;
    t0_ = MonotonicMsecs();
    last_ = -1;
    lost_ = samples_ = 0;
    Schedule(t0_);
}

void SecondSampler::Stop() {
    running_ = false;
    timer_->stop();
}

void SecondSampler::Tick() {
    if (!running_) return;
    const qint64 now = MonotonicMsecs();
    // Clamped at 0 for a clock reading taken before t0.
    const qint64 second = std::max<qint64>(0, (now - t0_) / 1000);
    if (second > last_) {
        // Example: with last_ at 3, a tick in second 6 counts seconds 4 and 5 as lost (6 - 3 - 1 =
        // 2). The first sample has none.
        const qint64 lost = last_ < 0 ? 0 : second - last_ - 1;
        last_ = second;
        lost_ += lost;
        ++samples_;
        const SecondSample sample = Take(second, int(std::min<qint64>(lost, INT_MAX)));
        emit Sampled(sample);
    }
    // A listener may have stopped the sampler (the program ending).
    if (running_) Schedule(MonotonicMsecs());
}

void SecondSampler::Schedule(qint64 now) {
    // The middle of the first second without a sample: half a second of leeway either way
    // before a late or early tick lands in another second.
    const qint64 target = t0_ + (last_ + 1) * 1000 + 500;
    // A late tick gives a negative gap and fires at once; the cap keeps one wait within 1.5 s.
    nextDelay_ = int(std::clamp<qint64>(target - now, 0, 1500));
    timer_->start(nextDelay_);
}

SecondSample SecondSampler::Take(qint64 second, int lost) {
    SecondSample s;
    s.second = second;
    s.lost = lost;
    s.wallMsecs = Now().toMSecsSinceEpoch();
    s.values = CurrentValues;
    s.mg = Settings.MG;
    s.bezug = Settings.BEZUG;
    s.bezugo2 = Settings.Bezugo2;
    return s;
}

SecondSampler& ProgramSampler() {
    static QPointer<SecondSampler> sampler;
    // QPointer turns null when the application object deletes the sampler, so a later call makes a
    // new one.
    if (!sampler) sampler = new SecondSampler(QCoreApplication::instance());
    return *sampler;
}
