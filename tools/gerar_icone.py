#!/usr/bin/env python3
"""Draws the window icon and writes resources/icone.ico (16 to 256 pixels), or the same
sizes as PNG files for a desktop's icon theme.

A cyan tile, the colour of the window's main button, with a white archive box and a
zipper down its middle. Sizes up to 128 are stored as 32-bit bitmaps, 256 as PNG, the way
Windows expects them. Standard library only:
    python3 tools/gerar_icone.py resources/icone.ico
    python3 tools/gerar_icone.py --png PASTA    # PASTA/NxN/apps/zumbrelo.png for each size
"""
import os
import struct
import sys
import zlib

TAMANHOS = [16, 24, 32, 48, 64, 128, 256]
AMOSTRAS = 4  # supersampling per axis, for smooth edges

CIANO = (0x00, 0xBC, 0xD4)
CIANO_ESCURO = (0x00, 0x83, 0x8F)
BRANCO = (0xFF, 0xFF, 0xFF)


def dentro_retangulo_arredondado(x, y, x0, y0, x1, y1, raio):
    if not (x0 <= x < x1 and y0 <= y < y1):
        return False
    cx = min(max(x, x0 + raio), x1 - raio)
    cy = min(max(y, y0 + raio), y1 - raio)
    return (x - cx) ** 2 + (y - cy) ** 2 <= raio ** 2


def cor_em(u, v):
    """Colour (r, g, b, a) at a point of the unit square, y downwards."""
    if not dentro_retangulo_arredondado(u, v, 0.02, 0.02, 0.98, 0.98, 0.18):
        return (0, 0, 0, 0)
    # The box: a lid and a body.
    tampa = dentro_retangulo_arredondado(u, v, 0.16, 0.20, 0.84, 0.36, 0.04)
    corpo = dentro_retangulo_arredondado(u, v, 0.22, 0.38, 0.78, 0.84, 0.05)
    if tampa or corpo:
        # The zipper: teeth alternating left and right of the middle, with a pull tab.
        if 0.44 <= u < 0.56 and 0.20 <= v < 0.70:
            dente = int((v - 0.20) / 0.05)
            lado_esquerdo = u < 0.50
            if (dente % 2 == 0) == lado_esquerdo:
                return CIANO_ESCURO + (255,)
        if dentro_retangulo_arredondado(u, v, 0.42, 0.68, 0.58, 0.80, 0.03):
            return CIANO_ESCURO + (255,)
        return BRANCO + (255,)
    return CIANO + (255,)


def desenhar(tamanho):
    """Rows of (r, g, b, a), top row first."""
    linhas = []
    for y in range(tamanho):
        linha = []
        for x in range(tamanho):
            soma = [0, 0, 0, 0]
            for sy in range(AMOSTRAS):
                for sx in range(AMOSTRAS):
                    r, g, b, a = cor_em((x + (sx + 0.5) / AMOSTRAS) / tamanho, (y + (sy + 0.5) / AMOSTRAS) / tamanho)
                    soma[0] += r * a
                    soma[1] += g * a
                    soma[2] += b * a
                    soma[3] += a
            n = AMOSTRAS * AMOSTRAS
            alfa = soma[3] / n
            if alfa == 0:
                linha.append((0, 0, 0, 0))
            else:
                linha.append(tuple(round(c / soma[3]) for c in soma[:3]) + (round(alfa),))
        linhas.append(linha)
    return linhas


def como_bmp(linhas):
    tamanho = len(linhas)
    cabecalho = struct.pack("<IiiHHIIiiII", 40, tamanho, tamanho * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    cores = b"".join(bytes((b, g, r, a)) for linha in reversed(linhas) for (r, g, b, a) in linha)
    largura_mascara = (tamanho + 31) // 32 * 4
    mascara = bytes(largura_mascara * tamanho)  # all opaque: the alpha channel decides
    return cabecalho + cores + mascara


def como_png(linhas):
    tamanho = len(linhas)

    def bloco(tipo, dados):
        return struct.pack(">I", len(dados)) + tipo + dados + struct.pack(">I", zlib.crc32(tipo + dados))

    cru = b"".join(b"\0" + bytes(c for pixel in linha for c in pixel) for linha in linhas)
    return (b"\x89PNG\r\n\x1a\n" + bloco(b"IHDR", struct.pack(">IIBBBBB", tamanho, tamanho, 8, 6, 0, 0, 0))
            + bloco(b"IDAT", zlib.compress(cru, 9)) + bloco(b"IEND", b""))


def escrever_pngs(pasta):
    for tamanho in TAMANHOS:
        destino = os.path.join(pasta, f"{tamanho}x{tamanho}", "apps")
        os.makedirs(destino, exist_ok=True)
        with open(os.path.join(destino, "zumbrelo.png"), "wb") as arquivo:
            arquivo.write(como_png(desenhar(tamanho)))


def main():
    if sys.argv[1] == "--png":
        escrever_pngs(sys.argv[2])
        return
    imagens = [como_png(desenhar(t)) if t == 256 else como_bmp(desenhar(t)) for t in TAMANHOS]
    saida = struct.pack("<HHH", 0, 1, len(imagens))
    deslocamento = 6 + 16 * len(imagens)
    for tamanho, imagem in zip(TAMANHOS, imagens):
        lado = 0 if tamanho == 256 else tamanho
        saida += struct.pack("<BBBBHHII", lado, lado, 0, 0, 1, 32, len(imagem), deslocamento)
        deslocamento += len(imagem)
    with open(sys.argv[1], "wb") as arquivo:
        arquivo.write(saida + b"".join(imagens))


main()
