#!/bin/sh
# Installs Orvane for the current user from this unpacked package:
#   PREFIX/lib/orvane/                   the application (replaced whole when it is already there)
#   PREFIX/bin/orvane                    the launcher
#   PREFIX/share/applications/...        the desktop entry, so that menus list Orvane
#   PREFIX/share/icons/hicolor/...       its icon
# PREFIX is ~/.local unless given. The in-app updater replaces PREFIX/lib/orvane with newer
# versions later on.
#
# Usage: ./install.sh [PREFIX]              install
#        ./install.sh --uninstall [PREFIX]  remove what install.sh installed (never the data
#                                           folder, settings or the API key)
set -eu

package=$(cd "$(dirname "$0")" && pwd)
action=install
if [ "${1:-}" = "--uninstall" ]; then
  action=uninstall
  shift
fi
prefix=${1:-$HOME/.local}

fail() {
  echo "install.sh: $*" >&2
  exit 1
}

case "$prefix" in
  /*) ;;
  *) fail "the prefix must be an absolute path: $prefix" ;;
esac
# The desktop entry names the launcher by its path; keep that path free of the characters that
# a desktop entry's Exec line would have to escape.
case "$prefix" in
  *[\"\`\$\\%]* | *"
"*) fail "the prefix must not contain \", \`, \$, \\, % or a line break: $prefix" ;;
esac

desktop_entry=share/applications/app.orvane.desktop.desktop
application=$prefix/lib/orvane

refresh_menus() {
  # Desktops without these tools read the folders themselves.
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$prefix/share/applications" 2>/dev/null || true
  fi
  if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$prefix/share/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" 2>/dev/null || true
  fi
}

if [ "$action" = uninstall ]; then
  rm -rf "$application"
  rm -f "$prefix/bin/orvane" "$prefix/$desktop_entry"
  find "$prefix/share/icons/hicolor" -path '*/apps/orvane.*' -type f -exec rm -f {} + 2>/dev/null || true
  refresh_menus
  echo "Orvane is removed from $prefix. The data folder, settings and the API key stay."
  exit 0
fi

[ -x "$package/lib/orvane/orvane" ] || fail "run install.sh from the unpacked package folder"

# The new application goes beside the old one first, so that a failed copy leaves the old one
# as it was; then the two change places.
mkdir -p "$prefix/lib" "$prefix/bin" "$prefix/share/applications"
staging=$(mktemp -d "$prefix/lib/.orvane-install.XXXXXX")
trap 'rm -rf "$staging"' EXIT
cp -R "$package/lib/orvane" "$staging/orvane"
chmod 755 "$staging/orvane"
if [ -e "$application" ]; then
  mv "$application" "$staging/previous"
fi
mv "$staging/orvane" "$application"

cp "$package/bin/orvane" "$prefix/bin/orvane.new"
chmod 755 "$prefix/bin/orvane.new"
mv -f "$prefix/bin/orvane.new" "$prefix/bin/orvane"

# ~/.local/bin is not on every desktop's search path: the entry names the launcher by its path.
sed "s|^Exec=orvane\$|Exec=\"$prefix/bin/orvane\"|" "$package/$desktop_entry" \
  >"$prefix/$desktop_entry.new"
mv -f "$prefix/$desktop_entry.new" "$prefix/$desktop_entry"

(cd "$package/share" && find icons -type f) | while read -r icon; do
  mkdir -p "$(dirname "$prefix/share/$icon")"
  cp "$package/share/$icon" "$prefix/share/$icon"
done
refresh_menus

echo "Orvane is installed in $application."
echo "Start it from the applications menu or with $prefix/bin/orvane."
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "($prefix/bin is not on your PATH: to start it as \"orvane\", add it there.)" ;;
esac
