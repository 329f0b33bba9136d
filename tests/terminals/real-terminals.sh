#!/usr/bin/env bash
# The program in a real terminal, with real key events of its display server: under Xvfb through
# XTEST (xdotool), and for foot, a Wayland terminal, under sway without a screen through its
# virtual keyboard. How many waits each key ends and with which codes, through the key-code probe,
# where the terminal has a cases file; the stopwatch itself with Esc as its first and second key;
# its four lines on the screen below the command's; two runs in a pipeline, neither ending before
# its keys; a run that bash leaves in an orphaned group; and after each run, that the terminal's
# keyboard flags are as before it (the terminals with the protocol answer the question) and that a
# key typed after it reaches the next reader as its legacy bytes.
#
# tests/terminals/real-terminals.sh TERMINAL PROGRAM KEYCODES [VIRTUAL_KEYBOARD]
#   TERMINAL: kitty, xterm, st, urxvt, mlterm, alacritty, terminology, xfce4-terminal,
#   gnome-terminal, konsole, tmux or screen (each inside xterm), or foot, which needs the virtual
#   keyboard client
set -eEuo pipefail
. "$(dirname "$0")/../../tools/skips.sh"
terminal=$1
program=$2
keycodes=$3
virtual_keyboard=${4:-}
# The programs each terminal needs: Debian names st's program stterm, the multiplexers run inside
# xterm, and the terminals that talk to a session bus get one of their own.
case $terminal in
st) commands=(stterm) ;;
tmux | screen) commands=(xterm "$terminal") ;;
xfce4-terminal | gnome-terminal | konsole) commands=("$terminal" dbus-run-session) ;;
*) commands=("$terminal") ;;
esac
if [ "$terminal" = foot ]; then
  # sway refuses to run as root: there, sway, foot and the keys run as nobody.
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    require "foot's suite" setpriv
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  if [ -z "$virtual_keyboard" ] || [ ! -x "$virtual_keyboard" ]; then
    skip "foot's suite" "the virtual keyboard client was not built (libwayland-dev, libxkbcommon-dev)"
    exit 77
  fi
  require "foot's suite" sway swaymsg bash foot
else
  require "the suite in real terminals" Xvfb xdotool bash "${commands[@]}"
fi
# How long a key takes to reach the program, at most: the multiplexers hold a lone Esc back for a
# while (tmux 500 ms, screen 300 ms), to tell it from the start of a sequence.
settle=0.3
case $terminal in
tmux) settle=0.8 ;;
screen) settle=0.6 ;;
esac
# The terminals with the keyboard protocol, which answer its question after the run.
has_protocol=
case $terminal in kitty | foot) has_protocol=yes ;; esac

work=$(mktemp -d)
# The terminals' home and runtime folder (see launch), and sway's.
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
server=
# A command that fails ends the script (set -e): it says which, and what the display server and the
# terminal said last, before the work folder goes.
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND"' ERR
cleanup() {
  local status=$?
  if [ "$status" -ne 0 ]; then
    for log in "$work"/xvfb.log "$work"/sway.log "$work"/terminal.log; do
      [ -s "$log" ] && { echo "== the end of $(basename "$log"):"; tail -n 5 "$log"; }
    done
  fi
  [ -n "$server" ] && kill "$server" 2> /dev/null
  [ -n "${keyboard_PID:-}" ] && kill "$keyboard_PID" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A display of its own: Xvfb picks a free number and writes it down.
start_x_server() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3> "$work/display" 2> "$work/xvfb.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb did not start: $(cat "$work/xvfb.log")"; exit 1; }
  export DISPLAY=:$(cat "$work/display")
}

