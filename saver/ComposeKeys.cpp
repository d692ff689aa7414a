// The compose state machine over libxkbcommon's compose tables.
#include "saver/ComposeKeys.h"

#include "saver/SaverLog.h"
#include "saver/auth/SecretBuffer.h"

#include <clocale>
#include <xkbcommon/xkbcommon-compose.h>

namespace orbo {

ComposeKeys::ComposeKeys() {
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context_) return;
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    // Tries the locale's compose table, then the "C" one, skipping a null locale name; if both
    // fail, state_ stays null and feed passes every key.
    for (const char* name : {locale, "C"}) {
        if (!name) continue;
        table_ = xkb_compose_table_new_from_locale(context_, name, XKB_COMPOSE_COMPILE_NO_FLAGS);
        if (table_) break;
    }
    if (table_) state_ = xkb_compose_state_new(table_, XKB_COMPOSE_STATE_NO_FLAGS);
    if (!state_) qCWarning(lcSaver) << "no compose table: dead keys in the password field type nothing";
}

ComposeKeys::~ComposeKeys() {
    xkb_compose_state_unref(state_); // holds the last sequence's keysyms: gone with it
    xkb_compose_table_unref(table_);
    xkb_context_unref(context_);
}

ComposeKeys::Result ComposeKeys::feed(std::uint32_t keysym, char* utf8) {
    utf8[0] = '\0';
    if (!state_ || keysym == XKB_KEY_NoSymbol) return Result::pass;
    // Keysyms the table ignores, such as modifiers, pass without touching a sequence in progress.
    if (xkb_compose_state_feed(state_, keysym) == XKB_COMPOSE_FEED_IGNORED) return Result::pass; // a modifier
    switch (xkb_compose_state_get_status(state_)) {
    case XKB_COMPOSE_COMPOSING:
        return Result::swallowed;
    case XKB_COMPOSE_COMPOSED: {
        const int n = xkb_compose_state_get_utf8(state_, utf8, maxBytes);
        // Reset before returning so the next key starts a new sequence; the text has already been
        // copied into utf8.
        xkb_compose_state_reset(state_);
        // The returned count is the length the text needed, as with snprintf, so maxBytes or more
        // means it was cut short; the partial bytes are then wiped and the key swallowed.
        if (n <= 0 || static_cast<std::size_t>(n) >= maxBytes) {
            auth::wipeBytes(utf8, maxBytes);
            utf8[0] = '\0';
            return Result::swallowed;
        }
        return Result::composed;
    }
    case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(state_);
        return Result::swallowed;
    case XKB_COMPOSE_NOTHING:
        break;
    }
    return Result::pass;
}

void ComposeKeys::reset() {
    if (state_) xkb_compose_state_reset(state_);
}

} // namespace orbo
