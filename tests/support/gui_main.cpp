#include <QApplication>
#include "support/TestSupport.h"
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    UseNoPrintServer();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