# sway with no screen, no input devices of its own and software rendering, in a runtime folder of
# its own, where it makes its socket; with no configuration but this, so that no key is bound. As
# root, the work folder goes to nobody, and the programs are copied into it, where nobody can run
# them wherever the build is.
start_wayland_server() {
  mkdir -p "$work/bin"
  cp "$program" "$keycodes" "$virtual_keyboard" "$work/bin/"
  program=$work/bin/$(basename "$program") keycodes=$work/bin/$(basename "$keycodes")
  [ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$work"
  echo "xwayland disable" > "$work/sway.config"
  : > "$work/foot.ini"
  # foot writes a warning on its screen where the locale is not UTF-8; and it starts the shell in
  # its own working folder, which must be one that nobody may enter (a checkout in root's home is
  # not).
  wayland_env=(env -i -C "$work" PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8)
  "${as_user[@]}" "${wayland_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.config" > "$work/sway.log" 2>&1 &
  server=$!
  socket= sway_socket=
  for _ in $(seq 100); do
    for path in "$work/runtime"/wayland-[0-9] "$work/runtime"/sway-ipc.*; do
      case $path in
      */wayland-[0-9]) [ -e "$path" ] && socket=${path##*/} ;;
      *) [ -e "$path" ] && sway_socket=$path ;;
      esac
    done
    [ -n "$socket" ] && [ -n "$sway_socket" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { echo "sway did not start: $(tail -5 "$work/sway.log")"; exit 1; }
  wayland_env+=(WAYLAND_DISPLAY="$socket")
  # One keyboard for the whole run, which answers each line once the compositor has its keys.
  coproc keyboard { "${as_user[@]}" "${wayland_env[@]}" "$work/bin/$(basename "$virtual_keyboard")"; }
}

if [ "$terminal" = foot ]; then
  start_wayland_server
else
  start_x_server
fi

# The terminal runs the script RUN.sh with SHELL, a file rather than a command line, so that the
# commands need no quoting for any terminal's -e. Each as a user starts it, with these changes:
# kitty with none of its own shortcuts, so that Ctrl+Tab and the rest reach the program, and with
# software GL, as alacritty; xterm with Alt sending ESC before the key, the setting the README's
# limits table speaks of, and tmux and screen inside that xterm, each with no configuration and its
# socket in the work folder; terminology without the first run's wizard, which would take the keys; the VTE terminals and Konsole with a
# session bus of their own, which dbus-run-session ends with them.
# start_terminal SHELL RUN
start_terminal() {
  local class=
  case $terminal in
  kitty)
    launch env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o clear_all_shortcuts=yes -o confirm_os_window_close=0 \
      "$1" "$2.sh"
    ;;
  xterm)
    launch "${xterm[@]}" "$1" "$2.sh"
    ;;
  tmux)
    launch "${xterm[@]}" tmux -S "$work/tmux.socket" -f /dev/null new-session "$1 $2.sh"
    ;;
  screen)
    mkdir -p -m 700 "$work/screens"
    launch env SCREENDIR="$work/screens" "${xterm[@]}" screen -c /dev/null -S cronometro "$1" "$2.sh"
    ;;
  st)
    launch stterm -e "$1" "$2.sh"
    ;;
  urxvt)
    # Its first window is the terminal's, the last its scroll bar.
    launch urxvt -e "$1" "$2.sh"
    ;;
  mlterm)
    launch mlterm -e "$1" "$2.sh"
    ;;
  alacritty)
    launch env LIBGL_ALWAYS_SOFTWARE=1 alacritty -e "$1" "$2.sh"
    ;;
  terminology)
    launch terminology --no-wizard=true -e "$1" "$2.sh"
    ;;
  xfce4-terminal)
    # Its window belongs to the terminal, not to dbus-run-session: it is found by its class.
    class=xfce4-terminal
    launch dbus-run-session -- xfce4-terminal --disable-server -x "$1" "$2.sh"
    ;;
  gnome-terminal)
    # GNOME Terminal refuses a locale that is not UTF-8; its window is its server's, not the
    # client's that waits for it.
    class=gnome-terminal
    launch env LANG=C.UTF-8 dbus-run-session -- gnome-terminal --wait -- "$1" "$2.sh"
    ;;
  konsole)
    class=konsole
    launch dbus-run-session -- konsole --nofork -e "$1" "$2.sh"
    ;;
  foot)
    launch "${as_user[@]}" "${wayland_env[@]}" foot --config "$work/foot.ini" "$1" "$2.sh"
    # sway gives a new window the focus: the keys go to it once sway has it.
    for _ in $(seq 100); do
      swaymsg -s "$sway_socket" -t get_tree 2> /dev/null | grep -q "\"pid\": $terminal_pid," && break
      sleep 0.1
    done
    return
    ;;
  esac
  # No window manager: the focus is set by hand, and the pointer put inside, where the keys go. A
  # terminal may map a window and destroy it again as it starts (kitty), and xdotool ends with an X
  # error on a window gone between its search and its look: it looks again.
  local search=(--pid "$terminal_pid")
  [ -z "$class" ] || search=(--class "$class")
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible "${search[@]}" 2> /dev/null | head -n 1 || true)
    if [ -n "$window" ] && timeout 10 xdotool windowfocus --sync "$window" 2> /dev/null &&
      xdotool mousemove --window "$window" 20 20 2> /dev/null; then
      return 0
    fi
    sleep 0.1
  done
  # A terminal that could not reach its display server has ended before it ran its command: it is
  # started once more. Now and then one says "cannot open display" while its server answers every
  # other client, where several terminals start at once, each on a server of its own.
  if [ -z "${started_again:-}" ] && ! jobs -rp | grep -qx "$terminal_pid"; then
    echo "the $terminal window did not come and the terminal has ended: started once more" \
      "($(tail -n 1 "$work/terminal.log" 2> /dev/null))"
    started_again=yes
    start_terminal "$@"
    started_again=
    return 0
  fi
  fail "the $terminal window did not come"
}

