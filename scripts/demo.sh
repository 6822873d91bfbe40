#!/bin/sh
# Runs the reference server with the demo company, then the client against it. The server
# stops when the client ends. Both keep their data in build/demo between runs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin="$root/build/bin"
data="${ZENTREL_DEMO_DATA:-$root/build/demo}"
listen="${ZENTREL_DEMO_LISTEN:-127.0.0.1:8080}"
mkdir -p "$data/client"

banner="$data/server.out"
: >"$banner"
"$bin/zentrel-server" --demo --listen "$listen" --data "$data/server" >"$banner" 2>"$data/server.log" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

tries=0
until grep -q 'zhouqiang' "$banner"; do
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$data/server.log" >&2
    echo "zentrel-server did not start (is $listen taken? set ZENTREL_DEMO_LISTEN)" >&2
    exit 1
  fi
  tries=$((tries + 1))
  [ "$tries" -le 100 ] || { echo "zentrel-server did not start in time" >&2; exit 1; }
  sleep 0.1
done
site=$(sed -n 's/^provider site: \([^ ]*\).*/\1/p' "$banner")
cat "$banner"
echo "Sign in with company ID 1, company password demo2024 and one of the logins above."
echo "Server log: $data/server.log"

"$bin/zentrel" --data-dir "$data/client" --provider-site "$site" "$@"
