# Sourced by the scripts: one banner line per step, so the steps stand out
# from the tools' own output.
banner() { printf '==> %s\n' "$*"; }
