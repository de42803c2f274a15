#include <gtest/gtest.h>

#include <QGuiApplication>

#include "fs/process_setup.h"

// The drawing needs a GUI application for its fonts; the offscreen platform
// (set by CTest) keeps it off any display.
int main(int argc, char** argv) {
    fs::prepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
