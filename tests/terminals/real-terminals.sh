#!/usr/bin/env bash
# The program in a real terminal under Xvfb, with real X key events (XTEST, through xdotool): how
# many waits each key ends and with which codes, through the key-code probe, where the terminal has
# a cases file; the stopwatch itself with Esc as its first and second key; its four lines on the
# screen below the command's; two runs in a pipeline, neither ending before its keys; a run that
# bash leaves in an orphaned group; and after each run, that the terminal's keyboard flags are as
# before it (kitty answers the question) and that a key typed after it reaches the next reader as
# its legacy bytes.
#
# tests/terminals/real-terminals.sh kitty|xterm|st|terminology PROGRAM KEYCODES
set -euo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
terminal=$1
program=$2
keycodes=$3
# Debian names st's program stterm.
command=$terminal
[ "$terminal" = st ] && command=stterm
require "the suite in real terminals" Xvfb xdotool bash "$command"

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

# The terminal runs the script RUN.sh with SHELL, a file rather than a command line, so that the
# commands need no quoting for any terminal's -e: kitty with none of its own shortcuts, so that
# Ctrl+Tab and the rest reach the program, and with software GL; xterm with Alt sending ESC before
# the key, the setting the README's limits table speaks of; terminology with a home of its own,
# where it keeps its settings, and without the first run's wizard, which would take the keys.
# start_terminal SHELL RUN
start_terminal() {
  case $terminal in
  kitty)
    LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o clear_all_shortcuts=yes -o confirm_os_window_close=0 \
      "$1" "$2.sh" > "$work/terminal.log" 2>&1 &
    ;;
  xterm)
    xterm -xrm 'XTerm*metaSendsEscape: true' -e "$1" "$2.sh" > "$work/terminal.log" 2>&1 &
    ;;
  st)
    stterm -e "$1" "$2.sh" > "$work/terminal.log" 2>&1 &
    ;;
  terminology)
    mkdir -p "$work/home"
    HOME=$work/home terminology --no-wizard=true -e "$1" "$2.sh" > "$work/terminal.log" 2>&1 &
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

# The lines of a script inside the terminal once the program has ended: they say that they are
# ready, ask the terminal for its keyboard flags (kitty answers, the others do not), then read the
# key typed next, raw.
# after_run RUN
after_run() {
  cat << EOF
stty raw -echo
: > $1.ready
printf '\033[?u'
dd bs=1 count=5 2> /dev/null | od -An -tx1 | tr -d ' \n' > $1.flags
dd bs=1 count=1 2> /dev/null | od -An -tx1 | tr -d ' \n' > $1.after
stty sane
EOF
}

