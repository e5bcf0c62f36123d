#!/usr/bin/env bash
# The headless tool answers through the real dispatcher and the real settings file.
set -euo pipefail
zelkctl=$(realpath "$1")
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home LOCALAPPDATA=$home/appdata XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
# No data folder yet, as on a machine where Zelk never ran: the tool makes it as the app does.
fail() { echo "FAILED: $*" >&2; exit 1; }
expect() {  # expect EXIT_CODE EXPECTED_OUTPUT ARGS...
  local code=$1 want=$2; shift 2
  local got rc=0
  got=$("$zelkctl" "$@" 2>/dev/null) || rc=$?
  [ "$rc" = "$code" ] || fail "$* exited $rc, not $code"
  [ "$got" = "$want" ] || fail "$*: got [$got], want [$want]"
}
expect 0 '"0.19.14"' invoke zelk_version
expect 1 'error: Command Library not found' invoke Library
expect 1 'error: invalid args `app` for command `choose_game`: invalid type: floating point `5.0`, expected u32' \
  invoke choose_game '{"id":"a","app":5.0}'
expect 0 'null' invoke set_launcher_settings '{"settings":{"discord":true,"notice_place":"centre"}}'
want=$(printf '{\n  "intro": true,\n  "sounds": true,\n  "notice_place": "right",\n  "notice_size": "medium",\n  "hover": true,\n  "discord": true,\n  "discord_app": "",\n  "theme": "zelk"\n}')
[ "$(cat "$LOCALAPPDATA/Zelk/zelk-launcher.json")" = "$want" ] || fail "settings file differs"
[ "$(tail -c 1 "$LOCALAPPDATA/Zelk/zelk-launcher.json")" = "}" ] || fail "settings file ends with a line end"
expect 0 '{"intro":true,"sounds":true,"notice_place":"right","notice_size":"medium","hover":true,"discord":true,"discord_app":"","theme":"zelk"}' \
  invoke launcher_settings
expect 1 'error: type de fichier inconnu : Exe' invoke pick_file '{"kind":"Exe"}'
expect 2 '' invoke
# The help lists every command, once, with its argument keys; so does a bare call.
help=$("$zelkctl" help)
[ "$help" = "$("$zelkctl")" ] || fail "a bare call differs from help"
[ "$(grep -c '^  [a-z_]*\( .*\)\?$' <<<"$(sed -n '/^commands/,$p' <<<"$help")")" = 28 ] || fail "help does not list 28 commands"
grep -qx '  add_game  name exe \[cover\] \[app\]' <<<"$help" || fail "help lacks add_game's keys"
grep -qx '  zelk_version' <<<"$help" || fail "help lacks zelk_version"
# A queued notice is shown to its end: its event is printed, and the tool exits cleanly.
for run in 1 2; do
  err=$("$zelkctl" invoke test_notice 2>&1 >/dev/null) || fail "test_notice exited $? (run $run)"
  grep -q '^event zelk-notice -> notify: {"heading":' <<<"$err" || fail "test_notice printed no event: $err"
done
# A relative --pick path counts as the absolute one a dialog would give.
mkdir -p "$home/games"
printf 'x' >"$home/games/cover.png"
got=$(cd "$home/games" && "$zelkctl" --pick ./cover.png invoke set_game_cover "{\"id\":\"none\",\"cover\":\"$home/games/cover.png\"}" 2>/dev/null) || true
[ -n "$got" ] || fail "set_game_cover gave no reply"
case $got in "error: fichier non choisi"*) fail "relative --pick not made absolute: $got" ;; esac
echo "zelkctl: 12 passed, 0 failed"
