#!/usr/bin/env bash
# A per-user install (scripts/install-user) into a throwaway home, then updated
# by its updater, started as the terminal starts it, from the training exchange
# that declares a newer version: afterwards the folder holds the newer build,
# which carries the declared version (so the next check finds it current), the
# site's settings are kept and the desktop entry still starts it.
set -euo pipefail
source=$1
build=$2
version=$3
source "$(dirname "$0")/common.sh"

export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share
mkdir -p "$HOME"
ARDVION_INSTALL_BUILT=1 ARDVION_BUILD_DIR=$build "$source/scripts/install-user" >"$work/install.log" ||
  { cat "$work/install.log"; fail "install-user"; }
target=$HOME/.local/opt/ardvion
entry=$XDG_DATA_HOME/applications/org.ardvion.Ardvion.desktop
[[ $("$target/ardvion" --version) == "ardvion $version" ]] || fail "installed version"
desktop-file-validate "$entry" || fail "desktop entry"
grep -qx "Exec=$target/ardvion" "$entry" || fail "the entry does not start the installed terminal"
[[ -f $XDG_DATA_HOME/icons/hicolor/48x48/apps/ardvion.png ]] || fail "no icon"
for unit in ardvion-cryptod ardvion-cardd; do
  exec=$(sed -n 's/^ExecStart=//p' "$HOME/.config/systemd/user/$unit.service")
  [[ ${exec%% *} == "$target/$unit" ]] || fail "$unit starts ${exec%% *}"
done
printf '[PathLoader]\nMenuID=site\n' >"$target/ardvion.ini"

newer=${version%.*}.$((${version##*.} + 1))
start_exchange "$build/bin/ardvion-sandbox" --db "$work/exchange.db" --scenario demo --version "$newer" \
  --package "$build/bin"

# As the terminal does: the updater copied to the user's folder and run from
# there with the terminal's arguments; the restarted program is a stand-in.
renewer=$HOME/.config/VELT/ardvion/Renewer
mkdir -p "$renewer"
cp -r "$target/_Renewer/." "$renewer/"
"$renewer/ardvion-renewer" ardvion "$version" "$newer" " " 0 " " " " "$target/" "$base/download/ardvion.tar.gz" ru \
  --start /bin/true >"$work/renewer.log" 2>&1 || { cat "$work/renewer.log"; fail "the update"; }

for program in ardvion ardvion-cli ardvion-sandbox _Renewer/ardvion-renewer; do
  [[ $("$target/$program" --version) == "$(basename $program) $newer" ]] ||
    fail "$program after the update: $("$target/$program" --version)"
done
[[ $(cat "$target/ardvion.ini") == $'[PathLoader]\nMenuID=site' ]] || fail "the site's settings were not kept"
grep -qx "Exec=$target/ardvion" "$entry" && [[ -x $target/ardvion ]] || fail "the desktop entry lost its program"
[[ $(ls -A "$HOME/.local/opt") == ardvion ]] || fail "left beside the folder: $(ls -A "$HOME/.local/opt")"
echo "per-user install updated from $version to $newer: ok"
