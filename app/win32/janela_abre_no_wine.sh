#!/usr/bin/env bash
# Starts zumbrelo.exe under wine and waits for its window, titled "Zumbrelo de Arquivos em
# Lote", to appear. Runs on the display that com_xvfb.sh gives it.
set -u
wine "$1" >/dev/null 2>&1 &
programa=$!
trap 'kill "$programa" 2>/dev/null' EXIT
for _ in $(seq 60); do
  if xdotool search --name '^Zumbrelo de Arquivos em Lote$' >/dev/null 2>&1; then
    echo "window found"
    exit 0
  fi
  sleep 1
done
echo "no window titled 'Zumbrelo de Arquivos em Lote' within 60 s" >&2
exit 1
