#!/usr/bin/env bash
# The unlock card in the locked kiosk, typed into with xdotool, checked by the test PAM stack:
# a key opens it centred 90 px above the bottom with the field focused; a wrong password says
# so, empties and refocuses the field and is logged; Cancel holds the card off for 5 s; 25 s
# without input close it and the next key opens it at once; a 5 px drag leaves it, a 200 px drag
# moves it there for good (also after a restart); the right password ends the saver.
set -euo pipefail
source "$ORBO_RIG"
source "$(dirname "$0")/unlock-rig.sh"
unlock_setup "$1"
unlock_start_host
unlock_lock

# A key opens the card, centred, 90 px above the bottom, its field holding the keyboard.
unlock_open_card
read -r x y w h <<<"$(card_rect)"
echo "card at $x,$y, ${w}x$h"
[ $((x + w / 2)) -eq 640 ] || [ $((x + (w + 1) / 2)) -eq 640 ] || fail "the card is not centred ($x + $w/2)"
[ $((y + h)) -eq $((720 - 90)) ] || fail "the card's bottom is at $((y + h)), not 630"
unlock_wait_line authNote 'password box opened' 2
assert_no_desktop card-open
import -window root "$SHOTS/card.png"

# A wrong password: the message, an empty and focused field, a log line; the card stays.
unlock_type "not the password"
unlock_wait_line message '^That password did not work\.$' 5
saver_wait typed 0 2
saver_wait fieldFocus 1 2
[ "$(saver_status wrongTick)" = 1 ] || fail "wrongTick is $(saver_status wrongTick)"
unlock_wait_line authNote 'wrong password' 1
import -window root "$SHOTS/wrong-password.png"
xdotool type --delay 10 abc
saver_wait typed 3 2
echo "wrong password: message shown, field emptied and focused, typing reaches it again"

# Cancel: no card for 5 s, then the next key opens it.
read -r cancel_x cancel_y <<<"$(saver_status cancel | tr ',' ' ')"
cancelled_at="$(now_ms)" # a little before the application saw the click: elapsed times err long
xdotool mousemove "$cancel_x" "$cancel_y" click 1
saver_wait prompt 0 2
saver_wait typed -1 1
[ "$(saver_status paused)" = 0 ] || fail "the picture is still paused after Cancel"
while [ $(($(now_ms) - cancelled_at)) -lt 4000 ]; do
    xdotool key shift
    sleep 0.25
    [ "$(saver_status prompt)" = 0 ] || fail "a key opened the card $(($(now_ms) - cancelled_at)) ms after Cancel"
done
sleep "$(python3 -c "print(max(0, 5300 - ($(now_ms) - $cancelled_at)) / 1000)")"
unlock_open_card
echo "Cancel: no card for 5 s, then the next key opened it"

# Drags: 5 px leaves the card where it is, 200 px moves it and the place is kept.
read -r x y w h <<<"$(card_rect)"
grab_x=$((x + w / 2)) grab_y=$((y + h - 8)) # "Drag this box to move it"
xdotool mousemove "$grab_x" "$grab_y" mousedown 1 mousemove $((grab_x + 3)) $((grab_y + 4)) sleep 0.1 mouseup 1
sleep 0.4
[ "$(card_rect)" = "$x $y $w $h" ] || fail "a 5 px drag moved the card to $(card_rect)"
xdotool mousemove "$grab_x" "$grab_y" mousedown 1
for step in 50 100 150 200; do xdotool mousemove $((grab_x + step)) "$grab_y"; sleep 0.05; done
xdotool mouseup 1
sleep 0.4
[ "$(card_rect)" = "$((x + 200)) $y $w $h" ] || fail "the 200 px drag left the card at $(card_rect)"
import -window root "$SHOTS/dragged.png"
grep -q '^unlockOffsetX=200$' "$RIG_SETTINGS" || fail "the offset was not stored"
echo "drags: 5 px kept the card, 200 px moved it and stored unlockOffsetX=200"

# 25 s without input close the card; the next key opens it at once.
idle_from="$(now_ms)"
saver_wait prompt 0 28
closed_after=$(($(now_ms) - idle_from))
echo "the card closed after $closed_after ms without input"
[ "$closed_after" -ge 24000 ] || fail "the card closed after only $closed_after ms"
unlock_open_card
[ "$(card_rect)" = "$((x + 200)) $y $w $h" ] || fail "the next card is at $(card_rect), not where it was dragged"

# The right password ends the saver; the log says so.
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
unlock_wait_line authNote 'password accepted' 1
saver_wait keyboard 0 2
"$GRAB_PROBE" >/dev/null || fail "the keyboard is still held after the unlock"
echo "the right password ended the saver; log: $(unlock_line authNote)"

# The dragged place survives a restart.
kill "$HOST_PID"
wait "$HOST_PID" 2>/dev/null || true
unlock_start_host
unlock_lock
unlock_open_card
[ "$(card_rect)" = "$((x + 200)) $y $w $h" ] || fail "after a restart the card is at $(card_rect)"
import -window root "$SHOTS/after-restart.png"
unlock_type "$ORBO_TEST_PASSWORD"
saver_wait active 0 5
echo "card checks passed; screenshots in $SHOTS"
