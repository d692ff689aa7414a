// The OpenGL canvas tests need a QGuiApplication whose platform can make GL contexts:
// offscreen with DISPLAY pointing at the Xvfb that run-under-xvfb.sh starts.
#include "GLTestSupport.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    orbo::render::test::releaseShared();
    return result;
}
