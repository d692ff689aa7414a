#include "render/view/ControlsOverlay.h"

#include "app/store/SettingsStore.h"
#include "render/view/ButtonRow.h"
#include "render/view/ControlsHider.h"
#include "render/view/ControlsLog.h"
#include "render/view/ControlsPanel.h"
#include "render/view/OverlayButton.h"
#include "render/view/PanelParts.h"
#include "render/view/SaverFlags.h"
#include "render/view/SnapshotEffect.h"
#include "render/view/StyleMenu.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace orbo {

namespace {

// The platform's ease-out curve: a cubic Bézier through (0, 0), (0, 0), (0.58, 1), (1, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

ControlsOverlay::ControlsOverlay(QWidget& host, SettingsStore& settings, SaverFlags* saver,
                                 DelayedTasks& tasks)
    : QObject(&host), host_(host), settings_(settings), saver_(saver) {
    hider_ = new ControlsHider(tasks, this);

    area_ = new QScrollArea(&host_);
    area_->setObjectName(QStringLiteral("controlsArea"));
    area_->setPalette(panel::darkPalette());
    area_->setFrameShape(QFrame::NoFrame);
    area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_->setWidgetResizable(true);
    area_->setAutoFillBackground(false);
    area_->viewport()->setAutoFillBackground(false);
    areaContent_ = new QWidget;
    auto* contentLayout = new QVBoxLayout(areaContent_);
    contentLayout->setContentsMargins(areaPadding, areaPadding, areaPadding, areaPadding);
    panel_ = new ControlsPanel(settings_, areaContent_);
    contentLayout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
    contentLayout->addStretch(1);
    area_->setWidget(areaContent_);
    areaContent_->setAutoFillBackground(false); // setWidget turns it on; the picture shows around the frame
    area_->setFixedWidth(areaWidth);
    areaContent_->installEventFilter(this);

    row_ = new ButtonRow(settings_, &host_);
    row_->setObjectName(QStringLiteral("buttonRow"));

    // Both draw from snapshots over the moving picture, and fade as a whole.
    areaLayer_ = new SnapshotEffect(*areaContent_);
    rowLayer_ = new SnapshotEffect(*row_);

    fade_.setDuration(fadeMs);
    fade_.setEasingCurve(easeOut());
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOpacity(v.toDouble()); });
    connect(hider_, &ControlsHider::showControlsChanged, this, &ControlsOverlay::showControlsChanged);
    connect(panel_, &ControlsPanel::hoverChanged, hider_, &ControlsHider::setPanelHover);
    connect(row_, &ButtonRow::resized, this, &ControlsOverlay::placeLater);
    connect(&settings_, &SettingsStore::changed, this, [this](const QString& key) {
        areaLayer_->invalidate(); // a setting changed from elsewhere shows at once
        rowLayer_->invalidate();
        if (key != QLatin1String(keys::settingsPanelShown)) return;
        // Closing the panel under the pointer must not keep the controls up.
        if (!settings_.boolean(keys::settingsPanelShown)) hider_->setPanelHover(false);
        updateVisibility();
    });

    // Controls left up by the last mouse move do not stay over the screen saver's picture.
    if (saver_)
        connect(saver_, &SaverFlags::activeChanged, this, [this] {
            if (saver_->active()) hider_->hideNow();
        });

    host_.installEventFilter(this);
    setOpacity(0);
    updateVisibility();
    place();
    if (host_.isVisible()) installMouseMonitor();
}

ControlsOverlay::~ControlsOverlay() {
    removeMouseMonitor();
}

void ControlsOverlay::setPanelTop(QWidget* top) {
    panel_->setTop(top);
    placeLater();
}

bool ControlsOverlay::showControls() const {
    return hider_->showControls();
}

void ControlsOverlay::pokeControls() {
    hider_->pokeControls();
}

