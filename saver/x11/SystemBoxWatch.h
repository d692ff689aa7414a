// Finds the system's password box on X11: the window of the session's polkit authentication
// agent, known by its WM_CLASS (every agent names itself after polkit or PolicyKit:
// polkit-gnome-authentication-agent-1, polkit-mate-authentication-agent-1, lxpolkit,
// lxqt-policykit-agent, polkit-kde-authentication-agent-1, xfce-polkit, ...), never as just any
// window that comes up. On a connection of its own it looks again whenever a window is mapped,
// unmapped, reparented or destroyed, and keeps the input focus on the box once it is shown.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace orbo {

class SystemBoxWatch : public QObject {
    Q_OBJECT
public:
    SystemBoxWatch();
    ~SystemBoxWatch() override;

    void setWatching(bool on);
    // The box's own window and its top-level (the window manager's frame, or the window
    // itself); 0 while no box is shown.
    unsigned long client() const { return client_; }
    unsigned long top() const { return top_; }

    // Whether a window with this WM_CLASS (instance and class name) is an agent's.
    static bool isAgentClass(const QByteArray& instance, const QByteArray& className);

signals:
    void shownChanged(bool shown);

private:
    void readEvents();
    void scan();
    unsigned long agentWindowIn(unsigned long window, int depth) const;
    void follow(unsigned long client, unsigned long top);
    void keepFocus();

    Display* display_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    bool watching_ = false;
    unsigned long client_ = 0;
    unsigned long top_ = 0;
    QTimer rescan_; // a window's class may come a moment after it is mapped
};

} // namespace orbo
