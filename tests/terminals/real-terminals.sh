#!/usr/bin/env bash
# The program in a real terminal, kitty or xterm, under Xvfb, with real X key events (XTEST, through
# xdotool): how many waits each key ends and with which codes, through the key-code probe; the
# stopwatch itself with Esc as its first and second key; and after each run, that the terminal's
# keyboard flags are as before it (kitty answers the question) and that a key typed after it reaches
# the next reader as its legacy bytes.
#
# tests/terminals/real-terminals.sh kitty|xterm PROGRAM KEYCODES
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
terminal=$1
program=$2
keycodes=$3
require "the suite in real terminals" Xvfb xdotool "$terminal"

work=$(mktemp -d)
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A display of its own: Xvfb picks a free number and writes it down.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$work/display" 2> "$work/xvfb.log" &
server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
export DISPLAY=:$(cat "$work/display")

# The terminal runs a command of the suite's: kitty with none of its own shortcuts, so that Ctrl+Tab
# and the rest reach the program, and with software GL; xterm with Alt sending ESC before the key,
# the setting the README's limits table speaks of.
start_terminal() {
  case $terminal in
  kitty)
    LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o clear_all_shortcuts=yes -o confirm_os_window_close=0 \
      sh "$@" > "$work/terminal.log" 2>&1 &
    ;;
  xterm)
    xterm -xrm 'XTerm*metaSendsEscape: true' -e sh "$@" > "$work/terminal.log" 2>&1 &
    ;;
  esac
  terminal_pid=$!
  window=$(xdotool search --sync --onlyvisible --pid "$terminal_pid" | head -n 1)
  # No window manager: the focus is set by hand, and the pointer put inside, where the keys go.
  xdotool windowfocus --sync "$window"
  xdotool mousemove --window "$window" 20 20
}

# The terminal ends with its command; one that hangs is ended after ten seconds.
end_terminal() {
  for _ in $(seq 100); do
    kill -0 "$terminal_pid" 2> /dev/null || break
    sleep 0.1
  done
  kill "$terminal_pid" 2> /dev/null || true
  wait "$terminal_pid" 2> /dev/null || true
}

# What the command inside the terminal does once the program has ended: asks the terminal for its
# keyboard flags (kitty answers, xterm does not), then reads the key typed next, raw.
after_run='
stty raw -echo
printf "\033[?u"
dd bs=1 count=5 2> /dev/null | od -An -tx1 | tr -d " \n" > "$1.flags"
dd bs=1 count=1 2> /dev/null | od -An -tx1 | tr -d " \n" > "$1.after"
stty sane
'

# Waits until the file exists, up to ten seconds.
wait_for_file() {
  for _ in $(seq 100); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# The flags the terminal answered after the run, and the key typed after it.
check_after_run() {
  local name=$1 run=$2
  if [ "$terminal" = kitty ]; then
    # kitty answers the question with the flags in force: none.
    sleep 0.3
  else
    # xterm answers nothing: five bytes of the next keys stand in for the answer.
    xdotool key a a a a a
  fi
  xdotool key ctrl+c
  wait_for_file "$run.after" || { fail "$name: the command after the run did not end"; return; }
  [ "$terminal" != kitty ] || [ "$(cat "$run.flags")" = "1b5b3f3075" ] ||
    fail "$name: kitty's flags after the run: $(cat "$run.flags"), not CSI ? 0 u"
  [ "$(cat "$run.after")" = "03" ] || fail "$name: Ctrl+C after the run reached the reader as $(cat "$run.after")"
}

# One key of the table a run of the probe each: its codes, before the marker z (122), which no case
# types.
# Keys: xdotool's names. Num Lock is off at the start; a case that names num_lock turns it on first
# and off after.
cases="$(dirname "$0")/$terminal.cases"
while IFS='|' read -r keys lock expected; do
  case $keys in '' | '#'*) continue ;; esac
  keys=${keys%% } expected=${expected# } lock=${lock// /}
  run="$work/run.$RANDOM"
  # The probe in the background of the terminal's shell, which has no job control: it stays in the
  # foreground group and reads the terminal, and its process can be ended from here.
  start_terminal -c "$keycodes > $run.codes & echo \$! > $run.pid; wait \$!; $after_run" sh "$run"
  sleep 0.5
  [ "$lock" = num_lock ] && xdotool key Num_Lock
  # shellcheck disable=SC2086
  xdotool key $keys
  sleep 0.3
  xdotool key z
  for _ in $(seq 50); do
    grep -q '^122$' "$run.codes" 2> /dev/null && break
    sleep 0.1
  done
  [ "$lock" = num_lock ] && xdotool key Num_Lock
  kill -TERM "$(cat "$run.pid")" 2> /dev/null || true
  got=$(sed -n '/^122$/q;p' "$run.codes" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "$expected" ] || fail "$keys${lock:+ ($lock)}: codes [$got], expected [$expected]"
  check_after_run "$keys${lock:+ ($lock)}" "$run"
  end_terminal
done < "$cases"

# The stopwatch itself: Esc as the first key, then as the second, each ending its wait at once; then
# a letter, and the report; the output in a file.
run="$work/stopwatch"
start_terminal -c "$program > $run.output; echo \$? > $run.status; $after_run" sh "$run"
sleep 0.5
xdotool key Escape
sleep 0.3
grep -q 'seconda volta' "$run.output" || fail "the stopwatch: Esc as the first key did not end the first wait"
xdotool key Escape
sleep 0.3
grep -q 'secondi' "$run.output" || fail "the stopwatch: Esc as the second key did not end the second wait"
xdotool key a
wait_for_file "$run.status" || fail "the stopwatch: the last key did not end the run"
[ "$(cat "$run.status" 2> /dev/null)" = 0 ] || fail "the stopwatch ended with $(cat "$run.status" 2> /dev/null)"
check_after_run "the stopwatch" "$run"
end_terminal

if [ "$failures" -ne 0 ]; then
  echo "$failures failures in $terminal"
  exit 1
fi
echo "ok: every key in $terminal"
