// Test entry point for suites that need a QApplication (widgets, timers, event loop).
//
// The suite runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise or the
// program was built to ask for the X server (LUMETRA_TEST_X11, see lumetra_test_main_x11).
// Listing the tests (--gtest_list_tests, what ctest's discovery runs) never needs a display.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
#ifdef LUMETRA_TEST_X11
    constexpr char kPlatform[] = "xcb";
#else
    constexpr char kPlatform[] = "offscreen";
#endif
    if (listing) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", kPlatform);
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
