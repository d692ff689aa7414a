#include "render/view/ControlsOverlay.h"

#include "render/ThemePalette.h"
#include "render/view/ButtonRow.h"
#include "render/view/ControlsHider.h"
#include "render/view/ControlsLog.h"
#include "render/view/ControlsPanel.h"
#include "render/view/OverlayButton.h"
#include "render/view/SaverFace.h"
#include "render/view/ScrollHint.h"
#include "render/view/SnapshotEffect.h"
#include "store/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace orbo {

namespace {

// The platform's ease-out curve: a cubic Bézier through (0, 0), (0, 0), (0.58, 1), (1, 1).
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

ControlsOverlay::ControlsOverlay(QWidget& host, SettingsStore& settings, SaverFace* saver,
                                 DelayedTasks& tasks)
    : QObject(&host), host_(host), settings_(settings), saver_(saver) {
    hider_ = new ControlsHider(tasks, this);

    area_ = new QScrollArea(&host_);
    area_->setObjectName(QStringLiteral("controlsArea"));
    area_->setPalette(render::Theme::qtPalette());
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
    moreAbove_ = new ScrollHint(ScrollHint::Edge::top, areaContent_);
    moreBelow_ = new ScrollHint(ScrollHint::Edge::bottom, areaContent_);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ControlsOverlay::placeScrollHints);
    connect(area_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &ControlsOverlay::placeScrollHints);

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
        connect(saver_, &SaverFace::activeChanged, this, [this] {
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
    switch (event->type()) {
    case QEvent::MouseMove: // moved, or dragged with a button down
    case QEvent::Wheel:
        return true;
    case QEvent::MouseButtonPress:
        return static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
    default:
        return false;
    }
}

bool ControlsOverlay::isOwnPopup(const QObject* object) const {
    if (!object->isWidgetType()) return false;
    const auto* widget = static_cast<const QWidget*>(object);
    if (widget->windowType() != Qt::Popup) return false;
    // The style menu belongs to its button, a pop-up list's window to its pop-up.
    for (const QWidget* owner = widget->parentWidget(); owner; owner = owner->parentWidget())
        if (owner == row_ || owner == areaContent_) return true;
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
    if (!monitor_) return false;
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && isOwnPopup(watched)) {
        popupShown(static_cast<QWidget*>(watched), event->type() == QEvent::Show);
        return false;
    }
    if (isMouseActivity(watched, event) && !(saver_ && saver_->active())) {
        const bool revealing = !hider_->showControls();
        pokeControls();
        if (revealing) holdInput();
    }
    return false;
}

void ControlsOverlay::holdInput() {
    // Controls coming back take input from the next turn of the event loop on: the event that
    // brought them goes on to the widget under the pointer once this filter returns, and so
    // does a press the platform delivers together with it (a click at a new place comes as a
    // movement there and the press). A release follows its press, wherever that went.
    inputHeld_ = true;
    updateVisibility();
    QTimer::singleShot(0, this, [this] {
        inputHeld_ = false;
        updateVisibility();
    });
}

void ControlsOverlay::popupShown(QWidget* popup, bool shown) {
    openPopups_.removeAll(nullptr);
    if (shown && !openPopups_.contains(popup)) openPopups_ << popup;
    if (!shown) openPopups_.removeAll(popup);
    hider_->setInUse(!openPopups_.isEmpty());
}

void ControlsOverlay::closePopups() {
    // Hidden controls leave no menu or list of theirs floating over the picture.
    for (const QPointer<QWidget>& popup : QList(openPopups_)) {
        if (auto* list = popup ? qobject_cast<QComboBox*>(popup->parentWidget()) : nullptr)
            list->hidePopup();
        else if (popup)
            popup->hide();
    }
}

void ControlsOverlay::showControlsChanged(bool shown) {
    qCDebug(lcControls) << (shown ? "controls shown" : "controls hidden");
    if (!shown) closePopups();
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
        widget->setAttribute(Qt::WA_TransparentForMouseEvents, !shown || inputHeld_);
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
    const int width = host_.width(), height = host_.height();
    const bool panelShown = settings_.boolean(keys::settingsPanelShown);
    const int panelWidth = std::min(areaWidth, width);
    // The row sits beside the panel where its widest button fits there, wrapping onto more
    // lines as it must; otherwise it takes the whole width above the panel.
    const bool beside = !panelShown || row_->narrowestWidth() <= width - panelWidth;
    row_->setMaxWidth(panelShown && beside ? width - panelWidth : width);
    row_->move(std::max(width - row_->width(), 0), 0);
    const int top = beside ? 0 : row_->height();
    // The area is as tall as the room below its top, or as its content when that is shorter,
    // so the picture below the panel still takes the double click that toggles full screen.
    const int wanted = areaContent_->hasHeightForWidth() ? areaContent_->heightForWidth(panelWidth)
                                                         : areaContent_->sizeHint().height();
    area_->setGeometry(0, top, panelWidth, std::clamp(wanted, 0, std::max(height - top, 0)));
    placeScrollHints();
    if (showControls() && opacity_ >= 1.0) logGeometry();
}

void ControlsOverlay::placeScrollHints() {
    // At the edges of the part of the framed panel in view, while more of it lies beyond.
    const QRect frame = panel_->geometry();
    const int viewTop = area_->verticalScrollBar()->value();
    const int viewBottom = viewTop + area_->viewport()->height();
    const int h = ScrollHint::hintHeight;
    moreAbove_->setGeometry(frame.left(), std::max(viewTop, frame.top()), frame.width(), h);
    moreBelow_->setGeometry(frame.left(), std::min(viewBottom, frame.bottom() + 1) - h, frame.width(), h);
    moreAbove_->setVisible(frame.top() < viewTop);
    moreBelow_->setVisible(frame.bottom() + 1 > viewBottom);
    moreAbove_->raise();
    moreBelow_->raise();
}

void ControlsOverlay::logGeometry() const {
    if (!lcControls().isDebugEnabled()) return;
    auto global = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const OverlayButton* button : row_->visibleButtons())
        qCDebug(lcControls).noquote() << "button" << button->text() << "at" << global(button);
    if (!area_->isVisible()) return;
    qCDebug(lcControls).noquote() << "panel at" << (global(panel_) & global(area_));
    for (const QComboBox* combo : panel_->findChildren<QComboBox*>())
        if (combo->isVisible())
            qCDebug(lcControls).noquote() << "pop-up" << combo->accessibleName() << "at" << global(combo);
}

} // namespace orbo
