#!/usr/bin/env bash
# The Windows installer as an office's deployment or a person would meet it, in a wine prefix of
# its own: a silent install per user puts the program and its Start-menu shortcut in place and
# the installed program opens its window, the guide and its shortcut stand beside it, and
# installed apps show the icon and where the program is; a newer version replaces the older
# one, leaving one entry under installed apps; uninstalling leaves no file behind.
#   pacote/testar_msi.sh ZUMBRELO.WXS ZUMBRELO.EXE ICONE.ICO GUIA.HTML VERSAO
set -euo pipefail
wxs=$1 programa=$2 icone=$3 guia=$4 versao=$5
aqui=$(cd "$(dirname "$0")" && pwd)
trabalho=$(mktemp -d)
export WINEPREFIX="$trabalho/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$trabalho"' EXIT

falha() { echo "$*" >&2; exit 1; }
cp "$programa" "$trabalho/zumbrelo.exe"
cp "$icone" "$trabalho/icone.ico"
cp "$guia" "$trabalho/guia.html"
fazer_msi() { (cd "$trabalho" && "$aqui/fazer_msi.sh" "$wxs" "$1" "$2"); }
# The Uninstall entries that name the program, as "key version" lines.
entradas() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r' |
    awk '/^HKEY/ {chave=$0} /DisplayName.*Zumbrelo de Arquivos em Lote/ {achou[chave]=1}
         /DisplayVersion/ {versao[chave]=$3} END {for (c in achou) print c, versao[c]}'
}

# Windows Installer compares only the first three fields of a version.
nova=$(echo "$versao" | awk -F. '{print $1 "." $2 "." $3 + 1}')
fazer_msi "$versao" "$trabalho/antiga.msi"
fazer_msi "$nova" "$trabalho/nova.msi"
mkdir -p "$WINEPREFIX"
wine cmd /c exit 0 >/dev/null 2>&1
usuario=$(ls "$WINEPREFIX/drive_c/users" | grep -v -x -e Public -e public | head -n 1)
perfil="$WINEPREFIX/drive_c/users/$usuario"
instalado="$perfil/AppData/Local/Programs/Zumbrelo/zumbrelo.exe"
menu="$perfil/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
atalho="$menu/Zumbrelo de Arquivos em Lote.lnk"
# One value of the program's entry under installed apps.
valor_da_entrada() {
  wine reg query "$(entradas | awk '{print $1}')" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {$1 = $2 = ""; sub(/^ +/, ""); print}'
}

wine msiexec /i "$(winepath -w "$trabalho/antiga.msi")" /qn || falha "msiexec /i failed"
[ -f "$instalado" ] || falha "no program at $instalado"
[ -f "$atalho" ] || falha "no Start-menu shortcut"
cmp -s "$guia" "$(dirname "$instalado")/guia.html" || falha "the guide is not installed beside the program"
[ -f "$menu/Guia do Zumbrelo de Arquivos em Lote.lnk" ] || falha "no Start-menu shortcut to the guide"
[ -n "$(valor_da_entrada DisplayIcon)" ] || falha "installed apps show no icon"
local_instalado=$(valor_da_entrada InstallLocation)
[ "$(winepath -u "$local_instalado" 2>/dev/null)" -ef "$(dirname "$instalado")" ] ||
  falha "installed apps show the program at '$local_instalado'"
[ "$(entradas | awk '{print $NF}')" = "$versao" ] || falha "installed apps show: $(entradas)"
"$aqui/../app/win32/com_xvfb.sh" "$aqui/../app/win32/janela_abre_no_wine.sh" "$instalado" >/dev/null ||
  falha "the installed program opened no window"

wine msiexec /i "$(winepath -w "$trabalho/nova.msi")" /qn || falha "msiexec /i of the newer version failed"
[ "$(entradas | wc -l)" = 1 ] && [ "$(entradas | awk '{print $NF}')" = "$nova" ] ||
  falha "after the upgrade installed apps show: $(entradas)"

wine msiexec /x "$(winepath -w "$trabalho/nova.msi")" /qn || falha "msiexec /x failed"
restos=$(find "$perfil" -iname '*zumbrelo*' | sed "s|$perfil/||")
[ -z "$restos" ] || falha "left after uninstalling: $restos"
[ -z "$(entradas)" ] || falha "still under installed apps: $(entradas)"
echo "msi: installed, upgraded and removed"
