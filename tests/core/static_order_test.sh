#!/usr/bin/env bash
# The core library's entry runs after every static object it reaches and is
# undone before them: every initialiser of the module carries a priority, and
# the entry's is the latest.
#   static_order_test.sh <libQnCore.so>
set -euo pipefail
library="$1"
initialisers="$(nm "$library" | sed -n 's/.* t \(_GLOBAL__sub_I[^ ]*\)$/\1/p' | grep -v '\.cold$' || true)"
[ -n "$initialisers" ] || { echo "no initialisers found in $library" >&2; exit 1; }
status=0
while IFS= read -r name; do
  if [[ ! "$name" =~ ^_GLOBAL__sub_I\.([0-9]{5})_ ]]; then
    echo "initialiser without an order: $name" >&2
    status=1
  elif [[ "$name" != *Qncoreapi_module.cpp ]] && (( 10#${BASH_REMATCH[1]} >= 2000 )); then
    echo "initialiser not before the entry: $name" >&2
    status=1
  fi
done <<< "$initialisers"
grep -q '^_GLOBAL__sub_I\.02000_Qncoreapi_module\.cpp$' <<< "$initialisers" || { echo "entry not found" >&2; status=1; }
exit $status
