// The on-screen controls on a bare host widget with a private settings file, a saver stand-in
// and a manual clock for the hide checks, with helpers that reach them as a user would,
// through the host's window; and a display view with its controls.
#pragma once

#include "ManualTasks.h"
#include "render/view/ButtonRow.h"
#include "render/view/ControlsHider.h"
#include "render/view/ControlsOverlay.h"
#include "render/view/DisplayView.h"
#include "render/view/OverlayButton.h"
#include "render/view/SaverFace.h"
#include "store/SettingsStore.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace orbo::test {

class ControlsFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings =
        std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
    SaverFace saver{*settings};
    ManualTasks tasks;
    std::unique_ptr<QWidget> host;
    ControlsOverlay* controls = nullptr;

    void SetUp() override {
        host = std::make_unique<QWidget>();
        host->resize(1100, 620);
        controls = new ControlsOverlay(*host, *settings, &saver, tasks);
    }

    QStringList visibleLabels() {
        QStringList labels;
        for (OverlayButton* button : controls->buttonRow().visibleButtons())
            labels << button->text();
        return labels;
    }
    OverlayButton& button(const char* name) {
        return *controls->buttonRow().button(QString::fromLatin1(name));
    }
    void style(const char* raw) { settings->setValue(keys::knobWaveStyle, QString::fromUtf8(raw)); }
    void moveMouse() {
        QMouseEvent move(QEvent::MouseMove, QPointF(500, 300), QPointF(500, 300), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(host->windowHandle(), &move);
    }
    void showHost() {
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        QCoreApplication::processEvents(); // the monitor is installed after the current event
    }
    // Lets the fade run to its end.
    void waitForFade(double opacity) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return controls->opacity() == opacity; }, 2000)) << opacity;
    }
    // The centre of a widget of the controls, in the host's coordinates (also while hidden).
    QPoint centreOf(const QWidget& widget) { return widget.mapTo(host.get(), widget.rect().center()); }
    // A left click at a point of the host, delivered through its window as the platform does.
    void clickAt(QPoint point) {
        QTest::mouseClick(host->windowHandle(), Qt::LeftButton, {}, point);
        QCoreApplication::processEvents();
    }
};

// A main display view with its controls on screen at 1100 × 620, drawing the plain "off" style.
class ViewFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsStore settings{dir.filePath("OrboDisplay.ini")};
    std::unique_ptr<DisplayView> view;

    void SetUp() override {
        settings.setValue(keys::knobWaveStyle, QStringLiteral("off"));
        view = std::make_unique<DisplayView>(DisplayView::Inputs{}, settings, nullptr, false);
        view->resize(1100, 620);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
};

} // namespace orbo::test
