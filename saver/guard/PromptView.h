// The guard's password prompt, drawn with Xft on every monitor of every cover window: the line
// "Enter your password to unlock", one mask character per typed character, a message line, and
// the lines the password check's PAM stack said, if any.
// Also turns key presses into text through a local input method (no input-method server sees
// the keys: "@im=none").
#pragma once

#include "saver/guard/Cover.h"

#include <X11/Xft/Xft.h>
#include <string>
#include <vector>

namespace orbo::guard {

struct PromptState {
    std::size_t typedCharacters = 0;
    std::string message;            // "Checking...", "That password did not work.", ...
    std::vector<std::string> notes; // what the password check's stack said, under the message
};

class PromptView {
public:
    enum class Key { ignored, text, backspace, clearAll, submit };

    PromptView() = default;
    ~PromptView();
    PromptView(const PromptView&) = delete;
    PromptView& operator=(const PromptView&) = delete;

    void open(Cover& cover);
    void draw(const PromptState& state);
    // UTF-8 text of a text key is written to buffer (size bytes) and its length to *length; the
    // caller wipes it after use.
    Key translate(XKeyEvent& event, char* buffer, int size, int* length);

private:
    struct Surface {
        int screen = 0;
        Window window = 0;
        XftDraw* draw = nullptr;
    };
    void drawCentred(Surface& surface, XftFont* font, XftColor* colour, const std::string& text, int centreX,
                     int baseline);

    Cover* cover_ = nullptr;
    std::vector<Surface> surfaces_;
    std::vector<XftFont*> titleFonts_, maskFonts_; // one per X screen
    std::vector<XftColor> textColours_, messageColours_, noteColours_;
    XIM inputMethod_ = nullptr;
    XIC inputContext_ = nullptr;
};

} // namespace orbo::guard
