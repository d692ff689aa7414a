// The take-over loop: covers, grabs, keys, the password check and the keeper.
#include "saver/guard/Lock.h"

#include "saver/guard/GuardLog.h"
#include "saver/guard/GuardProtocol.h"

#include <algorithm>
#include <cstdlib>
#include <poll.h>

namespace orbo::guard {
namespace {

constexpr int tickMs = 100;          // grab retries and the periodic raise
constexpr int reassertGrabMs = 1000; // ask again for grabs we believe we hold
constexpr std::size_t maxPasswordBytes = 1024;
constexpr long long checkTimeoutMs = 15000; // a check with no answer by then is given up

} // namespace

// The prompt is drawn once before the first event; later draws follow keys, exposes and check
// results.
void Lock::run() {
    prompt_.draw(state_);
    long long nextTick = monotonicMs();
    long long nextReassert = nextTick + reassertGrabMs;
    for (;;) {
        handleEvents();
        long long now = monotonicMs();
        // Ticks run at most every 100 ms; a tick at or after the reassert time, about once a
        // second, also asks again for grabs already held.
        if (now >= nextTick) {
            tick(now >= nextReassert);
            if (now >= nextReassert) nextReassert = now + reassertGrabMs;
            nextTick = now + tickMs;
        }
        pollfd fds[3] = {
            {cover_.connectionFd(), POLLIN, 0}, {keeper_.fd(), POLLIN, 0}, {check_.resultFd(), POLLIN, 0}};
        // Sleeps until the next tick, or not at all if it is already late.
        int wait = static_cast<int>(std::max(0LL, nextTick - monotonicMs()));
        poll(fds, 3, wait); // a negative descriptor (no keeper, no check) is left out by poll
        if (fds[1].revents) keeper_.read();
        // A hangup or error counts as well as data, so collect also runs when the result
        // descriptor closes.
        if (check_.running() && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) finishCheck();
    }
}

void Lock::tick(bool reassert) {
    bool has = cover_.tryGrab(reassert);
    // reportedHeld_ limits the held message to once per gain; losing a grab clears it, so the next
    // gain is logged again, and failures log at attempts 1, 50, 100, ...
    if (has && !reportedHeld_) {
        logLine("keyboard and pointer grabbed after %d attempt(s)", grabAttempts_ + 1);
        grabAttempts_ = 0;
        reportedHeld_ = true;
    } else if (!has) {
        reportedHeld_ = false;
        if (++grabAttempts_ == 1 || grabAttempts_ % 50 == 0)
            logLine("another client holds a grab; retrying every %d ms (attempt %d)", tickMs, grabAttempts_);
    }
    cover_.raise();
    keeper_.tick();
    check_.reapAbandoned();
    // A check that has run longer than 15 s is abandoned and reported on the prompt.
    if (check_.runningFor() > checkTimeoutMs) giveUpCheck();
}

// Abandons the check and tells the user to try again; typed_ is kept.
void Lock::giveUpCheck() {
    check_.abandon();
    logLine("the password check gave no answer in 15 s; given up");
    state_.message = "Could not check the password: no answer in 15 s. Try again.";
    prompt_.draw(state_);
}

void Lock::handleEvents() {
    while (XPending(cover_.display())) {
        XEvent event;
        XNextEvent(cover_.display(), &event);
        if (XFilterEvent(&event, None)) continue; // a dead key or part of a compose sequence
        if (event.type == KeyPress) {
            key(event.xkey);
            continue;
        }
        // Everything but key presses goes to the cover, which asks for a redraw on an expose or
        // resize.
        Cover::EventEffect effect = cover_.handle(event);
        if (effect.screensChanged) logLine("the screens changed; covering them again");
        if (effect.redraw) prompt_.draw(state_);
    }
}

void Lock::key(XKeyEvent& event) {
    char text[64];
    int length = 0;
    PromptView::Key kind = prompt_.translate(event, text, sizeof text, &length);
    // Typing goes on while a check runs (it may hang); Return waits until it has answered.
    switch (kind) {
    case PromptView::Key::text:
        // A key whose bytes would take the password past 1024 bytes is dropped: 1022 bytes plus 3
        // would make 1025, which is refused.
        if (typed_.size() + static_cast<std::size_t>(length) <= maxPasswordBytes) {
            typed_.append(text, static_cast<std::size_t>(length));
            ++state_.typedCharacters;
        }
        break;
    case PromptView::Key::backspace:
        typed_.removeLastCharacter();
        // The count never goes below zero.
        if (state_.typedCharacters > 0) --state_.typedCharacters;
        break;
    case PromptView::Key::clearAll:
        typed_.clear();
        state_.typedCharacters = 0;
        break;
    case PromptView::Key::submit:
        submit();
        break;
    case PromptView::Key::ignored:
        break;
    }
    prompt_.draw(state_);
    // The translated key bytes are wiped from the stack once they have been used.
    auth::wipeBytes(text, sizeof text);
}

void Lock::submit() {
    // An empty password, or a second Return while a check runs, does nothing.
    if (typed_.empty() || check_.running()) return;
    state_.typedCharacters = 0;
    if (!check_.start(typed_)) {
        state_.message = "Could not check the password now; try again shortly.";
        return;
    }
    // typed_ stays as it is; only a wrong answer clears it, so after an unavailable checker Return
    // can submit it again.
    state_.message = "Checking...";
    state_.notes.clear();
}

void Lock::finishCheck() {
    auth::VerifyResult result = check_.collect();
    for (const std::string& line : result.messages)
        logLine("the password check says: %s", line.c_str());
    state_.notes = result.messages;
    switch (result.kind) {
    case auth::VerifyResult::Kind::ok:
        logLine(result.expired ? "unlocked by the account password (it has expired and must be changed)"
                               : "unlocked by the account password");
        // The keeper is told first, so its covers come down (waited for up to a second) before
        // ours are released and the guard exits with status 3.
        keeper_.unlocked();
        cover_.release();
        std::exit(exitUnlockedByPassword);
    case auth::VerifyResult::Kind::wrong:
        logLine("wrong password");
        state_.message = "That password did not work.";
        typed_.clear(); // as the card empties its field
        state_.typedCharacters = 0;
        break;
    case auth::VerifyResult::Kind::unavailable:
        logLine("cannot check the password here (%s)", result.reason.c_str());
        state_.message = "Cannot check the password here (" + result.reason + ").";
        break;
    }
    prompt_.draw(state_);
}

} // namespace orbo::guard
