#include <QApplication>
#include "support/TestSupport.h"
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    UseNoPrintServer();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KURIM_TEST_SCALE
    // A program of window tests on a scaled desktop: the scale must be known before the
    // application starts.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(KURIM_TEST_SCALE));
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
