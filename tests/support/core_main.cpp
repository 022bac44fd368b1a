/*
 * Runs all linked Google Tests inside a Qt application after print servers are blocked: a GUI
 * application defaulting to the offscreen platform when KURIM_TEST_GUI_APPLICATION is defined,
 * otherwise a core one.
 */
#include <QCoreApplication>
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#ifdef KURIM_TEST_GUI_APPLICATION
#include <QGuiApplication>
#endif

int main(int argc, char** argv) {
    UseNoPrintServer();
#ifdef KURIM_TEST_GUI_APPLICATION
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
