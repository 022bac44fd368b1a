#pragma once
// Small dBASE files for the table tests: built byte by byte, so the tests do not depend on the
// layer they check, and damaged on purpose for the hostile-file cases.
#include "app/DialogHook.h"
#include "app/Sampler.h"
#include "app/Values.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

struct RawField {
    const char* name;
    char kind;
    int width;
    int decimals = 0;
};

// A dBASE III file: header, descriptors, end mark, the rows (each without the deletion flag,
// padded or cut to the record length; a row starting with '*' is marked deleted), 0x1A.
QByteArray RawDbf(const std::vector<RawField>& fields, const std::vector<QByteArray>& rows,
                  char version = 0x03);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// A dBASE reader that knows nothing of the table layer, reading as other programs do. `error`
// says why it refuses the file (empty: it reads it). `byCount` holds the records the header's
// count names, as a reader that trusts the count reads them; `byStream` the records from the
// header on up to the end byte or the end of the file, as a reader that ignores the count does.
// `exact`: the file is header, counted rows and the end byte, nothing else.
struct ForeignRead {
    QString error;
    qint64 counted = 0;
    int headerLength = 0;
    QList<QByteArray> byCount, byStream;
    bool exact = false;
    // The first field of each record of `byCount`, trimmed ("*" before a deleted one).
    QList<QByteArray> FirstFields(int width) const;
};
ForeignRead ReadForeign(const QString& path);

// An analyser's data file (Vela): its fields, and one row with the time and CO given.
std::vector<RawField> VelaFields();
QByteArray VelaRow(const char* time, const char* co = "    12");

// `bytes` with `gap` between the field descriptors' end mark and the rows (the header length
// grows by it) and the version byte set.
QByteArray WithHeaderGap(QByteArray bytes, const QByteArray& gap, char version = 0x03);

// A measurement table made from the template in a fresh program folder, every measured value
// present, and the clock under the test's hand: each Tick is the next second of a recording.
class RecordingTest : public ::testing::Test {
protected:
    TempProgramFolder folder;
    QDateTime now{QDate(2026, 12, 13), QTime(10, 0, 0)};
    QString path;
    qint64 second = 0;

    void SetUp() override {
        SetClockHook([this] { return now; });
        ClearValues();
        for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
            CurrentValues.Values[size_t(mv)] = mv;
            CurrentValues.Present[size_t(mv)] = true;
        }
        path = folder.file("MESSUNG.DBF");
        CreateMeasurementTemplate(path);
    }
    void TearDown() override { SetClockHook({}); }
    Recorder::TickOutcome Tick(Recorder& r) {
        now = now.addSecs(1);
        return r.Tick(SecondSampler::Take(second++, 0));
    }
};
