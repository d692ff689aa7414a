// The on-screen controls of the main display view: the button row in the top-right corner
// and the scrollable settings panel in the top-left corner, stacked above the picture as
// child widgets of the view. Mouse activity anywhere in the application's windows (moving,
// clicking, dragging, the wheel) shows them, not while the screen saver runs; an open pop-up
// of theirs keeps them up. They fade in and out over 0.2 s and take input only while shown:
// the click that brings them back is not one on them. Where the window is too narrow for the
// row beside the panel, the row goes above it; they never cover each other. Covers have none.
//
//     auto* controls = new ControlsOverlay(view, settings, saverFlags);   // child of view
//     controls->setPanelTop(new AudioSettingsPanel(...));                 // made by the app
#pragma once

#include "render/view/DelayedTasks.h"

#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

class QScrollArea;
class QWidget;

namespace orbo {

class ButtonRow;
class ControlsHider;
class ControlsPanel;
class SaverFace;
class ScrollHint;
class SettingsStore;
class SnapshotEffect;

class ControlsOverlay : public QObject {
    Q_OBJECT
public:
    static constexpr int areaWidth = 354; // the framed panel and 12 points around it
    static constexpr int areaPadding = 12;
    static constexpr int fadeMs = 200;

    // The host is the view the controls sit on; saver may be null. The tasks (timers and
    // clock of the hide checks) must outlive the overlay.
    ControlsOverlay(QWidget& host, SettingsStore& settings, SaverFace* saver,
                    DelayedTasks& tasks = QtDelayedTasks::instance());
    ~ControlsOverlay() override;

    // Puts the widget (the audio settings panel) at the top of the settings panel.
    void setPanelTop(QWidget* top);

    ControlsHider& hider() { return *hider_; }
    ButtonRow& buttonRow() { return *row_; }
    QScrollArea& panelArea() { return *area_; }
    ControlsPanel& panel() { return *panel_; }
    // The snapshots the panel and the row draw from.
    SnapshotEffect& panelLayer() { return *areaLayer_; }
    SnapshotEffect& rowLayer() { return *rowLayer_; }

    bool showControls() const;
    // The controls' opacity now, 0 … 1, as the fade has reached it.
    double opacity() const { return opacity_; }
    bool monitorInstalled() const { return monitor_; }

    // Installs the application-wide mouse monitor after the current event (once; a second
    // call while one is installed or pending does nothing). Called when the host comes on
    // screen; removeMouseMonitor when it leaves.
    void installMouseMonitor();
    void removeMouseMonitor();
    // Shows the controls and restarts the hide delay (what the monitor does on mouse activity).
    void pokeControls();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isMouseActivity(QObject* receiver, const QEvent* event) const;
    bool isOwnPopup(const QObject* object) const;
    void popupShown(QWidget* popup, bool shown);
    void closePopups();
    void holdInput();
    void showControlsChanged(bool shown);
    void setOpacity(double opacity);
    void updateVisibility();
    void place();
    void placeLater();
    void placeScrollHints();
    void logGeometry() const;

    QWidget& host_;
    SettingsStore& settings_;
    QPointer<SaverFace> saver_;
    ControlsHider* hider_;
    ButtonRow* row_;
    QScrollArea* area_;
    QWidget* areaContent_;
    ControlsPanel* panel_;
    SnapshotEffect* areaLayer_;
    SnapshotEffect* rowLayer_;
    ScrollHint* moreAbove_;
    ScrollHint* moreBelow_;
    QList<QPointer<QWidget>> openPopups_;
    QVariantAnimation fade_;
    double opacity_ = 0;
    bool monitor_ = false;
    bool monitorPending_ = false;
    bool placePending_ = false;
    bool inputHeld_ = false; // the controls came back with this click; it is not one on them
};

} // namespace orbo
