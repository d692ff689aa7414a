/*
 * A graphics effect on one widget. It draws a cached pixmap of the widget at an adjustable opacity
 * and captures a new pixmap only after it has been invalidated. Invalidation comes from source
 * changes and from look-changing events on the widget or on any of its descendant widgets, each of
 * which gets this event filter. A timer also invalidates on its interval, but only while the
 * widget itself is shown.
 */
#include "render/view/SnapshotEffect.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace orbo {

SnapshotEffect::SnapshotEffect(QWidget& widget) : QGraphicsEffect(&widget), widget_(widget) {
    widget_.setGraphicsEffect(this);
    watch(&widget_);
    refresh_.setInterval(refreshMs);
    connect(&refresh_, &QTimer::timeout, this, &SnapshotEffect::invalidate);
}

void SnapshotEffect::setOpacity(double opacity) {
    // Uses exact comparison, so setting the same opacity again costs no repaint.
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void SnapshotEffect::invalidate() {
    valid_ = false;
    update();
}

void SnapshotEffect::draw(QPainter* painter) {
    if (!valid_) {
        // In the widget's own coordinates, so the snapshot fits whatever it is drawn into
        // (the window, or an image when the view is grabbed).
        snapshot_ = sourcePixmap(Qt::LogicalCoordinates, &offset_, QGraphicsEffect::NoPad);
        valid_ = true;
        // Counts the captures.
        ++snapshots_;
    }
    // A fully transparent draw still takes the capture first, so the cache is ready when the
    // opacity rises.
    if (opacity_ <= 0.0 || snapshot_.isNull()) return;
    const double before = painter->opacity();
    // The painter's existing opacity is multiplied in, then restored, so drawing that comes later
    // is unaffected.
    painter->setOpacity(before * opacity_);
    painter->drawPixmap(offset_, snapshot_);
    painter->setOpacity(before);
}

void SnapshotEffect::sourceChanged(ChangeFlags) {
    invalidate();
}

void SnapshotEffect::watch(QObject* object) {
    object->installEventFilter(this);
    // The recursion follows widget children only; other QObject children are skipped.
    for (QObject* child : object->children())
        if (child->isWidgetType()) watch(child);
}

bool SnapshotEffect::changesLook(QEvent::Type type) {
    switch (type) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
    case QEvent::EnabledChange:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ChildRemoved:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        return true;
    default:
        return false;
    }
}

bool SnapshotEffect::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        // New widgets below (rows, a pop-up's list made on first use) are watched as well.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // watch recurses, so a whole subtree added at once gets the filter on each of its widgets.
        if (child->isWidgetType()) watch(child);
        invalidate();
    } else if (changesLook(event->type())) {
        invalidate();
    }
    // Only the effect's own widget starts and stops the timer; showing or hiding a descendant only
    // invalidates.
    if (watched == &widget_) {
        if (event->type() == QEvent::Show) refresh_.start();
        if (event->type() == QEvent::Hide) refresh_.stop();
    }
    // The filter only observes, so every event still reaches its widget.
    return false;
}

} // namespace orbo
