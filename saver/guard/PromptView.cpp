// Drawing of the guard's prompt and translation of its keys.
#include "saver/guard/PromptView.h"

#include "saver/auth/AccountPassword.h"
#include "saver/guard/GuardLog.h"

#include <X11/keysym.h>
#include <algorithm>

namespace orbo::guard {
namespace {

// The band of title, masks and message is 130 px high, and each note adds a 26 px line under it.
// At most 40 masks are drawn, so a longer password still shows 40.
constexpr int boxHeight = 130;
constexpr int noteLineHeight = 26;
constexpr std::size_t maxMasks = 40;
const char* const promptTitle = "Enter your password to unlock";
const char* const maskGlyph = "\xE2\x97\x8F"; // U+25CF BLACK CIRCLE

// Alpha is fixed at full, so the text is opaque. The channels are 16-bit, so 0xFFFF is full
// intensity.
XftColor allocColour(Display* display, int screen, unsigned short r, unsigned short g, unsigned short b) {
    XRenderColor value{r, g, b, 0xFFFF};
    XftColor colour{};
    XftColorAllocValue(display, DefaultVisual(display, screen), DefaultColormap(display, screen), &value,
                       &colour);
    return colour;
}

} // namespace

// Nothing is freed if open never ran or the display is gone. The input context is destroyed before
// its input method, since the context belongs to that method.
PromptView::~PromptView() {
    if (!cover_ || !cover_->display()) return;
    Display* display = cover_->display();
    if (inputContext_) XDestroyIC(inputContext_);
    if (inputMethod_) XCloseIM(inputMethod_);
    for (Surface& s : surfaces_)
        if (s.draw) XftDrawDestroy(s.draw);
    for (XftFont* f : titleFonts_)
        if (f) XftFontClose(display, f);
    for (XftFont* f : maskFonts_)
        if (f) XftFontClose(display, f);
}

// Fonts and colours are kept one per X screen and indexed by screen number in draw. A font that
// fails to open stays in its place as null, so the indexes still line up, and drawCentred skips
// it. There is one Xft draw per cover window. This must run before draw or translate, which both
// use cover_.
void PromptView::open(Cover& cover) {
    cover_ = &cover;
    Display* display = cover.display();
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        titleFonts_.push_back(XftFontOpenName(display, screen, "sans-serif:pixelsize=22"));
        maskFonts_.push_back(XftFontOpenName(display, screen, "sans-serif:pixelsize=18"));
        if (!titleFonts_.back() || !maskFonts_.back())
            logLine("no font for screen %d: the prompt has no text", screen);
        textColours_.push_back(allocColour(display, screen, 0xE8E8, 0xEAEA, 0xEDED));
        messageColours_.push_back(allocColour(display, screen, 0xFFFF, 0x8C8C, 0x8C8C));
        noteColours_.push_back(allocColour(display, screen, 0x8B8B, 0x9292, 0x9C9C));
    }
    for (const CoverWindow& w : cover.windows())
        surfaces_.push_back({w.screen, w.window,
                             XftDrawCreate(display, w.window, DefaultVisual(display, w.screen),
                                           DefaultColormap(display, w.screen))});
    // The local input method only: compose sequences and dead keys (the caller runs XFilterEvent),
    // but no input-method server in between.
    if (!XSupportsLocale()) logLine("Xlib does not support this locale; dead keys may type nothing");
    // Must be set before XOpenIM for the modifier to apply to it.
    XSetLocaleModifiers("@im=none");
    inputMethod_ = XOpenIM(display, nullptr, nullptr, nullptr);
    // The first cover window serves as both the client window and the focus window of the context.
    if (inputMethod_ && !cover.windows().empty()) {
        Window window = cover.windows().front().window;
        inputContext_ = XCreateIC(inputMethod_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                                  XNClientWindow, window, XNFocusWindow, window, nullptr);
        if (inputContext_) XSetICFocus(inputContext_);
    }
    if (!inputContext_) logLine("no input method; keys are read as Latin-1");
}

