# Shared by the package tests: a work folder removed at the end, failing with
# a reason, and the training exchange started in the background.
work=$(mktemp -d)
exchange=
trap '[[ -n $exchange ]] && kill $exchange 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# start_exchange PROGRAM ARGS...: the training exchange on a free port, its
# output in $work/sandbox.log; sets $base to its address once it listens.
start_exchange() {
  "$@" --port 0 >"$work/sandbox.log" 2>&1 &
  exchange=$!
  for _ in $(seq 300); do
    grep -q '^listening on' "$work/sandbox.log" && break
    kill -0 $exchange 2>/dev/null || { cat "$work/sandbox.log"; fail "the training exchange ended"; }
    sleep 0.1
  done
  base=$(sed -n 's/^listening on /http:\/\//p' "$work/sandbox.log")
  [[ -n $base ]] || { cat "$work/sandbox.log"; fail "the training exchange did not start"; }
}
