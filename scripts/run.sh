#!/usr/bin/env bash
# Builds and stages the installation tree, starts the bank simulator and runs
# the program against it.
#
#   run.sh [--serve | --core-demo] [--bank-port N] [--listener-port N] [--no-build]
#
# Without a display (or with --serve), QnServer runs offscreen and signs the
# demo operator on through its own sign-on window (--sign-on-from, the
# password on a pipe); then each request example of docs/listener.md goes to
# its listener as the company's software sends it, and everything ends in
# order. --serve keeps both running instead until SIGTERM or Ctrl-C, as a
# sandbox. With a display, QnServer opens in the notification area and runs
# until it is closed; the operator signs on from its menu. --core-demo: the
# core library's own host signs on and carries the demo transactions.
#
# --bank-port and --listener-port (or QN_BANK_PORT, QN_LISTENER_PORT) move the
# ports; the settings are then re-sealed in a copy of the tree. Each run keeps
# banksim's log, QnServer's output and its tree copy in build/run/<time>/
# (QN_RUN_DIR moves the folder). --no-build uses the tree as built.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${QN_BUILD_DIR:-$root/build}"
stage="$build_dir/stage"
. "$root/scripts/banner.sh"

# The demo operator of banksim's demo data (banksim/README.md).
demo_user=demo01
demo_password=Demo1234
demo_org_no=91110000MA00DEMO01
demo_down_code=20240001
# Hang guards only; a loaded machine is slow.
start_limit_s=120

usage() { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; }
fail() { echo "run.sh: $*" >&2; exit 1; }

mode=demo
build=1
bank_port="${QN_BANK_PORT:-}"
listener_port="${QN_LISTENER_PORT:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --serve) mode=serve; shift ;;
    --core-demo) mode=core; shift ;;
    --bank-port) [ $# -ge 2 ] || fail "--bank-port needs a port"; bank_port="$2"; shift 2 ;;
    --listener-port) [ $# -ge 2 ] || fail "--listener-port needs a port"; listener_port="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
valid_port() { [[ "$1" =~ ^[0-9]{1,5}$ ]] && [ "$1" -ge 1 ] && [ "$1" -le 65535 ]; }
for named in "bank:$bank_port" "listener:$listener_port"; do
  [ -z "${named#*:}" ] || valid_port "${named#*:}" || fail "the ${named%%:*} port \"${named#*:}\" is not a port (1-65535)"
done

[ "$build" = 0 ] || "$root/scripts/build.sh"
[ -x "$stage/Bin/QnServer" ] || fail "no staged tree in $stage; build first (scripts/build.sh)"

qncrypt="$stage/Bin/qncrypt"
key="$stage/SysData/qn.key"
opened() { "$qncrypt" decrypt --key-file "$key" "$1" -; }
staged_listener="$(opened "$stage/SysData/QNSYSCFG.XML" | sed -n 's:.*<ListionPort>\([0-9]*\)</ListionPort>.*:\1:p')"
staged_bank="$(opened "$stage/SysData/SYSCONFIG.XML" | sed -n 's:.*<HOST0>127\.0\.0\.1\:\([0-9]*\)</HOST0>.*:\1:p')"
[ -n "$staged_listener" ] && [ -n "$staged_bank" ] || fail "the staged settings name no listener port or no bank port"
bank_port="${bank_port:-$staged_bank}"
listener_port="${listener_port:-$staged_listener}"
[ "$bank_port" != "$listener_port" ] || fail "the bank and the listener cannot share port $bank_port"

has_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }
[ "$mode" = demo ] && has_display && mode=window

# Something that accepts a connection holds the port.
port_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port_taken "$bank_port" && fail "port $bank_port (the bank) is taken by another program; choose another with --bank-port N"
if [ "$mode" != core ] && port_taken "$listener_port"; then
  fail "port $listener_port (the listener) is taken by another program; choose another with --listener-port N"
fi

