#!/usr/bin/env bash
# Builds the Windows installer from zumbrelo.wxs, run in the folder that holds zumbrelo.exe,
# icone.ico and guia.html (wixl takes the files it packs by names relative to where it runs):
#   pacote/fazer_msi.sh ZUMBRELO.WXS VERSAO SAIDA.MSI
set -euo pipefail
wxs=$1 versao=$2 saida=$3
wixl -a x64 -D "Versao=$versao" -D Programa=zumbrelo.exe -D Icone=icone.ico -D Guia=guia.html -o "$saida" "$wxs"
# wixl writes HKMU as root 4, which the Installer skips; HKMU is -1.
msibuild "$saida" -q 'UPDATE `Registry` SET `Root` = -1 WHERE `Root` = 4'
