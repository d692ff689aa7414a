// The saver's watch on input while it runs: an application-wide Qt event filter that turns the
// input events of the saver's mask into SaverEvents, asks the handler once per event whether to
// deliver or swallow it, and swallows it when told. Ctrl and Super count as the command key.
#pragma once

#include "saver/SaverEvent.h"

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <functional>
#include <optional>

namespace orbo {

class SaverInputMonitor : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Verdict(const SaverEvent&)>;

    // pointer: where the pointer is now, the origin of the first move's delta.
    SaverInputMonitor(Handler handler, QPointF pointer, QObject* parent = nullptr);

    // The saver event for a Qt event, or none when the event is not in the mask.
    // lastPointer is the previous pointer position; a mouse event moves it along.
    static std::optional<SaverEvent> translate(const QEvent& event, QPointF& lastPointer);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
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
