/*
 * Drives a slider with synthetic mouse events from a 16 ms timer, and counts renames into a file's
 * folder through a non-blocking inotify descriptor whose events are read when the socket notifier
 * fires or when count() is called.
 */
#include "bench/PanelDrag.h"

#include "render/view/ValueSlider.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <cmath>
#include <numbers>
#include <sys/inotify.h>
#include <unistd.h>

namespace orbo {

SliderDrag::SliderDrag(ValueSlider& slider) : slider_(slider) {
    tick_.setTimerType(Qt::PreciseTimer);
    connect(&tick_, &QTimer::timeout, this, &SliderDrag::moveOn);
}

SliderDrag::~SliderDrag() {
    stop();
}

void SliderDrag::start() {
    moves_ = 0;
    send(QEvent::MouseButtonPress, 0.1);
    pressed_ = true;
    tick_.start(16); // a mouse reports about 60 times a second
}

void SliderDrag::stop() {
    tick_.stop();
    // A second call, or a call before start(), sends no extra release.
    if (!pressed_) return;
    send(QEvent::MouseButtonRelease, 0.1);
    pressed_ = false;
}

void SliderDrag::moveOn() {
    ++moves_;
    // Two seconds from one end to the other and back: 125 moves.
    const double phase = double(moves_) / 125.0 * 2.0 * std::numbers::pi;
    send(QEvent::MouseMove, 0.5 - 0.4 * std::cos(phase));
}

void SliderDrag::send(int type, double x) {
    const QPointF local(x * slider_.width(), slider_.height() / 2.0);
    const bool release = type == QEvent::MouseButtonRelease;
    // A move names no button of its own but keeps the left one held; a release names the left
    // button with none held afterwards.
    QMouseEvent event(QEvent::Type(type), local, slider_.mapToGlobal(local),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      release ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider_, &event);
}

RenameCounter::RenameCounter(const QString& file) {
    const QFileInfo info(file);
    name_ = info.fileName().toLocal8Bit();
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The folder is watched because a rename into place arrives there as IN_MOVED_TO; if watching
    // fails, fd_ ends at -1, which count() reports as -1.
    if (fd_ >= 0 && inotify_add_watch(fd_, info.absolutePath().toLocal8Bit().constData(), IN_MOVED_TO) < 0) {
        close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &RenameCounter::drain);
}

RenameCounter::~RenameCounter() {
    delete notifier_;
    if (fd_ >= 0) close(fd_);
}

int RenameCounter::count() {
    if (fd_ < 0) return -1;
    // Reads pending events first, so renames the notifier has not delivered yet are counted.
    drain();
    return count_;
}

void RenameCounter::drain() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        // With IN_NONBLOCK, read returns -1 once the queue is empty, which ends the loop.
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len && name_ == event->name) ++count_;
            // Each record is the fixed header followed by len bytes of padded name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace orbo
