#include <gtest/gtest.h>

#include <QApplication>

#include "fs/process_setup.h"

// Widgets need a QApplication; the offscreen platform (set by CTest) keeps the
// windows off any display.
int main(int argc, char** argv) {
    fs::prepareProcess();
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