# xterm's command line, for xterm itself and for the multiplexers inside it.
xterm=(xterm -xrm 'XTerm*metaSendsEscape: true' -e)

# Starts the terminal in a session of its own, so that it ends with whatever it started (the menus
# and dialogs that hold the keyboard, its session bus), with no standard input, which the cases'
# loop reads, and with a home and runtime folder of its own, where it keeps its settings, caches
# and sockets, so that the user's stay as they were.
launch() {
  setsid env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
    XDG_DATA_HOME="$work/home/.local/share" XDG_STATE_HOME="$work/home/.local/state" \
    XDG_RUNTIME_DIR="$work/runtime" "$@" < /dev/null > "$work/terminal.log" 2>&1 &
  terminal_pid=$!
}

# Keys by xdotool's names, and text typed as it stands, as real key events: X's, or the virtual
# keyboard's once it has answered.
if [ "$terminal" = foot ]; then
  keyboard_command() {
    echo "$1" >&"${keyboard[1]}"
    read -r _ <&"${keyboard[0]}"
  }
  press() { keyboard_command "key $*"; }
  type_text() { keyboard_command "type $1"; }
else
  press() { xdotool key "$@"; }
  type_text() { xdotool type --delay 5 "$1"; }
fi

# The terminal ends with its command; one that hangs is ended after ten seconds, and whatever is left
# of its session with it.
end_terminal() {
  for _ in $(seq 100); do
    kill -0 "$terminal_pid" 2> /dev/null || break
    sleep 0.1
  done
  kill -- -"$terminal_pid" 2> /dev/null || true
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
  if [ -n "$has_protocol" ]; then
    # A terminal with the protocol answers the question with the flags in force: none.
    sleep 0.3
  else
    # The others answer nothing: five bytes of the next keys stand in for the answer.
    press a a a a a
  fi
  press ctrl+c
  wait_for_file "$run.after" || { fail "$name: the command after the run did not end"; return; }
  [ -z "$has_protocol" ] || [ "$(cat "$run.flags")" = "1b5b3f3075" ] ||
    fail "$name: the flags after the run: $(cat "$run.flags"), not CSI ? 0 u"
  [ "$(cat "$run.after")" = "03" ] || fail "$name: Ctrl+C after the run reached the reader as $(cat "$run.after")"
}

# One key of the table a run of the probe each: its codes, before the marker z (122), which no case
# types.
# Keys: xdotool's names. Num Lock is off at the start; a case that names num_lock turns it on first
# and off after.
# REAL_TERMINAL_CASES names another file of cases, and REAL_TERMINAL_MEASURED a file where each
# case's line is written with the codes the terminal gave: how a new terminal's file is begun.
cases=${REAL_TERMINAL_CASES:-$(dirname "$0")/$terminal.cases}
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
  [ "$lock" = num_lock ] && press Num_Lock
  # shellcheck disable=SC2086
  press $keys
  sleep $settle
  press z
  for _ in $(seq 50); do
    grep -q '^122$' "$run.codes" 2> /dev/null && break
    sleep 0.1
  done
  [ "$lock" = num_lock ] && press Num_Lock
  kill -TERM "$(cat "$run.pid")" 2> /dev/null || true
  got=$(sed -n '/^122$/q;p' "$run.codes" | tr '\n' ' ' | sed 's/ $//')
  [ -z "${REAL_TERMINAL_MEASURED:-}" ] || echo "$keys | ${lock:+$lock }|${got:+ $got}" >> "$REAL_TERMINAL_MEASURED"
  [ "$got" = "$expected" ] || fail "$keys${lock:+ ($lock)}: codes [$got], expected [$expected]"
  check_after_run "$keys${lock:+ ($lock)}" "$run"
  end_terminal
done < "$cases"

# Reports that are no keys, in xterm and kitty: mouse reporting left on before the run, as a
# program that ended badly leaves it, then a click and the wheel turned both ways by real X events;
# and the answer to a question asked just before the run, the terminal's version string (a DCS
# string). Only the letter typed after them ends a wait.
case $terminal in xterm | kitty) reports=(mouse version) ;; *) reports=() ;; esac
for report in "${reports[@]}"; do
  run="$work/report.$report"
  case $report in
  mouse) before="printf '\\033[?1000h'" ;;
  version) before="printf '\\033[>0q'" ;;
  esac
  {
    echo "$before; $keycodes > $run.codes & echo \$! > $run.pid; wait \$!"
    echo "printf '\\033[?1000l'"
    after_run "$run"
  } > "$run.sh"
  start_terminal sh "$run"
  sleep 0.5
  if [ "$report" = mouse ]; then
    for button in 1 4 5; do
      xdotool click "$button"
      sleep 0.2
    done
  fi
  press a
  sleep "$settle"
  press z
  for _ in $(seq 50); do
    grep -q '^122$' "$run.codes" 2> /dev/null && break
    sleep 0.1
  done
  kill -TERM "$(cat "$run.pid")" 2> /dev/null || true
  got=$(sed -n '/^122$/q;p' "$run.codes" | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = 97 ] || fail "the $report report before a: codes [$got], expected [97]"
  check_after_run "the $report report" "$run"
  end_terminal
