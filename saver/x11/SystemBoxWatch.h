// Finds the system's password box on X11: the window of the session's polkit authentication
// agent, known by its WM_CLASS (every agent names itself after polkit or PolicyKit:
// polkit-gnome-authentication-agent-1, polkit-mate-authentication-agent-1, lxpolkit,
// lxqt-policykit-agent, polkit-kde-authentication-agent-1, xfce-polkit, ...), never as just any
// window that comes up. On a connection of its own it looks again whenever a window is mapped,
// unmapped, reparented or destroyed.
//
// Once found, the box is taken out of the window manager's hands (withdrawn, as a program
// withdraws its own window, then held) into a holder window of our own, exactly its size,
// where it was on the screen: the saver's windows bypass the window
// manager, which could never stack a frame of its own above them, so the holder is the one
// window that stands above them, and nothing can come between. The box keeps the input focus
// while it is held. It goes back to the root window when the watch ends; should this process
// die first, the X server puts it back (it is in our save-set).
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
    // The box's own window and the holder around it; 0 while no box is shown.
    unsigned long client() const { return client_; }
    unsigned long top() const { return holder_; }

    // Whether a window with this WM_CLASS (instance and class name) is an agent's.
    static bool isAgentClass(const QByteArray& instance, const QByteArray& className);

signals:
    void shownChanged(bool shown);

private:
    void readEvents();
    void scan();
    unsigned long agentWindowIn(unsigned long window, int depth) const;
    void follow(unsigned long client, unsigned long top);
    void finishTaking();
    bool adopt(unsigned long client);
    void giveBack();
    void keepInHolder(int x, int y, int width, int height, int border);
    void keepFocus();

    Display* display_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    bool watching_ = false;
    unsigned long client_ = 0;
    unsigned long holder_ = 0;
    unsigned long taking_ = 0; // withdrawn from the window manager, not held yet
    QTimer rescan_;            // a window's class may come a moment after it is mapped
    QTimer takeWait_;
};

} // namespace orbo
