#!/usr/bin/env bash
# zelkctl against the loopback account server, in a private home and keyring:
# sign in through the test browser, the state, the friends list, then sign out.
set -euo pipefail
zelkctl=$1 server=$2 browser=$3
dir=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$dir"; }
trap cleanup EXIT
mkdir -p "$dir/home" "$dir/data" "$dir/run" && chmod 700 "$dir/run"
mkdir -p "$dir/data/keyrings" && printf login > "$dir/data/keyrings/default"
export HOME="$dir/home" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/run" LOCALAPPDATA="$dir/appdata"
unset DISPLAY
if ! command -v dbus-daemon >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
  echo "skipped: no dbus-daemon or gnome-keyring-daemon"; exit 0
fi
export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile 2>/dev/null & pids+=($!)
for _ in $(seq 50); do [ -S "$dir/bus" ] && break; sleep 0.1; done
printf test | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 & pids+=($!)
sleep 1
mkfifo "$dir/in"
"$server" < "$dir/in" > "$dir/base" & pids+=($!)
exec 3> "$dir/in"
for _ in $(seq 50); do [ -s "$dir/base" ] && break; sleep 0.1; done
base=$(cat "$dir/base")
run() { "$zelkctl" --account-base "$base" --browser "$browser" invoke "$@" 2>/dev/null; }
expect() { local want=$1; shift; local got; got=$(run "$@" || true); [ "$got" = "$want" ] || { echo "zelkctl $*: got [$got], want [$want]"; exit 1; }; }
expect '{"open":true,"signed_in":false}' account_state
expect 'true' account_sign_in
expect '{"open":true,"signed_in":true}' account_state
expect '{"friends":[{"pseudo":"Nox"}],"requests":[],"sent":[]}' account '{"action":"friends"}'
expect 'null' account '{"action":"sign_out"}'
expect '{"open":true,"signed_in":false}' account_state
expect 'error: Tu as été déconnecté : connecte-toi de nouveau.' account '{"action":"me"}'
echo "zelkctl account: all lines as expected"
