#!/usr/bin/env bash
# Checks the .deb as a user's system would take it:
#   pacote/testar_pacote.sh BUILD DEB
# the desktop entry and the AppStream metadata pass their validators, the menu search finds the
# program by its English and its Portuguese words in either language, lintian finds neither an
# error nor a warning, the user's guide is among the documents, Depends holds what the program always uses (the Qt translations, a font
# with Arial's metrics, a sans font for the rest, the Wayland plugin), the package holds exactly the files
# the install rules install, it can be installed without its Recommends, and the packaged
# program, unpacked and started from an empty folder, opens its window with its icon. Nothing is
# installed on this system. The window is looked for on a private Xvfb display: an icon set on
# a window can be read from outside only there.
set -euo pipefail
build=$1
deb=$2
aqui=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

dpkg-deb -x "$deb" "$tmp/pacote"
desktop-file-validate "$tmp/pacote/usr/share/applications/zumbrelo.desktop"
/usr/bin/python3 "$aqui/testar_busca_no_menu.py" "$tmp/pacote/usr/share/applications"
appstreamcli validate --no-net "$tmp/pacote"/usr/share/metainfo/*.metainfo.xml
lintian_ok=0
lintian --fail-on error,warning "$deb" >"$tmp/lintian" 2>&1 || lintian_ok=$?
grep -v '^running with root privileges' "$tmp/lintian" || true
[ "$lintian_ok" -eq 0 ] || { echo "lintian reports errors or warnings" >&2; exit 1; }

grep -qF "<title>Zumbrelo de Arquivos em Lote — guia do usuário</title>" "$tmp/pacote/usr/share/doc/zumbrelo/guia.html" ||
  { echo "the package carries no user's guide" >&2; exit 1; }

depende=$(dpkg-deb -f "$deb" Depends)
for pacote in qt6-translations-l10n "fonts-liberation2 | fonts-liberation" fonts-dejavu-core qt6-wayland; do
  grep -qF "$pacote" <<<"$depende" || { echo "Depends lacks $pacote: $depende" >&2; exit 1; }
done

DESTDIR="$tmp/regras" cmake --install "$build" --prefix /usr >/dev/null
listar() { (cd "$1" && find . ! -type d | sed 's|^\.||' | sort); }
if ! diff <(listar "$tmp/regras") <(listar "$tmp/pacote"); then
  echo "the package's files differ from what the install rules install" >&2
  exit 1
fi

# Installable as with the fewest packages, without Recommends: apt's simulation resolves it
# against the system's packages and changes nothing on it.
cp "$deb" "$tmp/zumbrelo.deb"
apt-get -s -o Debug::NoLocking=1 install --no-install-recommends "$tmp/zumbrelo.deb" >"$tmp/apt" 2>&1 ||
  { cat "$tmp/apt" >&2; echo "the package can't be installed without its Recommends" >&2; exit 1; }

mkdir "$tmp/vazia"
cd "$tmp/vazia"
QT_QPA_PLATFORM=xcb "$aqui/../app/win32/com_xvfb.sh" bash -c '
  "$1" >/dev/null 2>&1 &
  programa=$!
  trap "kill $programa 2>/dev/null" EXIT
  for _ in $(seq 30); do
    janela=$(xdotool search --name "^Zumbrelo de Arquivos em Lote\$" 2>/dev/null | head -n 1) && [ -n "$janela" ] && break
    sleep 1
  done
  [ -n "${janela:-}" ] || { echo "the packaged program opened no window" >&2; exit 1; }
  xprop -id "$janela" _NET_WM_ICON | grep -q "_NET_WM_ICON(CARDINAL) = " ||
    { echo "the window has no icon" >&2; exit 1; }
  echo "the packaged program opens its window with its icon"
' _ "$tmp/pacote/usr/bin/zumbrelo"
