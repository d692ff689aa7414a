// The window a polkit authentication agent shows, for the fake polkit: a plain X window (blue,
// 360 x 160, in the middle of the rig's first screen) with the WM_CLASS of a real agent, or of a
// stranger that no lock may let through. It takes typed keys: text goes into its field, BackSpace
// takes one back, Return checks the field against the expected password (right: the answer is
// yes; wrong: the field empties and the box stays), Escape dismisses it. Every key, focus change
// and check is a line in the log ("box key a", "box key Return", "box focus in", "box wrong").
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;
typedef struct _XDisplay Display;

class FakeAgentBox : public QObject {
    Q_OBJECT
public:
    enum class Outcome { yes, dismissed };
    using Log = std::function<void(const QString&)>;

    // stranger: a class no agent has. Opens its own X connection ($DISPLAY); shown() is false
    // when there is none.
    FakeAgentBox(QString password, bool stranger, Log log, QObject* parent = nullptr);
    ~FakeAgentBox() override;
    bool shown() const { return window_ != 0; }

signals:
    void answered(Outcome outcome);

private:
    void readEvents();
    void key(unsigned keycode, unsigned state);
    void draw();

    QString password_;
    QString typed_;
    Log log_;
    Display* display_ = nullptr;
    unsigned long window_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};
