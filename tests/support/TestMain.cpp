// The one GoogleTest main of every unit test. ORBO_TEST_APP picks the Qt application object
// the tests need: 0 none, 1 QCoreApplication (queued signals, timers), 2 QGuiApplication (fonts,
// images, GL), 3 QApplication (widgets). GUI tests run on the off-screen platform unless the
// environment names another one (a test under Xvfb sets QT_QPA_PLATFORM=xcb).
#include <gtest/gtest.h>

#if ORBO_TEST_APP == 1
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#elif ORBO_TEST_APP == 2
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#elif ORBO_TEST_APP == 3
#include <QApplication>
using TestApplication = QApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
#if ORBO_TEST_APP > 0
    if (ORBO_TEST_APP > 1 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