// The xOff of the extents is the text's advance width, so starting at centreX - xOff/2 centres it:
// 200 px of text at centreX 960 starts at 860.
void PromptView::drawCentred(Surface& surface, XftFont* font, XftColor* colour, const std::string& text,
                             int centreX, int baseline) {
    if (!font || text.empty()) return;
    XGlyphInfo extents{};
    const auto* bytes = reinterpret_cast<const FcChar8*>(text.data());
    XftTextExtentsUtf8(cover_->display(), font, bytes, static_cast<int>(text.size()), &extents);
    XftDrawStringUtf8(surface.draw, colour, font, centreX - extents.xOff / 2, baseline, bytes,
                      static_cast<int>(text.size()));
}

// For each monitor on each cover window's screen, clears the band, then draws the title at top+30,
// the masks at +72, the message at +112, and each note 26 px further down. For a 1920x1080 monitor
// at 0,0, centreX is 960 and top is 540 - 65 = 475.
void PromptView::draw(const PromptState& state) {
    Display* display = cover_->display();
    std::string masks;
    for (std::size_t i = 0; i < std::min(state.typedCharacters, maxMasks); ++i)
        masks += maskGlyph;
    for (Surface& surface : surfaces_) {
        for (const Rect& m : cover_->monitors(surface.screen)) {
            int centreX = m.x + m.width / 2;
            int top = m.y + m.height / 2 - boxHeight / 2;
            // The band of the longest prompt, so that a shorter one leaves nothing behind.
            int height = boxHeight + static_cast<int>(auth::maxCheckMessages) * noteLineHeight;
            XClearArea(display, surface.window, m.x, top, m.width, height, False);
            drawCentred(surface, titleFonts_[surface.screen], &textColours_[surface.screen], promptTitle,
                        centreX, top + 30);
            drawCentred(surface, maskFonts_[surface.screen], &textColours_[surface.screen], masks, centreX,
                        top + 72);
            drawCentred(surface, maskFonts_[surface.screen], &messageColours_[surface.screen], state.message,
                        centreX, top + 112);
            for (std::size_t i = 0; i < state.notes.size(); ++i)
                drawCentred(surface, maskFonts_[surface.screen], &noteColours_[surface.screen],
                            state.notes[i], centreX, top + 112 + noteLineHeight * static_cast<int>(i + 1));
        }
    }
    XFlush(display);
}

// With an input context, the lookup gets size-1 bytes so one byte stays spare. An overflow or no
// result gives length 0. XLookupChars means text without a keysym, so the keysym is cleared and
// only the text test below applies.
PromptView::Key PromptView::translate(XKeyEvent& event, char* buffer, int size, int* length) {
    KeySym keysym = NoSymbol;
    *length = 0;
    if (inputContext_) {
        Status status = 0;
        *length = Xutf8LookupString(inputContext_, &event, buffer, size - 1, &keysym, &status);
        if (status == XBufferOverflow || status == XLookupNone) *length = 0;
        if (status == XLookupChars) keysym = NoSymbol;
    } else {
        char latin1[8];
        int n = XLookupString(&event, latin1, sizeof latin1, &keysym, nullptr);
        // Latin-1 is turned into UTF-8, one byte below 0x80 and two above. For example, 0xE9
        // becomes 0xC3 0xA9. The loop runs only while two bytes plus a spare one still fit.
        for (int i = 0; i < n && *length + 2 < size; ++i) {
            auto c = static_cast<unsigned char>(latin1[i]);
            if (c < 0x80) {
                buffer[(*length)++] = static_cast<char>(c);
            } else {
                buffer[(*length)++] = static_cast<char>(0xC0 | (c >> 6));
                buffer[(*length)++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
    }
    // These keys are checked before Control, so Ctrl+Return still submits.
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter:
        return Key::submit;
    case XK_BackSpace:
        return Key::backspace;
    case XK_Escape:
        return Key::clearAll;
    default:
        break;
    }
    // Ctrl+U clears, and every other Control combination is ignored so that it never enters the
    // password.
    if ((event.state & ControlMask) && (keysym == XK_u || keysym == XK_U)) return Key::clearAll;
    if (event.state & ControlMask) return Key::ignored;
    // Text must start with a byte of 0x20 or more that is not DEL, so Tab and other control
    // characters are ignored while UTF-8 lead bytes pass.
    if (*length > 0 && static_cast<unsigned char>(buffer[0]) >= 0x20 && buffer[0] != 0x7F) return Key::text;
    return Key::ignored;
}

} // namespace orbo::guard
