#include "saver/SaverInputMonitor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

namespace orbo {

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

bool commandHeld(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ControlModifier | Qt::MetaModifier);
}

std::optional<SaverEvent::Type> mouseType(const QMouseEvent& event) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: // the second press of a double click
        if (event.button() == Qt::LeftButton) return SaverEvent::LeftMouseDown;
        if (event.button() == Qt::RightButton) return SaverEvent::RightMouseDown;
        return SaverEvent::OtherMouseDown;
    case QEvent::MouseMove:
        if (event.buttons() & Qt::LeftButton) return SaverEvent::LeftMouseDragged;
        if (event.buttons() & Qt::RightButton) return SaverEvent::RightMouseDragged;
        if (event.buttons() == Qt::NoButton) return SaverEvent::MouseMoved;
        return std::nullopt; // a drag with another button is not in the mask
    default:
        return std::nullopt;
    }
}

} // namespace

SaverInputMonitor::SaverInputMonitor(Handler handler, QPointF pointer, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), lastPointer_(pointer) {}

std::optional<SaverEvent> SaverInputMonitor::translate(const QEvent& event, QPointF& lastPointer) {
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const QPointF at = mouse.globalPosition();
        const QPointF delta = at - lastPointer;
        lastPointer = at;
        const auto type = mouseType(mouse);
        if (!type) return std::nullopt;
        return SaverEvent{*type, delta.x(), delta.y(), commandHeld(mouse.modifiers())};
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto& key = static_cast<const QKeyEvent&>(event);
        SaverEvent::Type type = event.type() == QEvent::KeyRelease ? SaverEvent::KeyUp : SaverEvent::KeyDown;
        if (isModifierKey(key.key())) type = SaverEvent::FlagsChanged;
        return SaverEvent{type, 0, 0, commandHeld(key.modifiers())};
    }
    case QEvent::Wheel: {
        const auto& wheel = static_cast<const QWheelEvent&>(event);
        return SaverEvent{SaverEvent::ScrollWheel, 0, 0, commandHeld(wheel.modifiers())};
    }
    default:
        return std::nullopt;
    }
}

bool SaverInputMonitor::isInputEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

// While locked: true when the event must go no further.
bool SaverInputMonitor::confine(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A shortcut is taken at the application, whichever widget has the focus: none may act on a
    // locked screen, not even one that toggles full screen or quits.
    if (type == QEvent::Shortcut) return true;
    if (!isInputEvent(type)) return false;
    if (!watched->isWindowType()) return !(lock_.admits && lock_.admits(watched));
    const bool key =
        type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
    if (key && lock_.divert && lock_.divert(static_cast<const QKeyEvent&>(*event))) {
        if (type == QEvent::ShortcutOverride) event->accept(); // taken: no shortcut looks at it
        return true;
    }
    return false;
}

bool SaverInputMonitor::eventFilter(QObject* watched, QEvent* event) {
    if (locked() && confine(watched, event)) return true;
    // Input reaches a window first and is then passed on to its widgets; judging it at the
    // window sees each event once, and a swallowed event reaches no widget.
    if (!watched->isWindowType()) return false;
    const QEvent::Type type = event->type();
    const bool keyish = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
    if (keyish) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (type == QEvent::KeyPress && lastKey_ && lastKey_->timestamp == key.timestamp() &&
            lastKey_->key == key.key()) {
            const Verdict verdict = lastKey_->verdict;
            lastKey_.reset();
            return verdict == Verdict::swallow;
        }
    }
    const auto saverEvent = translate(*event, lastPointer_);
    if (!saverEvent) return false;
    const Verdict verdict = handler_(*saverEvent);
    if (keyish) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        if (type == QEvent::ShortcutOverride) lastKey_ = KeyVerdict{key.timestamp(), key.key(), verdict};
    }
    if (verdict == Verdict::deliver) return false;
    // A swallowed shortcut check must count as taken, so that no shortcut fires.
    if (type == QEvent::ShortcutOverride) event->accept();
    return true;
}

} // namespace orbo
