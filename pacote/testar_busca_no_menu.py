"""Whether the desktop's menu search finds the program by its English and its Portuguese words
under the C, English and Brazilian Portuguese locales, as GNOME's search does (GLib's
g_desktop_app_info_search, which reads the desktop entry's Name, GenericName, Keywords and
Comment in the user's language):
    testar_busca_no_menu.py APPLICATIONS_FOLDER
Each locale is tried in a process of its own, since GLib reads the language once."""
import os
import subprocess
import sys

PALAVRAS = ["compress", "archive", "zip", "compactar", "arquivar", "dividir", "lote"]
LOCALIDADES = ["C", "en_US.UTF-8", "pt_BR.UTF-8"]


def buscar(palavra):
    import gi

    gi.require_version("Gio", "2.0")
    from gi.repository import Gio

    achados = [app for grupo in Gio.DesktopAppInfo.search(palavra) for app in grupo]
    return "zumbrelo.desktop" in achados


def main():
    if len(sys.argv) == 3:
        print("sim" if buscar(sys.argv[2]) else "não")
        return 0
    aplicacoes = os.path.abspath(sys.argv[1])
    dados = os.path.dirname(aplicacoes)
    faltas = []
    for localidade in LOCALIDADES:
        for palavra in PALAVRAS:
            ambiente = dict(os.environ, XDG_DATA_DIRS=dados, XDG_DATA_HOME=os.path.join(dados, "nada"),
                            LANGUAGE="", LC_ALL=localidade, LANG=localidade)
            r = subprocess.run(["/usr/bin/python3", __file__, aplicacoes, palavra], env=ambiente,
                               capture_output=True, text=True, check=True)
            if r.stdout.strip() != "sim":
                faltas.append(f"{palavra!r} under {localidade}")
    if faltas:
        print("the menu search does not find the program by " + ", ".join(faltas), file=sys.stderr)
        return 1
    return 0


sys.exit(main())
