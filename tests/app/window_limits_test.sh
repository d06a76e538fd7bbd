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

start_application "$app"

# The window's border around the editor (title bar, input-muted bar) stays as it is.
top=$(top_window)
read -r w0 h0 < <(size_of "$top" | tr x ' ')
border_w=$((w0 - 879))
border_h=$((h0 - 646))
largest="$((1142 + border_w))x$((839 + border_h))"
smallest="$((615 + border_w))x$((452 + border_h))"

alive() { kill -0 "$app_pid" 2>/dev/null; }

# The window within the limits, and the panel filling it but for the border.
settled()
{
    local w h pw ph
    read -r w h < <(size_of "$top" | tr x ' ')
    read -r pw ph < <(size_of "$(panel_window)" | tr x ' ')
    [ "$w" -ge $((615 + border_w)) ] && [ "$w" -le $((1142 + border_w)) ] \
        && [ "$h" -ge $((452 + border_h)) ] && [ "$h" -le $((839 + border_h)) ] \
        && [ "$pw" -eq $((w - border_w)) ] && [ "$pw" -le 1142 ] && [ "$ph" -le 840 ]
}

# The sizes another program asks for: far too large (twice: the second finds the window where the
# first left it), too small, and too large again. Wherever it settles, it is within the limits.
for size in 32767x32767 32767x32767 500x400 24000x24000; do
    xdotool windowsize "$top" "${size%x*}" "${size#*x}"
    wait_for 20 settled || { alive || fail "the application died after a resize to $size"; \
        fail "after a resize to $size the window is $(size_of "$top") and the panel $(size_of "$(panel_window)"), not within $smallest to $largest"; }
    alive || fail "the application died after a resize to $size"
done

# The panel is drawn whole at the size it settled at.
capture_ok() { /usr/bin/import -window "$(panel_window)" "$shots/panel_settled.png" && "$checker" "$shots/panel_settled.png" 0 >/dev/null; }
wait_for 10 capture_ok || { "$checker" "$shots/panel_settled.png" 0 || true; fail "the panel does not show the artwork after the resizes"; }
alive || fail "the application died"
echo "window limits held"
