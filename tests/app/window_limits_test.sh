#!/usr/bin/env bash
# Resizes the running application's window from outside, as another program can, far beyond its
# largest size and below its smallest: the application lives on, the window goes back within its
# limits and the panel shows the artwork at the size it settles at.
#
#   window_limits_test.sh APPLICATION CHECKER SCREENSHOT_DIR
set -euo pipefail
. "$(dirname "$0")/../../tools/xvfb-session.sh"

app=$1
checker=$2
shots=$3
mkdir -p "$shots"

work=$(mktemp -d)
mkdir -p "$work/home"
app_pid=""
xvfb_pid=""

cleanup()
{
    [ "$BASHPID" = "$$" ] || return 0   # not in command substitutions
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail()
{
    echo "FAILED: $*" >&2
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
    exit 1
}

start_xvfb "$work" 1600x1200x24 || fail "Xvfb did not start"

HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
app_pid=$!

wait_for 30 has_panel || fail "the application's window did not appear"
wait_for 10 panel_is 879x646 || fail "the panel is $(size_of "$(panel_window)"), not 879x646"

# The window's border around the editor (title bar, input-muted bar) stays as it is.
top=$(top_window)
read -r w0 h0 < <(size_of "$top" | tr x ' ')
border_w=$((w0 - 879))
border_h=$((h0 - 646))
largest="$((1142 + border_w))x$((839 + border_h))"
smallest="$((615 + border_w))x$((452 + border_h))"

window_is() { [ "$(size_of "$top")" = "$1" ]; }
alive() { kill -0 "$app_pid" 2>/dev/null; }

# width height window-size panel-size: the size another program asks for, and where it settles.
# The second far-too-large request finds the editor at its largest already.
while read -r width height window panel; do
    xdotool windowsize "$top" "$width" "$height"
    wait_for 20 window_is "$window" || { alive || fail "the application died after a resize to ${width}x${height}"; \
        fail "after a resize to ${width}x${height} the window is $(size_of "$top"), not $window"; }
    wait_for 10 panel_is "$panel" || fail "after a resize to ${width}x${height} the panel is $(size_of "$(panel_window)"), not $panel"
    alive || fail "the application died after a resize to ${width}x${height}"
done <<CASES
32767 32767 $largest 1142x840
32767 32767 $largest 1142x840
500 400 $smallest 615x452
24000 24000 $largest 1142x840
CASES

# The panel is drawn whole at the size it settled at.
capture_ok() { /usr/bin/import -window "$(panel_window)" "$shots/panel_settled.png" && "$checker" "$shots/panel_settled.png" 0 >/dev/null; }
wait_for 10 capture_ok || { "$checker" "$shots/panel_settled.png" 0 || true; fail "the panel does not show the artwork after the resizes"; }
alive || fail "the application died"
echo "window limits held"
