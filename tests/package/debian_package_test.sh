#!/usr/bin/env bash
# Builds the Debian package from the build folder into a temporary folder and
# checks it as apt and dpkg would take it: its fields and dependencies, its
# files, the conffile, the desktop entry and metainfo; then installs it with
# dpkg into a throwaway root that knows this machine's installed packages (so
# the dependencies are checked for real), runs the programs from there, and
# installs it again over a changed settings file.
set -euo pipefail
build=$1
version=$2
source "$(dirname "$0")/common.sh"

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/out/ardvion_${version}_amd64.deb
[[ -f $deb ]] || fail "no $deb"

# Fields: the version the update check compares, and the dependencies.
[[ $(dpkg-deb -f "$deb" Package) == ardvion ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libcurl4 libssl3 libsqlite3-0 libpugixml1v5 qt6-qpa-plugins qt6-translations-l10n; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done

# Files: the program folder, launchers that lead into it, the desktop files.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for file in /opt/ardvion/ardvion /opt/ardvion/ardvion-cli /opt/ardvion/ardvion-sandbox /opt/ardvion/ardvion-cryptod \
  /opt/ardvion/ardvion-cardd /opt/ardvion/_Renewer/ardvion-renewer /opt/ardvion/ardvion.ini /opt/ardvion/ardvion.pkg \
  /usr/share/applications/org.ardvion.Ardvion.desktop /usr/share/metainfo/org.ardvion.Ardvion.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/ardvion.svg /usr/share/icons/hicolor/48x48/apps/ardvion.png \
  /usr/share/icons/hicolor/256x256/apps/ardvion.png \
  /usr/lib/systemd/user/ardvion-cryptod.service /usr/lib/systemd/user/ardvion-cardd.service; do
  grep -qx "$file" "$work/files" || fail "missing $file"
done
for program in ardvion ardvion-cli ardvion-sandbox ardvion-cryptod ardvion-cardd ardvion-renewer; do
  grep -qx "/usr/bin/$program" "$work/files" || fail "no launcher $program"
  [[ $program == ardvion ]] || grep -qx "/usr/share/man/man1/$program.1.gz" "$work/files" || fail "no manual page $program"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles >"$work/conffiles"
[[ $(cat "$work/conffiles") == /opt/ardvion/ardvion.ini ]] || fail "conffiles: $(cat "$work/conffiles")"

# Installed with dpkg into a throwaway root; the machine's package records
# stand in for its installed packages, so a missing dependency fails here.
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
cp /var/lib/dpkg/status "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
[[ $(dpkg-query --root="$root" -W -f='${Status}' ardvion) == "install ok installed" ]] || fail "not installed"
# The same dependencies resolve from the archive for apt.
apt-get install --simulate -q "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt would not install it"; }

desktop-file-validate "$root/usr/share/applications/org.ardvion.Ardvion.desktop" || fail "desktop entry"
grep -qx 'Name\[ru\]=Ардвион' "$root/usr/share/applications/org.ardvion.Ardvion.desktop" || fail "Russian name"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ardvion.Ardvion.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "metainfo"; }
for unit in ardvion-cryptod ardvion-cardd; do
  file=$root/usr/lib/systemd/user/$unit.service
  grep -qx "WantedBy=default.target" "$file" || fail "$unit is not started with the session when enabled"
  exec=$(sed -n 's/^ExecStart=//p' "$file")
  [[ -x $root${exec%% *} ]] || fail "$unit starts ${exec%% *}, which the package lacks"
  # systemd's own check, on a copy that starts the program from the throwaway root
  mkdir -p "$work/units"
  sed "s|/opt/ardvion/|$root/opt/ardvion/|" "$file" >"$work/units/$unit.service"
  systemd-analyze verify --man=no "$work/units/$unit.service" || fail "systemd-analyze verify $unit"
done
ls "$root/etc/systemd/user/default.target.wants" 2>/dev/null && fail "a unit is enabled by the package"

# The programs run from the installed root, through their launchers.
[[ $("$root/usr/bin/ardvion" --version) == "ardvion $version" ]] || fail "ardvion --version"
"$root/usr/bin/ardvion" --help | grep -q "ardvion --version" || fail "ardvion --help"
for program in ardvion-cli ardvion-sandbox ardvion-cryptod ardvion-cardd ardvion-renewer; do
  [[ $("$root/usr/bin/$program" --version) == "$program $version" ]] || fail "$program --version"
done
start_exchange "$root/usr/bin/ardvion-sandbox" --db "$work/exchange.db" --scenario demo --deb "$deb"
directory=$(sed -n 's/^server directory.*: //p' "$work/sandbox.log")
"$root/usr/bin/ardvion-cli" directory --url "$directory" >"$work/directory.txt" || fail "directory"
path() { awk -F'\t' -v n="$1" '$1 ~ "^ *" n "$" {print $2; exit}' "$work/directory.txt"; }
[[ $(path 1) == "$base" ]] || { cat "$work/directory.txt"; fail "the update service's address"; }
"$root/usr/bin/ardvion-cli" login --url "$(path 2)" --user seller1 --password seller1 >"$work/login.txt" ||
  { cat "$work/login.txt"; fail "login"; }

# The training exchange serves the package beside the archive, for system installations.
curl -sf -o "$work/served.deb" "$base/download/ardvion.deb" || fail "no .deb served"
cmp -s "$deb" "$work/served.deb" || fail "the served .deb differs"
[[ $(curl -sf "$base/download/ardvion.deb.sha256") == "$(sha256sum "$deb" | cut -d' ' -f1)  ardvion.deb" ]] ||
  fail "the .deb's checksum file"

# The site's settings survive a new installation of the package.
echo "PathLoaderURLType=2 ; the site's own" >>"$root/opt/ardvion/ardvion.ini"
dpkg --root="$root" --force-not-root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i again"; }
grep -q "the site's own" "$root/opt/ardvion/ardvion.ini" || fail "the conffile was overwritten"
echo "debian package $version: ok"
