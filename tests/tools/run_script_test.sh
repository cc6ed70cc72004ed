#!/usr/bin/env bash
# scripts/run.sh over the built tree, on ports of the test's own:
#   run_script_test.sh <source root> <build dir> demo|serve|interrupt
# demo:      the default form carries the guide's examples through the
#            listener, and banksim saw the sign-on, each transaction and the
#            logout.
# serve:     the sandbox stays up with one ready line, answers the guide's
#            examples and the rehearsals of the outcome classes, names its
#            taken ports to a second run, and ends on SIGTERM.
# interrupt: a Ctrl-C at the terminal (SIGINT to the whole process group)
#            ends the sandbox in order too: the logout reaches the bank.
set -euo pipefail
root="$1"
build="$2"
form="$3"

work="$(mktemp -d "$build/run-script-test.XXXXXX")"
run_pid=""
# What runs of the test's runs: each banksim (its ready file's pid) and each
# program started from a run's tree.
sandbox_pids() {
  local ready pid exe
  for ready in "$work"/runs/*/banksim.ready; do
    [ -f "$ready" ] || continue
    pid="$(sed -n 's/^pid=//p' "$ready")"
    [ -n "$pid" ] && [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$build/banksim/banksim" ] && echo "$pid"
  done
  for exe in /proc/[0-9]*/exe; do
    case "$(readlink "$exe" 2>/dev/null)" in "$work"/*) pid="${exe#/proc/}"; echo "${pid%/exe}" ;; esac
  done
  return 0
}
cleanup() {
  # The run script ends what it started; what is left after it is killed.
  if [ -n "$run_pid" ]; then
    kill -TERM "$run_pid" 2>/dev/null || true
    for _ in $(seq 1 600); do kill -0 "$run_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$run_pid" 2>/dev/null || true
  fi
  for pid in $(sandbox_pids); do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for file in "$work"/out "$work"/runs/*/qnserver.out "$work"/runs/*/banksim.log; do
    [ -f "$file" ] && { echo "--- $file" >&2; tail -n 40 "$file" >&2; }
  done
  exit 1
}

taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
# Below the system's ephemeral range, so that no outgoing connection of the
# run takes the port between this check and the bind.
ephemeral_start="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
[ "$ephemeral_start" -gt 11000 ] 2>/dev/null || ephemeral_start=32768
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((10000 + RANDOM % (ephemeral_start - 10000)))
    if ! taken "$port" && [ "$port" != "${1:-}" ]; then echo "$port"; return; fi
  done
  fail "no free port found"
}
bank_port="$(free_port)"
listener_port="$(free_port "$bank_port")"

export QN_BUILD_DIR="$build" QN_RUN_DIR="$work/runs"
# A process group of its own, and SIGINT as a terminal's shell leaves it (a
# background job of a script starts with it ignored).
run_script=(env --default-signal=INT setsid "$root/scripts/run.sh" --no-build)

# The guide's request examples, as the run script takes them.
mkdir -p "$work/requests"
awk -v dir="$work/requests" '
  /^```xml request$/ { n++; file = sprintf("%s/%02d.xml", dir, n); on = 1; next }
  /^```/ { if (on) close(file); on = 0; next }
  on { print > file }' "$root/docs/listener.md"
[ "$(ls "$work/requests" | wc -l)" -ge 4 ] || fail "the guide shows fewer than four requests"

# What the guide's examples must come back with through the listener.
# A second pass finds the batch paid: the bank refuses a batchNo it has paid.
expect_answers() {
  local answers="$1" batch="${2:-AAAAAAA +交易成功}" expected
  for expected in 'QNQRYBAL +AAAAAAA +交易成功' 'QNPAYMNT +AAAAAAA +交易成功' "QNBATPAY +$batch" \
                  'QNQRYBAL +ED11306 +必输字段为空 \(acctNo\)'; do
    grep -qE "^$expected\$" "$answers" || fail "no answer \"$expected\""
  done
}

# banksim's log in the order of the run: the sign-on, the transactions, the logout.
expect_bank_saw() {
  local log
  log="$(ls "$work"/runs/*/banksim.log)"
  awk '
    / QNUSRLGN http=200 status=AAAAAAA / { if (!login) login = NR }
    / (QNQRYBAL|QNPAYMNT|QNBATPAY) http=200 status=AAAAAAA / { seen[$3] = NR }
    / QNLOGOUT http=200 / { logout = NR }
    END {
      if (!login) { print "no sign-on"; exit 1 }
      for (a in seen) if (seen[a] < login) { print a " before the sign-on"; exit 1 }
      if (!("QNQRYBAL" in seen) || !("QNPAYMNT" in seen) || !("QNBATPAY" in seen)) { print "a transaction is missing"; exit 1 }
      for (a in seen) if (logout < seen[a]) { print "no logout after " a; exit 1 }
    }' "$log" > "$work/order" || fail "banksim's log: $(cat "$work/order")"
}

