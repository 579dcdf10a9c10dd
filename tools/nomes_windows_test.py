#!/usr/bin/env python3
"""The Windows driver, under wine, on names that Win32 would rewrite if a path were passed
through its normalisation: trailing dots and blanks, device names, "...". The tree is made
on the Linux side, where wine shows those names as they are. Every entry must hold its own
file's bytes and the box must count every file.

    nomes_windows_test.py build-windows/tools/compactar-lote.exe
"""
import os
import subprocess
import sys
import tempfile
import zipfile

DRIVER = sys.argv[1]

ARVORE = {
    "b.": b"DOT",
    "b": b"B",
    "pasta /x": b"X na pasta com blank",
    "outra./y": b"Y na pasta com ponto",
    "sub/c ": b"C com blank",
    "sub/.../d": b"D sob tres pontos",
    "aux.txt": b"AUX",
    "CON": b"CON",
    "nul.txt": b"NUL",
    "sub/com1.log": b"COM1",
    "...": b"TRES PONTOS",
    "fim. ": b"ponto e blank",
}


def windows(caminho):
    """The Linux path as wine's drive Z: shows it."""
    return "Z:" + caminho.replace("/", "\\")


def criar(raiz):
    for relativo, conteudo in ARVORE.items():
        caminho = os.path.join(raiz, relativo)
        os.makedirs(os.path.dirname(caminho), exist_ok=True)
        with open(caminho, "wb") as f:
            f.write(conteudo)


def rodar(origem, destino, limite):
    saida = subprocess.run(["wine", DRIVER, origem, destino, str(limite)], capture_output=True, timeout=300)
    return saida.returncode, saida.stdout.decode("utf-8")


def conferir(nome_caso, origem, destino_linux, destino, limite):
    codigo, caixa = rodar(origem, destino, limite)
    partes = -(-len(ARVORE) // limite)
    esperada = ("info: Sucesso\nCompactação concluída!\n"
                f"Total de arquivos compactados: {len(ARVORE)}\nTotal de arquivos ZIP criados: {partes}\n")
    falhas = []
    if codigo != 0 or caixa.replace("\r\n", "\n") != esperada:
        falhas.append(f"box {caixa!r}, exit {codigo}")
    guardadas = {}
    for n in range(1, partes + 1):
        parte = os.path.join(destino_linux, f"arquivos_compactados_parte_{n}.zip")
        if not os.path.exists(parte):
            falhas.append(f"part {n} was not written")
            continue
        with zipfile.ZipFile(parte) as z:
            if z.testzip() is not None:
                falhas.append(f"part {n} fails its CRC check")
            for info in z.infolist():
                if info.filename in guardadas:
                    falhas.append(f"{info.filename!r} stored twice")
                guardadas[info.filename] = z.read(info)
    if guardadas != ARVORE:
        for nome in sorted(set(guardadas) | set(ARVORE)):
            if guardadas.get(nome) != ARVORE.get(nome):
                falhas.append(f"entry {nome!r}: {guardadas.get(nome)!r}, file holds {ARVORE.get(nome)!r}")
    for f in falhas:
        print(f"{nome_caso}: {f}")
    return not falhas


def main():
    ok = True
    with tempfile.TemporaryDirectory() as raiz:
        casos = [
            # (case, origin folder, destination folder, how the origin is written for Windows)
            ("nomes como a listagem os da", "orig", "zips", windows),
            ("origem no espaco de dispositivos", "orig", "zips2", lambda p: "\\\\.\\" + windows(p)),
            ("pastas escolhidas com ponto e blank no fim", "orig.", "zips ", windows),
            ("origem com barras e separador no fim", "orig", "zips3", lambda p: windows(p).replace("\\", "/") + "/"),
        ]
        for nome_caso, origem, destino, forma in casos:
            origem_linux = os.path.join(raiz, origem)
            destino_linux = os.path.join(raiz, destino)
            if not os.path.exists(origem_linux):
                criar(origem_linux)
            os.makedirs(destino_linux, exist_ok=True)
            ok &= conferir(nome_caso, forma(origem_linux), destino_linux, windows(destino_linux), 5)
    print("all cases passed" if ok else "some cases failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
