// Dead keys and compose sequences for the password field, done here rather than by an input
// method: the keys go to no input-method server or popup, yet ´ then e gives é exactly as in
// every other X program. The sequences are the X ones for the user's locale (its Compose file,
// ~/.XCompose, $XCOMPOSEFILE), read through libxkbcommon; a sequence that breaks swallows the key
// that broke it, as Xlib does.
//
//   ComposeKeys compose;
//   char utf8[ComposeKeys::maxBytes];
//   switch (compose.feed(event->nativeVirtualKey(), utf8)) {   // the key's keysym
//   case ComposeKeys::Result::pass:      ... the key's own text ...
//   case ComposeKeys::Result::swallowed: ... nothing ...
//   case ComposeKeys::Result::composed:  ... utf8 (NUL-terminated; wipe it afterwards) ...
//   }
#pragma once

#include <cstddef>
#include <cstdint>

struct xkb_context;
struct xkb_compose_table;
struct xkb_compose_state;

namespace orbo {

class ComposeKeys {
public:
    static constexpr std::size_t maxBytes = 64;
    enum class Result { pass, swallowed, composed };

    ComposeKeys();
    ~ComposeKeys();
    ComposeKeys(const ComposeKeys&) = delete;
    ComposeKeys& operator=(const ComposeKeys&) = delete;

    // False when no compose table could be read: every key then passes.
    bool available() const { return state_ != nullptr; }
    // One key press's keysym (0: the key has none, it passes). `utf8` (maxBytes) receives the
    // text of a completed sequence.
    Result feed(std::uint32_t keysym, char* utf8);
    // Drops a sequence in progress.
    void reset();

private:
    xkb_context* context_ = nullptr;
    xkb_compose_table* table_ = nullptr;
    xkb_compose_state* state_ = nullptr;
};

} // namespace orbo
