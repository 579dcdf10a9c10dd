#!/usr/bin/env bash
# Starts zumbrelo.exe under wine on a private Xvfb display and waits for its window,
# titled "Zumbrelo de Arquivos em Lote", to appear; then closes both.
set -u
exe=$1
tela=:$((90 + RANDOM % 400))
Xvfb "$tela" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$programa" "$xvfb" 2>/dev/null; wait 2>/dev/null' EXIT
sleep 1
DISPLAY=$tela wine "$exe" >/dev/null 2>&1 &
programa=$!
for _ in $(seq 60); do
  if DISPLAY=$tela xdotool search --name '^Zumbrelo de Arquivos em Lote$' >/dev/null 2>&1; then
    echo "window found"
    exit 0
  fi
  sleep 1
done
echo "no window titled 'Zumbrelo de Arquivos em Lote' within 60 s" >&2
exit 1
