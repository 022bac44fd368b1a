// The current-value record as the decoders and the polling loop rely on it: clearing, the no-data
// watch and the two conversions.
#include "acquisition/Decoders.h"
#include "app/Global.h"
#include "app/Values.h"
#include <gtest/gtest.h>

namespace {

// CurrentValues, PendingValues, DeviceType, Settings and the Vela layout are globals. They are
// reset before and after each test so that no test sees another's values.
class Values : public ::testing::Test {
protected:
    void SetUp() override {
        ResetGlobalState();
        ResetVelaLayout();
    }
    void TearDown() override { ResetGlobalState(); }

    // Each measured value, index 1 to MeasuredValueCount, is set to its own index and marked
    // present in both records. Decoding "*3;" marks the Vela header as seen, so the tests can
    // check that a clear forgets the layout.
    static void FillRecord() {
        for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
            CurrentValues.Values[mv] = PendingValues.Values[mv] = mv;
            CurrentValues.Present[mv] = PendingValues.Present[mv] = true;
        }
        DecodeVelaRecord("*3;");
        ASSERT_TRUE(CurrentVelaLayout().headerSeen);
    }
    static bool AnyPresent() {
        for (int mv = 1; mv <= MeasuredValueCount; ++mv)
            if (CurrentValues.Present[mv]) return true;
        return false;
    }
    static void Steps(int n) {
        for (int i = 0; i < n; ++i)
            NoDataWatchStep();
    }
};

TEST_F(Values, ClearValuesEmptiesBothRecordsAndTheVelaLayout) {
    FillRecord();
    ClearValues();
    for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
        EXPECT_EQ(CurrentValues.Values[mv], 0.0);
        EXPECT_FALSE(CurrentValues.Present[mv]);
        EXPECT_EQ(PendingValues.Values[mv], 0.0);
        EXPECT_FALSE(PendingValues.Present[mv]);
    }
    EXPECT_FALSE(CurrentVelaLayout().headerSeen);
}

// The limit is 1200 ticks for type 1 and 100 for type 3. The values survive limit − 1 steps and
// clear at the step that reaches it. After that the count stops at the limit and clears nothing
// more until ResetNoDataTicks starts it again.
TEST_F(Values, WatchClearsOnceAtTheLimit) {
    for (int type : {3, 1}) {
        ResetValueState();
        DeviceType = type;
        const int limit = type == 1 ? 1200 : 100;
        ResetNoDataTicks();
        FillRecord();
        Steps(limit - 1);
        EXPECT_TRUE(AnyPresent()) << type;
        EXPECT_TRUE(CurrentVelaLayout().headerSeen) << type;
        EXPECT_EQ(NoDataTicks, limit - 1);
        Steps(1);
        EXPECT_FALSE(AnyPresent()) << type;
        // A device that went silent may come back as another: its layout is learned again.
        EXPECT_FALSE(CurrentVelaLayout().headerSeen) << type;
        EXPECT_EQ(NoDataTicks, limit);
        EXPECT_EQ(NoDataLimit, limit);

        // The counter rests at the limit and does not clear a second time...
        CurrentValues.Present[mvO2] = true;
        Steps(50);
        EXPECT_EQ(NoDataTicks, limit);
        EXPECT_TRUE(CurrentValues.Present[mvO2]);

        // ...until an accepted telegram starts the count again.
        ResetNoDataTicks();
        Steps(limit);
        EXPECT_FALSE(CurrentValues.Present[mvO2]);
    }
}

// 500 ticks are below the type-1 limit of 1200 but above the type-3 limit of 100. After the
// switch, the next step clears at once and the count stays at 500. The values filled after that
// survive, because the watch clears only once.
TEST_F(Values, LeavingTheOrbisAboveTheNewLimitClearsAtOnce) {
    DeviceType = 1;
    ResetNoDataTicks();
    Steps(500);
    FillRecord();
    DeviceType = 3;
    Steps(1);
    // Stale values must not stay on screen; the gauge keeps showing the counter.
    EXPECT_FALSE(AnyPresent());
    EXPECT_EQ(NoDataTicks, 500);
    EXPECT_EQ(NoDataLimit, 100);
    FillRecord();
    Steps(10);
    EXPECT_TRUE(AnyPresent());
    EXPECT_EQ(NoDataTicks, 500);
}

TEST_F(Values, MgConvertFollowsTheSetting) {
    // Without MG the value is returned unchanged.
    EXPECT_DOUBLE_EQ(MgConvert(mvCO, 100), 100);
    Settings.MG = true;
    // Index 0 is unused. Each entry is 10 scaled by that value's own factor; an entry of 10 means
    // a factor of 1.
    const double expected[] = {0, 10, 10, 12.5, 13.4, 20.5, 20.5, 28.6, 10, 10, 10, 10, 10, 10, 10};
    for (int mv = 1; mv <= MeasuredValueCount; ++mv)
        EXPECT_NEAR(MgConvert(mv, 10), expected[mv], 1e-12) << mv;
}

// The cases follow value·(21−Bezugo2)/(21−O2) with Bezugo2 3 on the 125 from MgConvert. O2 9 gives
// 125·18/12 = 187.5. O2 2 leaves 125 unless BONUS, which gives 125·18/19. From O2 20 on, or with
// no O2 reading, the result keeps 125 and is marked not present.
TEST_F(Values, ReferToO2Examples) {
    Settings.MG = Settings.BEZUG = true;
    Settings.Bezugo2 = 3.0;
    struct Case {
        bool o2Present;
        double o2;
        bool bonus;
        double value;
        bool present;
    } cases[] = {
        {true, 9.0, false, 187.5, true},
        {true, 2.0, false, 125.0, true},
        {true, 2.0, true, 125.0 * 18 / 19, true},
        {true, 19.99, false, 125.0 * 18 / (21 - 19.99), true},
        {true, 20.0, false, 125.0, false},
        {true, 20.9, false, 125.0, false},
        {false, 9.0, false, 125.0, false},
    };
    for (const Case& c : cases) {
        CurrentValues.Present[mvO2] = c.o2Present;
        CurrentValues.Values[mvO2] = c.o2;
        Settings.BONUS = c.bonus;
        const Referred r = ReferToO2(mvCO, MgConvert(mvCO, 100));
        EXPECT_NEAR(r.value, c.value, 1e-9) << c.o2 << c.bonus;
        EXPECT_EQ(r.present, c.present) << c.o2 << c.bonus;
    }
    // The worked example of the bonus calculation.
    Settings.BONUS = true;
    CurrentValues.Present[mvO2] = true;
    CurrentValues.Values[mvO2] = 2.0;
    EXPECT_NEAR(ReferToO2(mvCO, 125).value, 118.42105263, 1e-6);
}

} // namespace
