// What the unlock flow keeps from one input to the next: when the card or the system's box was
// last put up and how often the box was asked again, the open box question, when an unlock was
// last refused, the running password check (its number and deadline), the card's idle timer,
// and whether the password is now asked by the system's box (its box is up, or this program
// cannot check passwords). It means nothing to the rest of the saver.
#pragma once

#include "audio/Clock.h"

#include <QObject>
#include <QPointer>
#include <limits>
#include <memory>

namespace orbo {

struct UnlockFlowState {
    static constexpr double distantPast = -std::numeric_limits<double>::infinity();

    double startedAt = 0;      // the card or the box was last put up
    qint64 retries = 0;        // the box asked again after the system closed it at once
    QPointer<QObject> context; // the open system box question, if any
    double lastDenied = distantPast;
    bool verifying = false;
    quint64 checkAttempt = 0; // a check's answer counts only while this is still its number
    std::unique_ptr<ClockTimer> checkTimer;
    std::unique_ptr<ClockTimer> promptTimer;
    double promptActivity = 0; // the last input while the card was shown
    std::unique_ptr<ClockTimer> reaskTimer;
    bool systemBoxUp = false;
    bool backendUnavailable = false;
};

} // namespace orbo
