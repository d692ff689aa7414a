// A screen-saver controller on the fake window system and a manual clock, with a real main
// window (offscreen) that has a menu bar and content, and a display model on the simulated
// audio platform. Time moves only through advance().
#pragma once

#include "audio/Clock.h"
#include "audio/DisplayModel.h"
#include "audio/sim/SimulatedPlatform.h"
#include "saver/SaverManager.h"
#include "saver/fake/FakeWindowSystem.h"
#include "store/SettingsStore.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace orbo {

class SaverFixture : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<SettingsStore> settings;
    SimulatedPlatform platform;
    ManualClock clock;
    FakeWindowSystem ws;
    std::unique_ptr<DisplayModel> model;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<SaverManager> saver;
    int coverViewsMade = 0;

    static inline const QRect windowFrame{200, 150, 800, 500};
    static inline const WindowSystem::Screen screenA{QStringLiteral("A"), QRect(0, 0, 1920, 1080)};
    static inline const WindowSystem::Screen screenB{QStringLiteral("B"), QRect(1920, 0, 1280, 1024)};

    void SetUp() override {
        qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());
        settings = std::make_unique<SettingsStore>(dir.filePath("OrboDisplay.ini"));
        ws.screenList = {screenA};
    }

    void TearDown() override {
        saver.reset();
        window.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // covers and monitors
    }

    void makeWindow() {
        window = std::make_unique<QMainWindow>();
        window->setCentralWidget(new QLabel(QStringLiteral("picture")));
        window->menuBar()->addMenu(QStringLiteral("Orbo Visualizer"));
        window->setGeometry(windowFrame);
        window->show();
        settle();
    }

    // Builds the controller; withWindow false leaves it without a main window.
    void launch(bool withWindow = true, bool withModel = true) {
        saver.reset();
        window.reset();
        if (withModel && !model) {
            platform.addDevice(
                {.id = 7, .name = "Orbo Stereo", .inputStreams = {2}, .outputStreams = {}, .rate = 48000});
            model = std::make_unique<DisplayModel>(
                platform, *settings, clock,
                DisplayModel::Options{.clipFilePath = dir.filePath("clips.json")});
        }
        if (withWindow) makeWindow();
        saver = std::make_unique<SaverManager>(*settings, clock, ws);
        saver->setDisplay(model.get());
        saver->setMainWindow([this]() -> QWidget* { return window.get(); });
        saver->setCoverFactory([this](QWidget* parent) -> QWidget* {
            ++coverViewsMade;
            return new QLabel(QStringLiteral("cover picture"), parent);
        });
    }

    void advance(double seconds) {
        clock.advance(seconds);
        settle();
    }

    static void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // Starts and lets the presentation happen (0.15 s, then the 0.5 s focus pass).
    void startPresented() {
        saver->start();
        advance(0.7);
    }

    // A question is open as the unlock flow leaves it: the card (card) or the system's box.
    void openQuestion(bool card) {
        saver->setAuthenticating(true);
        saver->setPromptShown(card);
    }

    static SaverEvent move(double dx, double dy) { return {SaverEvent::MouseMoved, dx, dy, false}; }
    static SaverEvent key(bool command = false) { return {SaverEvent::KeyDown, 0, 0, command}; }
};

} // namespace orbo