expect_no_password() {
  ! grep -rqa 'Demo1234' "$work/runs" "$work/out" || fail "the demo password is in a log or output"
}

# Until the sandbox prints its ready line; fails when it ends first.
wait_ready() {
  for _ in $(seq 1 3000); do
    grep -q '^ready: ' "$work/out" && return 0
    kill -0 "$run_pid" 2>/dev/null || fail "run.sh --serve ended before it was ready"
    sleep 0.1
  done
  fail "run.sh --serve was not ready within 300 s"
}

# Waits for the sandbox the signal ended: status 0, no process of it left,
# and its logout reported.
expect_ended_in_order() {
  local how="$1"
  local status=0
  wait "$run_pid" || status=$?
  local left
  left="$(sandbox_pids)"
  [ -z "$left" ] || fail "a process of the sandbox outlived its end: $(ps -o pid=,args= -p "$(echo $left | tr ' ' ,)")"
  run_pid=""
  [ "$status" = 0 ] || fail "run.sh --serve ended with $status after $how"
  grep -q "^banksim saw QnServer's QNLOGOUT$" "$work/out" || fail "no logout reported"
}

case "$form" in
  demo)
    "${run_script[@]}" --bank-port "$bank_port" --listener-port "$listener_port" > "$work/out" 2>&1 &
    run_pid=$!
    status=0
    wait "$run_pid" || status=$?
    run_pid=""
    [ "$status" = 0 ] || fail "run.sh ended with $status"
    expect_answers "$work/out"
    expect_bank_saw
    grep -q "^banksim saw QnServer's QNLOGOUT$" "$work/out" || fail "no logout reported"
    folder="$(sed -n 's/^Logs of this run: //p' "$work/out")"
    [ -s "$folder/banksim.log" ] && [ -f "$folder/qnserver.out" ] || fail "the logs of the run are not in \"$folder\""
    grep -q "^Day logs: $folder/tree/log$" "$work/out" || fail "the day-log folder is not printed"
    ls "$folder"/tree/log/*.LOG > /dev/null 2>&1 || fail "no day log in $folder/tree/log"
    expect_no_password
    ;;
  serve)
    QN_BANK_PORT="$bank_port" QN_LISTENER_PORT="$listener_port" "${run_script[@]}" --serve > "$work/out" 2>&1 &
    run_pid=$!
    ready="ready: listener http://127.0.0.1:$listener_port bank 127.0.0.1:$bank_port operator demo01"
    wait_ready
    [ "$(grep -c '^ready: ' "$work/out")" = 1 ] || fail "not exactly one ready line"
    grep -qxF "$ready" "$work/out" || fail "the ready line is not \"$ready\""

    "$build/tools/qnpost/qnpost" --port "$listener_port" "$work/requests"/*.xml > "$work/answers" ||
      fail "a request got no message back: $(cat "$work/answers")"
    expect_answers "$work/answers"

    # The guide's rehearsal of the outcome classes with banksim's fault switches.
    ready_file="$(ls "$work"/runs/*/banksim.ready)"
    admin="http://127.0.0.1:$(sed -n 's/^admin_port=//p' "$ready_file")/admin"
    token="X-Qn-Admin-Token: $(sed -n 's/^admin_token=//p' "$ready_file")"
    for rehearsal in "drop?action=QNPAYMNT&on=1 QNPAYMNT ET16107" "status?action=QNPAYMNT&status=ED00004 QNPAYMNT ED00004" \
                     "garbage?action=QNBATPAY&on=1 QNBATPAY ET16106" "http-status?action=QNQRYBAL&code=503 QNQRYBAL ET16105"; do
      read -r switch action code <<< "$rehearsal"
      curl -sf --noproxy '*' -X POST -H "$token" "$admin/$switch" > /dev/null || fail "banksim refused the switch $switch"
      request="$(grep -l "<action>$action</action>" "$work/requests"/*.xml | head -n 1)"
      "$build/tools/qnpost/qnpost" --port "$listener_port" "$request" > "$work/rehearsed" || true
      curl -sf --noproxy '*' -X POST -H "$token" "$admin/reset" > /dev/null || fail "banksim did not reset its switches"
      grep -qE "^$action +$code " "$work/rehearsed" || fail "$switch: not $code but $(cat "$work/rehearsed")"
    done
    "$build/tools/qnpost/qnpost" --port "$listener_port" "$work/requests"/*.xml > "$work/answers" ||
      fail "a request got no message back after the rehearsals: $(cat "$work/answers")"
    expect_answers "$work/answers" 'ED00023 +该批次号已支付过'

    # The client tells a foreign answer and no answer apart from a reply.
    admin_port="$(sed -n 's/^admin_port=//p' "$ready_file")"
    balance="$(grep -l "<action>QNQRYBAL</action>" "$work/requests"/*.xml | head -n 1)"
    for foreign in "$admin_port:HTTP 403, not a message" "$(free_port "$listener_port"):no answer: "; do
      status=0
      "$build/tools/qnpost/qnpost" --port "${foreign%%:*}" "$balance" > "$work/foreign" || status=$?
      [ "$status" = 1 ] || fail "qnpost on port ${foreign%%:*} ended with $status"
      grep -qE -- "^QNQRYBAL +- +${foreign#*:}" "$work/foreign" || fail "qnpost on port ${foreign%%:*}: $(cat "$work/foreign")"
    done

    # A second run on the taken ports names the port and starts nothing.
    for taken_case in "listener:--bank-port $(free_port "$bank_port") --listener-port $listener_port" \
                      "bank:--bank-port $bank_port --listener-port $(free_port "$listener_port")"; do
      which="${taken_case%%:*}"
      status=0
      # shellcheck disable=SC2086
      "$root/scripts/run.sh" --no-build --serve ${taken_case#*:} > "$work/second" 2>&1 || status=$?
      [ "$status" = 1 ] || fail "a second run on a taken $which port ended with $status: $(cat "$work/second")"
      grep -q "port [0-9]* (the $which) is taken" "$work/second" || fail "the taken $which port is not named: $(cat "$work/second")"
      [ "$(ls "$work/runs" | wc -l)" = 1 ] || fail "the second run started something"
    done

    kill -TERM "$run_pid"
    expect_ended_in_order SIGTERM
    expect_bank_saw
    expect_no_password
    ;;
  interrupt)
    "${run_script[@]}" --serve --bank-port "$bank_port" --listener-port "$listener_port" > "$work/out" 2>&1 &
    run_pid=$!
    wait_ready
    kill -INT -- "-$run_pid"
    expect_ended_in_order Ctrl-C
    awk '/ QNUSRLGN http=200 status=AAAAAAA / { login = NR } / QNLOGOUT http=200 status=AAAAAAA / { if (login) out = NR }
         END { exit out ? 0 : 1 }' "$(ls "$work"/runs/*/banksim.log)" || fail "banksim saw no logout after the sign-on"
    ;;
  *) fail "unknown form $form" ;;
esac
echo "run.sh $form: passed"
