// Keeps the saver's windows above every other window on X11, as reliable X lockers do: on a
// connection of its own it watches the root window for windows that are mapped or restacked,
// and the saver's windows for being obscured or unmapped, and raises (or maps) the saver's
// windows again (their window-manager frames included) whenever anything else ends up above
// them or another client took one off the screen. It also reports at once when one of them
// loses the input focus to another client, sooner than the toolkit notices. One window of
// another client may be let above them (the system's password box): it alone is raised over
// them again whenever they are raised.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace orbo {

class StackingGuard : public QObject {
    Q_OBJECT
public:
    StackingGuard();
    ~StackingGuard() override;

    // The windows to keep on top; an empty list ends the watch.
    void protect(const QList<QWidget*>& windows);
    // Raises the window's top-level frame at once.
    void raiseNow(QWidget* window);
    // The top-level window that stands above the protected ones; 0 for none.
    void allowAbove(unsigned long topLevel);

    int raises() const { return raises_; }

signals:
    // The keyboard focus moved from one of the protected windows to a window of another client.
    void focusTaken();

private:
    void readEvents();
    void remapIfOurs(unsigned long window);
    bool focusStaysWithUs() const;
    void scheduleCheck();
    void check();
    void checkTree();
    unsigned long topLevelOf(unsigned long window) const;
    void raiseAllowed();

    Display* display_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    QList<QPointer<QWidget>> windows_;
    unsigned long allowed_ = 0;
    QTimer checkSoon_;
    QElapsedTimer sinceRaise_;
    int raises_ = 0;
};

} // namespace orbo
