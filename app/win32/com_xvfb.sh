#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb, which ends with it. The display number is
# picked at random, and again if that one is taken, so tests can run side by side.
set -u
xvfb=
for _ in $(seq 20); do
  numero=$((100 + RANDOM % 800))
  [ -e "/tmp/.X$numero-lock" ] && continue
  Xvfb ":$numero" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  # Ready when it answers, not when its socket appears.
  for _ in $(seq 100); do
    DISPLAY=:$numero xdotool getdisplaygeometry >/dev/null 2>&1 && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$xvfb" 2>/dev/null && break
done
trap 'kill "$xvfb" 2>/dev/null' EXIT
# Wine's first window on a display that has only just come up is lost; give it a moment more.
sleep 2
DISPLAY=:$numero "$@"