void ControlsOverlay::installMouseMonitor() {
    if (monitor_ || monitorPending_) return;
    monitorPending_ = true;
    // After the current event, as the view finishes coming on screen.
    QTimer::singleShot(0, this, [this] {
        monitorPending_ = false;
        if (monitor_ || !host_.isVisible()) return;
        qApp->installEventFilter(this);
        monitor_ = true;
    });
}

void ControlsOverlay::removeMouseMonitor() {
    monitorPending_ = false;
    if (!monitor_) return;
    qApp->removeEventFilter(this);
    monitor_ = false;
}

bool ControlsOverlay::isMouseActivity(QObject* receiver, const QEvent* event) const {
    // Each input event reaches its window first and then the widget under the pointer; the
    // window's copy is counted, so one movement is one poke.
    if (!receiver->isWindowType()) return false;
    if (event->type() == QEvent::MouseMove) return true; // moved, or dragged with a button down
    if (event->type() == QEvent::MouseButtonPress)
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    return false;
}

bool ControlsOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &host_) {
        switch (event->type()) {
        case QEvent::Resize:
            place();
            break;
        case QEvent::Show:
            installMouseMonitor();
            break;
        case QEvent::Hide:
            removeMouseMonitor();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched == areaContent_) {
        if (event->type() == QEvent::LayoutRequest) placeLater();
        return false;
    }
    // The application-wide monitor: it only looks; every event is still delivered.
    if (monitor_ && isMouseActivity(watched, event) && !(saver_ && saver_->active())) pokeControls();
    return false;
}

void ControlsOverlay::showControlsChanged(bool shown) {
    updateVisibility();
    fade_.stop();
    fade_.setStartValue(opacity_);
    fade_.setEndValue(shown ? 1.0 : 0.0);
    fade_.start();
}

void ControlsOverlay::setOpacity(double opacity) {
    opacity_ = opacity;
    areaLayer_->setOpacity(opacity);
    rowLayer_->setOpacity(opacity);
    if (opacity <= 0.0 || opacity >= 1.0) updateVisibility();
    if (opacity >= 1.0) logGeometry();
}

void ControlsOverlay::updateVisibility() {
    const bool shown = hider_->showControls();
    // Faded out completely, the controls leave the window, so they cost nothing per frame.
    const bool onScreen = shown || opacity_ > 0.0;
    const bool panelShown = settings_.boolean(keys::settingsPanelShown);
    for (QWidget* widget : {static_cast<QWidget*>(area_), static_cast<QWidget*>(row_)})
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    row_->setVisible(onScreen);
    area_->setVisible(onScreen && panelShown);
    row_->raise();
}

void ControlsOverlay::placeLater() {
    if (placePending_) return;
    placePending_ = true;
    QTimer::singleShot(0, this, [this] {
        placePending_ = false;
        place();
    });
}

void ControlsOverlay::place() {
    row_->adjustSize();
    row_->move(host_.width() - row_->width(), 0);
    // The area is as tall as the window, or as its content when that is shorter, so the
    // picture below the panel still takes the double click that toggles full screen.
    const int wanted = areaContent_->hasHeightForWidth() ? areaContent_->heightForWidth(areaWidth)
                                                         : areaContent_->sizeHint().height();
    area_->setGeometry(0, 0, areaWidth, std::min(host_.height(), std::max(wanted, 0)));
    if (showControls() && opacity_ >= 1.0) logGeometry();
}

void ControlsOverlay::logGeometry() const {
    if (!lcControls().isDebugEnabled()) return;
    auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const OverlayButton* button : row_->visibleButtons())
        qCDebug(lcControls).noquote() << "button" << button->text() << "at" << global(button);
    if (!area_->isVisible()) return;
    for (const QComboBox* combo : panel_->findChildren<QComboBox*>())
        if (combo->isVisible())
            qCDebug(lcControls).noquote() << "pop-up" << combo->accessibleName() << "at" << global(combo);
}

} // namespace orbo
