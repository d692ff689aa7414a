// What a slider drag in the settings panel costs: a drag of one slider back and forth as a hand
// makes it (press, a move every 16 ms, release when stopped), and a count of how often a file
// is renamed into place (as QSaveFile and the settings store write it) while it runs.
//
//     RenameCounter renames(settings.fileName());
//     SliderDrag drag(row->slider());
//     drag.start();  …  drag.stop();
//     renames.count();
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

namespace orbo {

class ValueSlider;

// Mouse events straight to the slider, as the window would deliver them: the value follows
// the pointer across 10 % … 90 % of the slider's width and back, once every two seconds.
class SliderDrag : public QObject {
public:
    explicit SliderDrag(ValueSlider& slider);
    ~SliderDrag() override;

    void start();
    void stop();
    int moves() const { return moves_; }

private:
    void moveOn();
    void send(int type, double x);

    ValueSlider& slider_;
    QTimer tick_;
    int moves_ = 0;
    bool pressed_ = false;
};

// Counts the renames onto one file (inotify's IN_MOVED_TO in its folder) from construction on.
// The events are read as they come: the kernel folds a rename into an unread one just like it.
class RenameCounter : public QObject {
public:
    explicit RenameCounter(const QString& file);
    ~RenameCounter() override;

    // The renames so far; -1 when the folder cannot be watched.
    int count();

private:
    void drain();

    int fd_ = -1;
    QByteArray name_;
    int count_ = 0;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace orbo
