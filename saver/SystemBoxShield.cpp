#include "saver/SystemBoxShield.h"

#include "saver/InputGrab.h"
#include "saver/SaverLog.h"
#include "saver/WindowSystem.h"

namespace orbo {

SystemBoxShield::SystemBoxShield(WindowSystem& windowSystem, Clock& clock, InputGrab& grab,
                                 std::function<void()> neverShown, QObject* parent)
    : QObject(parent), ws_(windowSystem), clock_(clock), grab_(grab), neverShown_(std::move(neverShown)) {
    connect(&ws_, &WindowSystem::systemBoxShownChanged, this, &SystemBoxShield::shownChanged);
}

SystemBoxShield::~SystemBoxShield() {
    if (raised_) ws_.watchSystemBox(false);
}

void SystemBoxShield::raise() {
    if (!raised_) {
        raised_ = true;
        pressedForBox_.clear();
        ws_.watchSystemBox(true);
    }
    if (ws_.systemBoxShown()) {
        shownChanged(true);
        return;
    }
    // Each new question gives its box the whole time to come up.
    appearDeadline_ = clock_.after(appearTimeout, [this] {
        if (!raised_ || ws_.systemBoxShown()) return;
        qCWarning(lcSaver) << "the system password box did not appear within" << appearTimeout << "s";
        if (neverShown_) neverShown_();
    });
}

void SystemBoxShield::lower() {
    if (!raised_) return;
    raised_ = false;
    appearDeadline_.reset();
    pressedForBox_.clear();
    ws_.watchSystemBox(false);
    grab_.setPointerFree(false);
}

bool SystemBoxShield::boxShown() const {
    return raised_ && ws_.systemBoxShown();
}

void SystemBoxShield::shownChanged(bool shown) {
    if (!raised_) return;
    if (shown) appearDeadline_.reset();
    // The box takes clicks too; the pointer can reach nothing else, the saver covering the rest.
    grab_.setPointerFree(shown);
}

bool SystemBoxShield::isKeyForBox(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (modifiers & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier | Qt::KeypadModifier)) return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Multi_key:
        return true;
    default:
        break;
    }
    if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Longsolidusoverlay) return true;
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return false;
    return true;
}

bool SystemBoxShield::divert(const QKeyEvent& key) {
    if (!boxShown()) return false;
    // While the box is on screen every key is its: the ones a password needs are typed into it,
    // the rest (shortcuts of the desktop or of the saver) dropped here. Modifiers (Shift, AltGr,
    // Caps Lock) reach it as the state each typed key carries, and a key held down types once.
    if (key.type() == QEvent::ShortcutOverride || key.isAutoRepeat()) return true;
    const quint32 native = key.nativeScanCode();
    if (key.type() == QEvent::KeyPress) {
        if (native != 0 && isKeyForBox(key.key(), key.modifiers(), key.text()))
            pressedForBox_.insert(native, key.nativeModifiers());
        return true;
    }
    const auto pressed = pressedForBox_.constFind(native);
    if (pressed == pressedForBox_.cend()) return true;
    const quint32 modifiers = *pressed;
    pressedForBox_.erase(pressed);
    if (!ws_.typeInSystemBox(native, modifiers)) {
        // The keyboard grab was lost on the way: hold it again at once.
        if (QWidget* holder = grab_.window()) grab_.hold(holder);
    }
    return true;
}

} // namespace orbo
