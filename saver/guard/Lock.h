// The guard after it took over: keeps its covers on top and the grabs held, reads the password
// from the keyboard, checks it (AuthCheck) and ends the lock for the right one only.
#pragma once

#include "saver/auth/SecretBuffer.h"
#include "saver/guard/AuthCheck.h"
#include "saver/guard/Cover.h"
#include "saver/guard/KeeperLink.h"
#include "saver/guard/PromptView.h"

#include <string>
#include <utility>

namespace orbo::guard {

class Lock {
public:
    Lock(Cover& cover, PromptView& prompt, KeeperLink& keeper)
        : cover_(cover), prompt_(prompt), keeper_(keeper) {}

    // The line under the masks until the first key.
    void say(std::string message) { state_.message = std::move(message); }
    [[noreturn]] void run();

private:
    void tick(bool reassert);
    void handleEvents();
    void key(XKeyEvent& event);
    void submit();
    void finishCheck();
    void giveUpCheck();

    Cover& cover_;
    PromptView& prompt_;
    KeeperLink& keeper_;
    AuthCheck check_;
    auth::SecretBuffer typed_;
    PromptState state_;
    int grabAttempts_ = 0;
    bool reportedHeld_ = false;
};

} // namespace orbo::guard
