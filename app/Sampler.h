#pragma once
// The one sample a second that the recorder and the live-value history share. Seconds are
// counted on the monotonic clock (MonotonicMsecs, suspend included) from the sampler's start:
// second n is [t0 + n s, t0 + n + 1 s). Its timer aims at the middle of each second; a tick
// takes the newest second that has begun and has no sample yet, and every earlier second
// without a sample is a lost second (the window thread was held, the machine slept). A second
// ticked twice is sampled once. The wall clock only stamps the sample: setting it by an hour
// neither loses nor doubles a second. It runs on the window thread, beside the polling loop
// that fills CurrentValues, so a sample is never a value frozen elsewhere.
#include "app/Values.h"
#include <QObject>
#include <QPointer>

class QTimer;

struct SecondSample {
    qint64 second = 0;    // on the sampler's clock
    int lost = 0;         // seconds just before this one that have no sample
    qint64 wallMsecs = 0; // Now() when taken, milliseconds since the epoch
    ValueRecord values;   // CurrentValues
    bool mg = false;      // Settings.MG, Settings.BEZUG, Settings.Bezugo2 in force
    bool bezug = false;
    double bezugo2 = 0;
};

class SecondSampler : public QObject {
    Q_OBJECT
public:
    explicit SecondSampler(QObject* parent = nullptr);

    // Starts the clock (t0 is now) and the timer; a running sampler goes on unchanged.
    void Start();
    void Stop();
    bool Running() const { return running_; }

    // The timer's handler: takes the newest unsampled second, if any, and sets the timer to the
    // middle of the next one. Tests step the monotonic clock and call it.
    void Tick();

    qint64 LastSecond() const { return last_; }  // -1 before the first sample
    qint64 LostSeconds() const { return lost_; } // since the start
    qint64 Samples() const { return samples_; }
    int NextDelayMs() const { return nextDelay_; } // what the timer was set to last

    // CurrentValues, the unit settings and Now() as a sample of `second`.
    static SecondSample Take(qint64 second, int lost);

signals:
    void Sampled(const SecondSample& sample);

private:
    void Schedule(qint64 now);

    QTimer* timer_;
    bool running_ = false;
    qint64 t0_ = 0;
    qint64 last_ = -1;
    qint64 lost_ = 0;
    qint64 samples_ = 0;
    int nextDelay_ = 0;
};

// The program's sampler, started with the program (the history counts from there); the table
// window listens to it while recording. Made on first use, owned by the application object.
SecondSampler& ProgramSampler();
