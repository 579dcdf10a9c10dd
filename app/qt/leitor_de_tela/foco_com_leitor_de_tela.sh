#!/usr/bin/env bash
# The window under a screen reader, as a person using one meets it: on a private X server with a
# window manager, AT-SPI's registry and Orca, with every core kept busy, the two real choosers
# are walked by the keyboard, then a run's box is closed; after each, the main window must be
# active, the control that opened them must have the focus, and after the choosers the
# choosers' button must describe the chosen folders. VEZES walks in a row (20 unless told).
#   foco_com_leitor_de_tela.sh ZUMBRELO
set -u
programa=$1
vezes=${VEZES:-20}
aqui=$(cd "$(dirname "$0")" && pwd)
for ferramenta in Xvfb xfwm4 orca dbus-run-session xdotool /usr/libexec/at-spi-bus-launcher; do
  command -v "$ferramenta" >/dev/null || { echo "SKIP: $ferramenta is missing"; exit 77; }
done
trabalho=$(mktemp -d)
mkdir -p "$trabalho/origem" "$trabalho/destino"
echo conteudo > "$trabalho/origem/a.txt"

if [ -z "${DENTRO_DA_SESSAO:-}" ]; then
  # A display of its own, and a D-Bus session of its own for the accessibility bus and Orca.
  for _ in $(seq 20); do
    numero=$((100 + RANDOM % 800))
    [ -e "/tmp/.X$numero-lock" ] && continue
    Xvfb ":$numero" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do DISPLAY=:$numero xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
    kill -0 "$xvfb" 2>/dev/null && break
  done
  trap 'kill "$xvfb" 2>/dev/null; rm -rf "$trabalho"' EXIT
  DISPLAY=:$numero DENTRO_DA_SESSAO=1 HOME="$trabalho" dbus-run-session -- "$0" "$@" 2>&1 | grep -v -e dbus-daemon -e xfconfd
  exit "${PIPESTATUS[0]}"
fi

/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
sleep 1
xfwm4 >/dev/null 2>&1 &
orca --replace >/dev/null 2>&1 &
sleep 4
# Every core busy, as on a loaded desktop.
carga=()
for _ in $(seq "$(nproc)"); do (while :; do :; done) & carga+=($!); done
trap 'kill "${carga[@]}" 2>/dev/null; rm -rf "$trabalho"' EXIT

esperar_janela() {
  for _ in $(seq 100); do
    janela=$(xdotool search --name '^Zumbrelo de Arquivos em Lote$' 2>/dev/null | head -n 1)
    [ -n "$janela" ] && return 0
    sleep 0.2
  done
  return 1
}
# The state AT-SPI reports, once it has settled.
conferir() {
  local esperado_foco=$1 esperada_descricao=$2 estado
  for _ in $(seq 20); do
    estado=$(/usr/bin/python3 "$aqui/estado_atspi.py")
    if grep -qx "ativa SIM" <<<"$estado" && grep -qx "foco push button: $esperado_foco" <<<"$estado" &&
       { [ -z "$esperada_descricao" ] || grep -qx "descricao $esperada_descricao" <<<"$estado"; }; then
      return 0
    fi
    sleep 0.5
  done
  echo "$estado"
  return 1
}

falhas=0
for vez in $(seq "$vezes"); do
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$programa" >/dev/null 2>&1 &
  app=$!
  if ! esperar_janela; then echo "walk $vez: no window"; falhas=$((falhas + 1)); kill "$app"; continue; fi
  sleep 1
  xdotool windowactivate --sync "$janela" >/dev/null 2>&1
  sleep 0.5
  # Tab from the entry to the choosers' button; Space opens the first chooser.
  xdotool key Tab; sleep 0.3; xdotool key space; sleep 2
  xdotool type --delay 10 "$trabalho/origem"; xdotool key Return; sleep 2
  xdotool type --delay 10 "$trabalho/destino"; xdotool key Return; sleep 1
  if ! conferir "1. Selecionar Origem e Destino" "Origem: origem; Destino: destino"; then
    echo "walk $vez: after the choosers"; falhas=$((falhas + 1))
  fi
  # Tab to the start button; Space runs; Return closes the box.
  xdotool key Tab; sleep 0.3; xdotool key space; sleep 2
  xdotool key Return; sleep 1
  if ! conferir "2. INICIAR Compactação em LOTE" ""; then
    echo "walk $vez: after the box"; falhas=$((falhas + 1))
  fi
  kill "$app" 2>/dev/null; wait "$app" 2>/dev/null
done
echo "$((2 * vezes - falhas)) of $((2 * vezes)) checks held"
[ "$falhas" -eq 0 ]