# The lines that add where the cursor stands, ROW;COLUMN as the terminal reports it, to RUN.cursor.
# cursor_report RUN
cursor_report() {
  cat << EOF
stty raw -echo
printf '\033[6n'
answer=
while [ "\${answer%R}" = "\$answer" ]; do answer=\$answer\$(dd bs=1 count=1 2> /dev/null); done
stty sane
echo "\${answer#*[}" >> $1.cursor
EOF
}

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
  wait_for_file "$run.ready" || { fail "$name: the command after the run did not start"; return; }
  if [ "$terminal" = kitty ]; then
    # kitty answers the question with the flags in force: none.
    sleep 0.3
  else
    # The others answer nothing: five bytes of the next keys stand in for the answer.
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
[ -e "$cases" ] || cases=/dev/null
while IFS='|' read -r keys lock expected; do
  case $keys in '' | '#'*) continue ;; esac
  keys=${keys%% } expected=${expected# } lock=${lock// /}
  run="$work/run.$RANDOM"
  # The probe in the background of the terminal's shell, which has no job control: it stays in the
  # foreground group and reads the terminal, and its process can be ended from here.
  {
    echo "$keycodes > $run.codes & echo \$! > $run.pid; wait \$!"
    after_run "$run"
  } > "$run.sh"
  start_terminal sh "$run"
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
{
  echo "$program > $run.output; echo \$? > $run.status"
  after_run "$run"
} > "$run.sh"
start_terminal sh "$run"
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

# The stopwatch's four lines on the screen, below three of the script's. st and terminology read
# CSI ? u as a restore of the cursor, to where it was last saved (the top of the screen here), and
# would write the second prompt and the report over other lines, had the question not saved the
# cursor first. So the cursor stands four lines below where it stood before the run, at the start of
# its line.
run="$work/screen"
{
  echo "printf 'one\ntwo\nthree\n'"
  cursor_report "$run"
  echo "$program; echo \$? > $run.status"
  cursor_report "$run"
  after_run "$run"
} > "$run.sh"
start_terminal sh "$run"
sleep 0.5
for key in a b c; do
  xdotool key $key
  sleep 0.3
done
wait_for_file "$run.ready" || fail "the screen: the last key did not end the run"
cursor=$(tr '\n' ' ' < "$run.cursor" 2> /dev/null || true)
[ "$cursor" = "4;1R 8;1R " ] || fail "the screen: the cursor stood at [$cursor] before and after the run, not [4;1R 8;1R ]"
check_after_run "the screen" "$run"
end_terminal

# Two runs in a pipeline read the one terminal, as in cronometro | cronometro: each ends at its third
# key, so no byte of the terminal's answers may be a key of either: neither ends before the keys,
# and not both before the sixth. tee keeps the first one's output, and writes it to its file even
# where the second has ended.
run="$work/pipeline"
{
  echo "{ $program; echo \$? > $run.first-status; } | tee -p $run.first | $program > $run.output"
  echo "echo \$? > $run.status"
  after_run "$run"
} > "$run.sh"
start_terminal sh "$run"
# Past the question's bound and the wait of the run that lets the other's answers pass.
sleep 2.5
[ ! -e "$run.first-status" ] && [ ! -e "$run.status" ] || fail "the pipeline: a run ended before its keys"
for key in a b c d e; do
  xdotool key $key
  sleep 0.3
done
[ ! -e "$run.status" ] || fail "the pipeline: both runs had ended at the fifth key"
xdotool key f
wait_for_file "$run.status" || fail "the pipeline: the sixth key did not end both runs"
grep -q 'secondi' "$run.first" || fail "the pipeline: the first run wrote no report"
grep -q 'secondi' "$run.output" || fail "the pipeline: the second run wrote no report"
check_after_run "the pipeline" "$run"
end_terminal

# A run that bash leaves in an orphaned group, as in sh -c 'cronometro & sleep 1' typed at bash's
# prompt: bash's job control takes the terminal back when sh ends, and its line editor sets a mode of
# its own at the prompt, one that reads keys as they come; the run, in the background now, ends
# within a second, by job control's refusal (status 1). Its keyboard flags go with it, so that
# Ctrl+C reaches the next reader as 03. The commands are typed, since bash's line editor reads only
# what comes from the terminal.
run="$work/orphan"
echo "PS1='$ ' exec bash --norc --noprofile -i" > "$run.sh"
after_run "$run" > "$run.after.sh"
start_terminal sh "$run"
sleep 0.5
xdotool type --delay 5 "sh -c '{ $program; echo \$? > $run.status; } & sleep 1'"
xdotool key Return
# At the prompt, while the run ends.
sleep 2.5
xdotool type --delay 5 "sh $run.after.sh; exit"
xdotool key Return
check_after_run "the orphaned run" "$run"
[ "$(cat "$run.status" 2> /dev/null)" = 1 ] || fail "the orphaned run ended with [$(cat "$run.status" 2> /dev/null)], not 1"
end_terminal

if [ "$failures" -ne 0 ]; then
  echo "$failures failures in $terminal"
  exit 1
fi
echo "ok: every key in $terminal"
