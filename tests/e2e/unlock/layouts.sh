#!/usr/bin/env bash
# Passwords typed through the keyboard layout, as people type them, key by key (keycodes, so the
# layout in force decides the characters): "café" on US-International with the dead key (´ then e,
# not the é key), and "пароль" on the Russian layout reached by a layout switch (us,ru, second
# group locked). Each unlocks the card, and each unlocks the guard that took over from a killed
# application. Xorg with the dummy driver: Xvfb here ignores setxkbmap.
set -euo pipefail
export ORBO_TEST_PASSWORD="café"
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1" --two-screens

set_password() { printf '%s:%s:orbo-visualizer\n' "$ORBO_TEST_USER" "$1" >"$RIG_PAM_DIR/passdb"; }
key_is() { xmodmap -pke | grep -q "^keycode  $1 = $2"; } # KEYCODE KEYSYMS
us_intl() {
    setxkbmap -layout us -variant intl
    "$X_CLIENT" lock-group 0 >/dev/null
    rig_wait_for 3 key_is 48 dead_acute ||
        fail "US-International is not in force: $(xmodmap -pke | grep '^keycode  48 =')"
}
us_ru() {
    setxkbmap -layout us,ru
    rig_wait_for 3 key_is 42 'g G Cyrillic_pe' ||
        fail "the Russian layout is not loaded: $(xmodmap -pke | grep '^keycode  42 =')"
    "$X_CLIENT" lock-group 1 >/dev/null || fail "cannot switch to the second layout"
}
# c a f, the key right of ; (dead acute on US-International), e, Return
cafe_with_dead_key() { "$X_CLIENT" keys 54 38 41 48 26 36; }
# the keys of g f h j k m (п а р о л ь on the Russian layout), Return
parol_on_russian_keys() { "$X_CLIENT" keys 42 41 43 44 45 58 36; }

# The card.
us_intl
unlock_start_host
unlock_lock
unlock_open_card
cafe_with_dead_key
rig_wait_for 5 saver_status_is active 0 || fail "the card refused café typed with the dead key ($(unlock_line message))"
echo "card: café typed with dead_acute e unlocked"

set_password "пароль"
us_ru
unlock_lock
unlock_open_card
parol_on_russian_keys
rig_wait_for 5 saver_status_is active 0 || fail "the card refused пароль typed on the Russian layout ($(unlock_line message))"
echo "card: пароль typed on the Russian layout unlocked"

# The guard.
unlock_guard_takes_over
guard="$GUARD"
parol_on_russian_keys
unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password" 5 ||
    fail "the guard refused пароль typed on the Russian layout"
echo "guard: пароль typed on the Russian layout unlocked"

set_password "café"
us_intl
unlock_start_host
unlock_guard_takes_over
guard="$GUARD"
cafe_with_dead_key
unlock_wait_log "orbo-lock-guard\[$guard\].*unlocked by the account password" 5 ||
    fail "the guard refused café typed with the dead key"
echo "guard: café typed with dead_acute e unlocked"