runs="${QN_RUN_DIR:-$build_dir/run}"
mkdir -p "$runs"
run="$(mktemp -d "$runs/$(date +%Y%m%d-%H%M%S)-XXXX")"
bank_pid=""
server_pid=""
tree="$stage"
stop_all() {
  local status=$?
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  if [ -n "$bank_pid" ] && kill -0 "$bank_pid" 2>/dev/null; then
    kill -TERM "$bank_pid" 2>/dev/null || true
    wait "$bank_pid" 2>/dev/null || true
  fi
  echo "Logs of this run: $run"
  echo "Day logs: $tree/log"
  exit "$status"
}
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A tree of the run's own, when its settings change or an unattended
# program runs: the libraries hard-linked, the settings and logs copied.
if [ "$mode" = demo ] || [ "$mode" = serve ] || [ "$bank_port" != "$staged_bank" ] || [ "$listener_port" != "$staged_listener" ]; then
  banner "tree copy $run/tree"
  tree="$run/tree"
  mkdir -p "$tree"
  cp -al "$stage/Bin" "$tree/Bin" 2>/dev/null || cp -a "$stage/Bin" "$tree/Bin"
  for folder in "$stage"/*/; do
    name="$(basename "$folder")"
    [ "$name" = Bin ] || cp -a "$folder" "$tree/$name"
  done
  # The demo operator downloads a certificate of its own, whoever's an
  # operator of the staged tree downloaded there.
  if [ "$mode" = demo ] || [ "$mode" = serve ]; then
    rm -f "$tree/SysProp/cloudCer.cer" "$tree/SysProp/encryptKey.key"
  fi
  (
    umask 077
    plain="$run/settings.plain"
    trap 'rm -f "$plain"' EXIT
    opened "$stage/SysData/QNSYSCFG.XML" |
      sed -e "s:<ListionPort>[0-9]*</ListionPort>:<ListionPort>$listener_port</ListionPort>:" \
          -e "s:<Host>127\.0\.0\.1\:$staged_bank</Host>:<Host>127.0.0.1\:$bank_port</Host>:" > "$plain"
    "$qncrypt" encrypt --key-file "$key" "$plain" "$tree/SysData/QNSYSCFG.XML"
    opened "$stage/SysData/SYSCONFIG.XML" |
      sed -e "s:<HOST0>127\.0\.0\.1\:[0-9]*</HOST0>:<HOST0>127.0.0.1\:$bank_port</HOST0>:" > "$plain"
    "$qncrypt" encrypt --key-file "$key" "$plain" "$tree/SysData/SYSCONFIG.XML"
  )
fi

banner "banksim on 127.0.0.1:$bank_port"
# banksim and an unattended QnServer get sessions of their own: a Ctrl-C at the
# terminal reaches this script alone, which ends them in order (the program's
# logout needs the bank still up).
setsid "$build_dir/banksim/banksim" --data "$build_dir/banksim/data" --identity "$build_dir/banksim/identity" \
  --state "$run/banksim-state.xml" --port "$bank_port" --admin-port 0 --ready-file "$run/banksim.ready" \
  --log "$run/banksim.log" \
  2> "$run/banksim.err" &
bank_pid=$!
deadline=$((SECONDS + start_limit_s))
while [ "$SECONDS" -lt "$deadline" ]; do
  [ -s "$run/banksim.ready" ] && break
  kill -0 "$bank_pid" 2>/dev/null || { bank_pid=""; fail "banksim did not start: $(cat "$run/banksim.err")"; }
  sleep 0.1
done
[ -s "$run/banksim.ready" ] || fail "banksim did not get ready within ${start_limit_s} s"
admin_port="$(sed -n 's/^admin_port=//p' "$run/banksim.ready")"
echo "banksim's fault switches: http://127.0.0.1:$admin_port/admin/ (X-Qn-Admin-Token: admin_token of $run/banksim.ready)"

if [ "$mode" = core ]; then
  banner "the core library's host signs on and carries the demo transactions"
  "$build_dir/tests/qncore_host" demo "$tree"
  exit 0
fi

if [ "$mode" = window ]; then
  banner "QnServer from $tree/Bin (listener 127.0.0.1:$listener_port); close it to stop"
  status=0
  (cd "$tree/Bin" && ./QnServer) || status=$?
  exit "$status"
fi

banner "QnServer offscreen (listener 127.0.0.1:$listener_port), signing on as $demo_user"
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$run/runtime"
  mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
fi
# The password goes through a pipe: never on a command line, never in a file.
printf 'password=%s\norg-no=%s\ndown-code=%s\n' "$demo_password" "$demo_org_no" "$demo_down_code" |
  (cd "$tree/Bin" && QT_QPA_PLATFORM=offscreen exec setsid ./QnServer --sign-on-from -) > "$run/qnserver.out" 2>&1 &
server_pid=$!

signed_on() { sed -n 's/^unattended sign-on: //p' "$run/qnserver.out"; }
# QnServer ended, or its sign-on failed: the run stops with its words.
ended() {
  case "$(signed_on)" in failed*) fail "QnServer's sign-on $(signed_on)" ;; esac
  kill -0 "$server_pid" 2>/dev/null && return 1
  server_pid=""
  fail "QnServer ended: $(tail -n 20 "$run/qnserver.out")"
}
greeting=""
deadline=$((SECONDS + start_limit_s))
while [ "$SECONDS" -lt "$deadline" ]; do
  greeting="$(curl -s --noproxy '*' --max-time 5 "http://127.0.0.1:$listener_port/" 2>/dev/null)" && [ -n "$greeting" ] && break
  greeting=""
  ended || true
  sleep 0.2
done
[ -n "$greeting" ] || fail "QnServer's listener did not answer on port $listener_port within ${start_limit_s} s"
[[ "$greeting" == "Hello 127.0.0.1"* ]] ||
  fail "port $listener_port answers, but not with QnServer's greeting: $(printf '%s' "$greeting" | head -c 80)"

signed=""
deadline=$((SECONDS + start_limit_s))
while [ "$SECONDS" -lt "$deadline" ]; do
  signed="$(signed_on)"
  [ -n "$signed" ] && break
  ended || true
  sleep 0.2
done
case "$signed" in
  "signed on as "*) echo "QnServer: $signed" ;;
  "") fail "QnServer did not sign on within ${start_limit_s} s" ;;
  *) fail "QnServer's sign-on $signed" ;;
esac

if [ "$mode" = serve ]; then
  ending=""
  trap 'ending=1' INT TERM
  echo "ready: listener http://127.0.0.1:$listener_port bank 127.0.0.1:$bank_port operator $demo_user"
  while [ -z "$ending" ]; do
    ended || true
    sleep 1 &
    sleeper=$!
    wait "$sleeper" 2>/dev/null || true
  done
  # The signal cut the wait short; the sleep itself goes too.
  kill "$sleeper" 2>/dev/null || true
  wait "$sleeper" 2>/dev/null || true
  trap 'exit 130' INT
  trap 'exit 143' TERM
else
  banner "the guide's request examples through the listener"
  mkdir -p "$run/requests"
  awk -v dir="$run/requests" '
    /^```xml request$/ { n++; file = sprintf("%s/%02d.xml", dir, n); on = 1; next }
    /^```/ { if (on) close(file); on = 0; next }
    on { print > file }' "$root/docs/listener.md"
  "$build_dir/tools/qnpost/qnpost" --port "$listener_port" "$run/requests"/*.xml ||
    fail "a request got no message back"
fi

banner "ending QnServer (SIGTERM), then banksim"
kill -TERM "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=""
if grep -q 'QNLOGOUT' "$run/banksim.log"; then
  echo "banksim saw QnServer's QNLOGOUT"
else
  fail "banksim saw no QNLOGOUT"
fi
