// The application's delegate: builds the menu before launch completes, then creates the
// display model, the screen-saver controller, the main window with its display view and the tray
// item, in that order, and keeps them for the life of the process.
#pragma once

#include "app/LaunchRequest.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace orbo {

class AudioPlatform;
class AudioRouting;
class Clock;
class DisplayModel;
class MainWindow;
class SaverManager;
class SettingsStore;
class SilenceAdvisor;
class SoundRouter;
class StatusItem;
class WindowSystem;
namespace inhibit {
class IdleInhibitors;
}

class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    // The one delegate of the process, created on first use.
    static AppDelegate& shared();

    // Uses the given platform, store and clock instead of PulseAudio, the user's settings and
    // the system clock (tests). Call before launch.
    void useEnvironment(AudioPlatform* platform, SettingsStore* settings, Clock* clock);
    // The audio server's routing to use with such a platform (none: no "Send all sound
    // through Orbo Stereo"). Call before launch.
    void useRouting(AudioRouting* routing) { routing_ = routing; }

    // The window stays in the tray at launch (--hidden). Call before launch.
    void setStartHidden(bool hidden) { startHidden_ = hidden; }

    void willFinishLaunching();
    void didFinishLaunching();

    DisplayModel* display() const { return display_.get(); }
    // "Send all sound through Orbo Stereo" and the advice for a silent input.
    SoundRouter* soundRouter() const { return soundRouter_.get(); }
    SilenceAdvisor* silenceAdvisor() const { return silenceAdvisor_.get(); }
    SaverManager* saver() const { return saver_.get(); }
    MainWindow* window() const { return window_.get(); }
    StatusItem* statusItem() const { return statusItem_.get(); }
    SettingsStore& settings();

public slots:
    // The application became active: the device lists are read again and a hidden window
    // comes back (not for a menu of ours popping up).
    void applicationBecameActive();
    void showMainWindow();
    void startSaverNow();
    void quitApp();
    // What a launch asks for: a style, the window shown, full screen or in the tray, the
    // screen saver. Nothing of it while the saver runs: the picture is not to be changed
    // or taken away from under it.
    void handleRequest(const orbo::LaunchRequest& request);

protected:
    // A mouse button or key let go writes a settings change that waits for its turn (the
    // end of a slider drag).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applicationStateChanged(Qt::ApplicationState state);
    void showAfterActivation();

    std::unique_ptr<AudioPlatform> ownPlatform_;
    std::unique_ptr<SettingsStore> ownSettings_;
    AudioPlatform* platform_ = nullptr;
    SettingsStore* settings_ = nullptr;
    Clock* clock_ = nullptr;

    std::unique_ptr<AudioRouting> ownRouting_;
    AudioRouting* routing_ = nullptr;

    std::unique_ptr<DisplayModel> display_;
    std::unique_ptr<SoundRouter> soundRouter_;
    std::unique_ptr<SilenceAdvisor> silenceAdvisor_;
    std::unique_ptr<WindowSystem> windowSystem_;
    std::unique_ptr<SaverManager> saver_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<StatusItem> statusItem_;
    std::unique_ptr<inhibit::IdleInhibitors> inhibitors_;
    bool startHidden_ = false;
    // Brings a hidden window back 0.1 s after the application became active; a launch that
    // asks for the tray in between stops it, being the newer wish.
    QTimer showAfterActivation_;
};

} // namespace orbo
