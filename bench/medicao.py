"""What the benchmarks share: building the tools, the list of a tree's files in the run's order,
one timed run of a command, and the table of results."""
import os
import shutil
import subprocess
import tempfile

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(RAIZ, "build")
DRIVER = os.path.join(BUILD, "tools", "compactar-lote")
ZLIB_ALONE = os.path.join(BUILD, "bench", "zlib-alone")
ETAPAS = os.path.join(BUILD, "bench", "etapas")
LER_TUDO = os.path.join(BUILD, "bench", "ler-tudo")
ATRASO_FUSE = os.path.join(BUILD, "bench", "atraso-fuse")


def construir(pacotes=("zip", "valgrind"), alvos=()):
    """Installs what is missing of the project's packages and of `pacotes`, and builds the tools."""
    subprocess.run([os.path.join(RAIZ, "scripts", "setup")], check=True)
    faltam = [p for p in pacotes if subprocess.run(["dpkg", "-s", p], stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL).returncode != 0]
    if faltam:
        subprocess.run(["apt-get", "install", "-y", "-qq"] + faltam, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "-S", RAIZ, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "--target", "compactar-lote", "zlib-alone", "etapas"] + list(alvos),
                   check=True, stdout=subprocess.DEVNULL)


def lista_na_ordem_da_coleta(origem, destino):
    """The files in the order the run gathers them: each folder's files, then its subfolders."""
    with open(destino, "w") as saida:
        for pasta, _, arquivos in os.walk(origem):
            for nome in arquivos:
                saida.write(os.path.join(pasta, nome) + "\n")


def medir(comando, cwd, saida, prefixo=()):
    """Runs once, after `prefixo` (a command that runs the rest); returns (wall s, cpu s, peak KiB,
    output bytes)."""
    if os.path.isdir(saida):
        shutil.rmtree(saida)
    os.makedirs(saida)
    with tempfile.NamedTemporaryFile("r") as tempo:
        subprocess.run(list(prefixo) + ["/usr/bin/time", "-f", "%e %U %S %M", "-o", tempo.name] + comando, cwd=cwd, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        parede, usuario, sistema, pico = tempo.read().split()[-4:]
    tamanho = sum(os.path.getsize(os.path.join(p, n)) for p, _, ns in os.walk(saida) for n in ns)
    return float(parede), float(usuario) + float(sistema), int(pico), tamanho


def comandos(origem, lista, saida):
    """The run and its peers, each as (command, folder to run it in)."""
    return {
        "compactar-lote": ([DRIVER, origem, saida, "20000"], None),
        "compactar-lote --threads 1": ([DRIVER, "--threads", "1", origem, saida, "20000"], None),
        "zlib-alone": ([ZLIB_ALONE, lista], None),
        "zip -r -6": (["zip", "-r", "-6", "-q", os.path.join(saida, "a.zip"), "."], origem),
        "bsdtar --format zip": (["bsdtar", "--format", "zip", "-cf", os.path.join(saida, "a.zip"), "."], origem),
        "7z -tzip -mx=5 -mmt=1": (["7zz", "a", "-tzip", "-mx=5", "-mmt=1", "-bd", os.path.join(saida, "a.zip"), "."],
                                  origem),
        "7z -tzip -mx=5": (["7zz", "a", "-tzip", "-mx=5", "-bd", os.path.join(saida, "a.zip"), "."], origem),
    }


def tabela(linhas, cabecalho=("tree", "tool", "wall s", "CPU s", "peak MiB", "output MiB", "× zlib alone")):
    cabecalho = list(cabecalho)
    largura = [max(len(str(l[i])) for l in linhas + [cabecalho]) for i in range(len(cabecalho))]
    texto = ["| " + " | ".join(c.ljust(w) for c, w in zip(cabecalho, largura)) + " |",
             "|" + "|".join("-" * (w + 2) for w in largura) + "|"]
    texto += ["| " + " | ".join(str(c).ljust(w) for c, w in zip(l, largura)) + " |" for l in linhas]
    return "\n".join(texto)