done

# What the terminal answers to the questions programs ask it, each answer's bytes in hexadecimal
# after the terminal's name and the question's, a line each, added to the file that
# REAL_TERMINAL_ANSWERS names: how the decoder's table of real answers is made. Each question waits
# half a second of silence for its answer; a terminal that does not answer gives none.
if [ -n "${REAL_TERMINAL_ANSWERS:-}" ]; then
  run="$work/answers"
  questions=(
    "version|\033[>0q"
    "primary attributes|\033[c"
    "secondary attributes|\033[>c"
    "tertiary attributes|\033[=c"
    "status string of the graphic rendition|\033P\$qm\033\\"
    "capability TN|\033P+q544e\033\\"
    "mode 2004|\033[?2004\$p"
    "colour 1|\033]4;1;?\033\\"
    "foreground colour|\033]10;?\033\\"
    "background colour, BEL|\033]11;?\007"
    "graphics|\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\"
    "keyboard flags|\033[?u"
  )
  {
    echo "stty raw -echo min 0 time 5"
    for question in "${questions[@]}"; do
      echo "printf '${question#*|}'; cat > $run.answer; printf '%s\\t%s\\t%s\\n' '$terminal' '${question%%|*}' \"\$(od -An -tx1 $run.answer | tr -d ' \\n')\" >> $run.all"
    done
    echo "stty sane; : > $run.done"
  } > "$run.sh"
  start_terminal sh "$run"
  wait_for_file "$run.done" || sleep 10
  cat "$run.all" >> "$REAL_TERMINAL_ANSWERS"
  end_terminal
fi

# The stopwatch itself: Esc as the first key, then as the second, each ending its wait at once; then
# a letter, and the report; the output in a file.
run="$work/stopwatch"
{
  echo "$program > $run.output; echo \$? > $run.status"
  after_run "$run"
} > "$run.sh"
start_terminal sh "$run"
sleep 0.5
press Escape
sleep $settle
grep -q 'seconda volta' "$run.output" || fail "the stopwatch: Esc as the first key did not end the first wait"
press Escape
sleep $settle
grep -q 'secondi' "$run.output" || fail "the stopwatch: Esc as the second key did not end the second wait"
press a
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
  press $key
  sleep 0.3
done
wait_for_file "$run.ready" || fail "the screen: the last key did not end the run"
cursor=$(tr '\n' ' ' < "$run.cursor" 2> /dev/null || true)
[ "$cursor" = "4;1R 8;1R " ] || fail "the screen: the cursor stood at [$cursor] before and after the run, not [4;1R 8;1R ]"
check_after_run "the screen" "$run"
end_terminal

# Two runs in a pipeline read the one terminal, as in cronometro | cronometro, in turn: each ends at
# its third key, so no byte of the terminal's answers may be a key of either: neither ends before
# the keys, and not both before the sixth. tee keeps the first one's output, and writes it to its
# file even where the second has ended.
run="$work/pipeline"
{
  echo "{ $program; echo \$? > $run.first-status; } | tee -p $run.first | $program > $run.output"
  echo "echo \$? > $run.status"
  after_run "$run"
} > "$run.sh"
start_terminal sh "$run"
# Past the settle of both runs' raw modes and the question's bound.
sleep 2.5
[ ! -e "$run.first-status" ] && [ ! -e "$run.status" ] || fail "the pipeline: a run ended before its keys"
for key in a b c d e; do
  press $key
  sleep 0.3
done
[ ! -e "$run.status" ] || fail "the pipeline: both runs had ended at the fifth key"
press f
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
type_text "sh -c '{ $program; echo \$? > $run.status; } & sleep 1'"
press Return
# At the prompt, while the run ends.
sleep 2.5
type_text "sh $run.after.sh; exit"
press Return
check_after_run "the orphaned run" "$run"
[ "$(cat "$run.status" 2> /dev/null)" = 1 ] || fail "the orphaned run ended with [$(cat "$run.status" 2> /dev/null)], not 1"
end_terminal

if [ "$failures" -ne 0 ]; then
  echo "$failures failures in $terminal"
  exit 1
fi
echo "ok: every key in $terminal"
