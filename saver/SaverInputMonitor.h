// The saver's watch on input while it runs: an application-wide Qt event filter that turns the
// input events of the saver's mask into SaverEvents, asks the handler once per event whether to
// deliver or swallow it, and swallows it when told. Ctrl and Super count as the command key.
//
// While the screen is locked it also confines input to the unlock card, whatever keys, actions
// and handlers the windows have or will get: no shortcut fires, and key, mouse and wheel events
// aimed at any widget outside the card are swallowed. A key the system's password box should
// have instead can be diverted to it before anything else sees it.
#pragma once

#include "saver/SaverEvent.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

namespace orbo {

class SaverInputMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Verdict(const SaverEvent&)>;
    struct Lock {
        std::function<bool()> engaged;                // the screen is locked now
        std::function<bool(QObject*)> admits;         // this receiver may take input while locked
        std::function<bool(const QKeyEvent&)> divert; // true: the key went elsewhere; swallow it
    };

    // pointer: where the pointer is now, the origin of the first move's delta.
    SaverInputMonitor(Handler handler, QPointF pointer, QObject* parent = nullptr);

    // The saver event for a Qt event, or none when the event is not in the mask.
    // lastPointer is the previous pointer position; a mouse event moves it along.
    static std::optional<SaverEvent> translate(const QEvent& event, QPointF& lastPointer);
    // Input events of any device, as the lock confines them (a shortcut is not one of them).
    static bool isInputEvent(QEvent::Type type);

    void setLock(Lock lock) { lock_ = std::move(lock); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool locked() const { return lock_.engaged && lock_.engaged(); }
    bool confine(QObject* watched, QEvent* event);

    Handler handler_;
    Lock lock_;
    QPointF lastPointer_;
    // A key press first comes as a shortcut check, then as the press itself: one verdict
    // covers both, so a swallowed key never triggers a shortcut.
    struct KeyVerdict {
        quint64 timestamp;
        int key;
        Verdict verdict;
    };
    std::optional<KeyVerdict> lastKey_;
};

} // namespace orbo
