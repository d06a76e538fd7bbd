# Shell functions shared by the scripts that run the application on a private display.
# Source it; it defines:
#   wait_for SECONDS COMMAND...   runs COMMAND until it succeeds, starting no new try after SECONDS
#   start_xvfb WORKDIR GEOMETRY   starts Xvfb on a free display, sets xvfb_pid and DISPLAY
#   top_window, panel_window      the application's window, and the OpenGL-rendered panel in it
#   size_of WINDOW, origin_of WINDOW, panel_is WIDTHxHEIGHT, has_panel, menu_open, menus_open N
#   choose_130_percent            right-clicks the bare panel and chooses "Window size" > "130%"
#   start_application APP         for a test script: a private display and home folder (in $work),
#                                 APP started there (app_pid), cleaned up on exit, its panel shown
#   fail MESSAGE...               ends a test script with the message and the application's log

wait_for()
{
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        wake_application
        sleep 0.1
    done
}

# The framework reads its display connection only when data arrives there, while its own
# synchronous requests (from the message thread and the OpenGL render thread) can take in events
# that then wait unread until the next one arrives; in a live session the pointer's next move is
# that event. Between tries, a property change on the application's window stands in for it.
wake_application()
{
    local top
    top=$(top_window)
    [ -z "$top" ] || xprop -id "$top" -f _SPOOLWARP_WAKE 8s -set _SPOOLWARP_WAKE 1 2>/dev/null || true
}

start_xvfb()
{
    local work=$1 geometry=$2
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "$geometry" 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_for 10 test -s "$work/display" || return 1
    export DISPLAY=":$(head -n1 "$work/display")"
}

top_window() { xdotool search --name '^Spoolwarp$' 2>/dev/null | head -n1 || true; }

# The OpenGL-rendered panel is the top-level window's one child window.
panel_window()
{
    local top
    top=$(top_window)
    [ -n "$top" ] || return 0
    xwininfo -children -id "$top" 2>/dev/null | awk '/^ +0x/ { print $1; exit }' || true
}

size_of() { xwininfo -id "$1" 2>/dev/null | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }' || true; }
origin_of() { xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x, y }'; }
panel_is() { [ "$(size_of "$(panel_window)")" = "$1" ]; }
has_panel() { [ -n "$(panel_window)" ]; }
menu_open() { xdotool search --name '^menu$' >/dev/null 2>&1; }
menus_open() { [ "$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | wc -l)" -eq "$1" ]; }

# The menu opens at the pointer; its keys: down to "Window size", into it, down to "130%". The
# application handles the keys in order; only the submenu's window is waited for, as it opens.
choose_130_percent()
{
    local attempt
    for attempt in 1 2 3; do
        try_130_percent && return 0
        wait_for 10 close_menus || return 1   # a key the menu never saw: as a user would, try again
    done
    return 1
}

try_130_percent()
{
    local px py
    read -r px py < <(origin_of "$(panel_window)")
    xdotool mousemove $((px + 40)) $((py + 40)) click 3
    wait_for 20 menus_open 1 || return 1
    xdotool key Down Right
    wait_for 20 menus_open 2 || return 1
    xdotool key Down Down Down Down Down Down Return
    wait_for 20 panel_is 1142x840
}

close_menus() { menu_open && xdotool key Escape; ! menu_open; }

fail()
{
    echo "FAILED: $*" >&2
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log" >&2
    exit 1
}

start_application()
{
    work=$(mktemp -d)
    mkdir -p "$work/home"
    app_pid=""
    xvfb_pid=""
    trap stop_application EXIT

    start_xvfb "$work" 1600x1200x24 || fail "Xvfb did not start"

    HOME="$work/home" "$1" >"$work/app.log" 2>&1 &
    app_pid=$!

    wait_for 30 has_panel || fail "the application's window did not appear"
    wait_for 20 panel_is 879x646 || fail "the panel is $(size_of "$(panel_window)"), not 879x646"
}

stop_application()
{
    [ "$BASHPID" = "$$" ] || return 0   # not in command substitutions
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
