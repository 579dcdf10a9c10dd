#!/usr/bin/env python3
"""Writes a deterministic folder tree for the benchmarks.

    bench/gerar_arvore.py PRESET DESTINO [--semente N]

Presets:
  small-files  about 30,000 text-like files of 200 B to 20 KiB, nested 1 to 5 deep, with
               some empty files, empty folders and non-ASCII names
  mixed        about 3,000 files, some of 5 to 50 MiB; half compressible text, half random
  big          four files, about 1 GiB in all, half text, half random
  tiny         200,000 files of 10 to 150 bytes in 400 folders, where the cost per file is all
  million      1,000,000 tiny files, for memory and linearity
  amostra      3,000 files like small-files, for callgrind's instruction counts
  cold-small   1,500 files of 1 to 16 KiB      } small enough to be read from a device
  cold-tiny    10,000 files of 10 to 150 bytes } image again and again in a round of
  cold-mixed   600 files of 4 to 256 KiB and   } bench/frio
               6 of 4 to 20 MiB
The same preset and seed always give the same names, sizes and bytes.
"""
import argparse
import os
import random

PALAVRAS = ("arquivo pasta lote compactação dados relatório cliente nota fiscal valor total "
            "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro "
            "dezembro o a de do da em para com por que não sim zumbrelo foto documento "
            "planilha backup versão final revisão 2024 2025 001 002 003 ok erro aviso").split()
NOMES = ["relatorio", "foto", "dados", "notas", "backup", "planilha", "contrato", "ação",
         "câmbio", "orçamento", "señal", "日本", "Ωmega", "file", "log", "img"]
EXTENSOES = [".txt", ".csv", ".log", ".json", ".xml", ".md", ".html"]


def texto(gerador, tamanho):
    partes, total = [], 0
    while total < tamanho:
        linha = " ".join(gerador.choice(PALAVRAS) for _ in range(gerador.randint(4, 16))) + "\n"
        partes.append(linha)
        total += len(linha.encode())
    return "".join(partes).encode()[:tamanho]


class arvore:
    def __init__(self, raiz, semente):
        self.raiz = raiz
        self.gerador = random.Random(semente)
        self.pastas = [raiz]
        # A pool of text, so that large text files cost slicing rather than generating.
        self.reserva_texto = texto(self.gerador, 8 << 20)

    def pasta_aleatoria(self, profundidade_maxima):
        g = self.gerador
        if len(self.pastas) < 8 or g.random() < 0.03:
            pai = g.choice(self.pastas)
            if pai.count(os.sep) - self.raiz.count(os.sep) < profundidade_maxima:
                nova = os.path.join(pai, f"{g.choice(NOMES)}_{len(self.pastas)}")
                os.makedirs(nova, exist_ok=True)
                self.pastas.append(nova)
                return nova
        return g.choice(self.pastas)

    def conteudo_texto(self, tamanho):
        if tamanho <= len(self.reserva_texto):
            inicio = self.gerador.randrange(0, len(self.reserva_texto) - tamanho + 1)
            return self.reserva_texto[inicio:inicio + tamanho]
        return (self.reserva_texto * (tamanho // len(self.reserva_texto) + 1))[:tamanho]

    def arquivo(self, pasta, indice, tamanho, aleatorio=False):
        g = self.gerador
        nome = f"{g.choice(NOMES)}_{indice}{g.choice(EXTENSOES)}"
        with open(os.path.join(pasta, nome), "wb") as f:
            # In pieces, as randbytes takes at most 2^31 bits; an empty file is one empty piece.
            for inicio in range(0, tamanho, 16 << 20) or [0]:
                parte = min(16 << 20, tamanho - inicio)
                f.write(g.randbytes(parte) if aleatorio else self.conteudo_texto(parte))


def small_files(a, arquivos=30_000):
    g = a.gerador
    for i in range(arquivos):
        pasta = a.pasta_aleatoria(5)
        tamanho = 0 if g.random() < 0.01 else g.randint(200, 20 * 1024)
        a.arquivo(pasta, i, tamanho)
    for i in range(50):
        os.makedirs(os.path.join(a.pasta_aleatoria(4), f"vazia_{i}"), exist_ok=True)


def mixed(a):
    g = a.gerador
    for i in range(3_000):
        pasta = a.pasta_aleatoria(4)
        grande = i % 200 == 0
        tamanho = g.randint(5 << 20, 50 << 20) if grande else g.randint(1024, 160 * 1024)
        a.arquivo(pasta, i, tamanho, aleatorio=g.random() < 0.5)


def big(a):
    for i in range(4):
        a.arquivo(a.raiz, i, 256 << 20, aleatorio=i % 2 == 1)


def tiny(a):
    g = a.gerador
    # 20 folders of 19 subfolders each: 400 folders holding 500 files each.
    pastas = []
    for i in range(20):
        topo = os.path.join(a.raiz, f"{g.choice(NOMES)}_{i}")
        pastas.append(topo)
        pastas += [os.path.join(topo, f"{g.choice(NOMES)}_{i}_{j}") for j in range(19)]
    for pasta in pastas:
        os.makedirs(pasta, exist_ok=True)
    for i in range(200_000):
        a.arquivo(pastas[i // 500], i, g.randint(10, 150))


def million(a):
    g = a.gerador
    for i in range(1_000_000):
        pasta = a.pasta_aleatoria(3) if i % 100 == 0 else a.pastas[-1]
        a.arquivo(pasta, i, g.randint(0, 64))


def cold_small(a):
    for i in range(1_500):
        a.arquivo(a.pasta_aleatoria(3), i, a.gerador.randint(1024, 16 * 1024))


def cold_tiny(a):
    pastas = [os.path.join(a.raiz, f"p{i}") for i in range(20)]
    for pasta in pastas:
        os.makedirs(pasta, exist_ok=True)
    for i in range(10_000):
        a.arquivo(pastas[i % 20], i, a.gerador.randint(10, 150))


def cold_mixed(a):
    g = a.gerador
    for i in range(600):
        a.arquivo(a.pasta_aleatoria(3), i, g.randint(4 * 1024, 256 * 1024), aleatorio=g.random() < 0.5)
    for i in range(6):
        a.arquivo(a.pasta_aleatoria(2), 600 + i, g.randint(4 << 20, 20 << 20), aleatorio=i % 2 == 1)


PRESETS = {"small-files": small_files, "mixed": mixed, "big": big, "tiny": tiny, "million": million,
           "amostra": lambda a: small_files(a, 3_000), "cold-small": cold_small, "cold-tiny": cold_tiny,
           "cold-mixed": cold_mixed}


def main():
    argumentos = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    argumentos.add_argument("preset", choices=PRESETS)
    argumentos.add_argument("destino")
    argumentos.add_argument("--semente", type=int, default=20261215)
    a = argumentos.parse_args()
    os.makedirs(a.destino, exist_ok=False)
    PRESETS[a.preset](arvore(a.destino, a.semente))


main()
