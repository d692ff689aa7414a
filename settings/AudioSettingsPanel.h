// The column of audio, play-through, screen-saver and idle-pattern settings at the top of the
// controls panel: the input and its channel pair, play-through with its picture delay, the
// display level and the limiter, the screen saver's idle time, screen, password, login and cover
// choices, idle patterns and learning with the clip count, the unlock notice and log, and
// "Reset". It edits the display model, the screen-saver settings and the stored settings;
// every row follows their changes.
#pragma once

#include "render/view/PanelParts.h"
#include "settings/LoginItem.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;

namespace orbo {

class DisplayModel;
class SaverFace;
class SettingsStore;
class SilenceAdvisor;
class SoundRouter;
class SliderRow;
class WindowSystem;

namespace panel {
class PopupChoice;
} // namespace panel

class AudioSettingsPanel : public QWidget {
    Q_OBJECT
public:
    // The model, the saver settings and the store must outlive the panel.
    AudioSettingsPanel(DisplayModel& display, SaverFace& saver, SettingsStore& settings,
                       LoginItem login = LoginItem(), QWidget* parent = nullptr);

    // The problem of the learned-samples file, shown in red under the samples row
    // ("Could not save learned samples: …"); empty hides it.
    void setClipSaveStatus(const QString& text);

    // Re-reads the model, the saver settings, the stored settings and the login entry.
    void refresh();

    // Adds the rows that get sound to the input ("Send all sound through Orbo Stereo" and the
    // silence advice) under the input's help text. Both must outlive the panel.
    void addSoundRouting(SoundRouter& router, SilenceAdvisor& advisor);

    // Adds the "Screen" row under "Start after": where full screen and the screen saver show
    // the picture, one of the window system's screens by name. It must outlive the panel.
    void addScreenChoice(WindowSystem& windowSystem);

    // "Reset": display level, limiter and its target back to -16 dB, off and -20 dB. The
    // delay, the screen saver and the patterns stay as they are.
    void resetLevels();
    // "Forget": clears the learned clips.
    void forgetClips();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* newActionRow();
    QWidget* newSamplesRow();
    void connectSources();
    void refreshAudio();
    void refreshSaver();
    void refreshPatterns();
    void refreshLogin();
    void refreshLimiter();
    void refreshScreens();

    DisplayModel& display_;
    SaverFace& saver_;
    SettingsStore& settings_;
    LoginItem login_;

    panel::PopupChoice* input_ = nullptr;
    QWidget* channelRow_ = nullptr;
    panel::PopupChoice* channels_ = nullptr;
    panel::Note* inputHelp_ = nullptr;
    panel::PopupChoice* output_ = nullptr;
    SliderRow* delay_ = nullptr;
    panel::Note* delayHelp_ = nullptr;
    panel::Note* outputStatus_ = nullptr;
    SliderRow* holdAt_ = nullptr;
    panel::PopupChoice* idle_ = nullptr;
    QWidget* idleRow_ = nullptr;
    WindowSystem* windowSystem_ = nullptr;
    panel::PopupChoice* screen_ = nullptr;
    QAbstractButton* startNow_ = nullptr;
    QCheckBox* requirePassword_ = nullptr;
    QCheckBox* openAtLogin_ = nullptr;
    QCheckBox* coverAllScreens_ = nullptr;
    QCheckBox* idlePatterns_ = nullptr;
    QCheckBox* learnMusic_ = nullptr;
    QLabel* samples_ = nullptr;
    panel::PlainButton* forget_ = nullptr;
    panel::Note* clipSaveStatus_ = nullptr;
    panel::Note* notice_ = nullptr;
    panel::Note* authNote_ = nullptr;
};

} // namespace orbo
