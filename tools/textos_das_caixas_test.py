"""Whether every text that a box of the program can show has its row in the guide's tables,
and every text a row of them quotes first is one the program shows:
    textos_das_caixas_test.py RAIZ_DO_PROJETO
The program's texts are read from its sources (the tests' own left out): the descriptions given
to erro_caminho and erro_lote, the actions of erro_sistema, the boxes that execucao_lote
returns and the system's reasons in Portuguese. A description ending in ":" is followed in the
box by a path, which the guide writes as "…"."""
import glob
import os
import re
import sys

# Thrown only to stop the pipeline's threads after another failure, which is the one shown.
NUNCA_MOSTRADOS = {"A compactação foi interrompida."}

LITERAIS = r'((?:"(?:[^"\\]|\\.)*"\s*)+)'


def juntar(literais):
    """The text of adjacent C++ string literals, up to an escaped quote or a line break."""
    texto = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', literais))
    while texto.startswith("\\n"):
        texto = texto[2:]
    return re.split(r'\\"|\\n', texto)[0]


def fontes(raiz):
    for padrao in ("batch/**/*.cpp", "batch/**/*.hpp", "app/**/*.cpp", "app/**/*.hpp"):
        for caminho in glob.glob(os.path.join(raiz, padrao), recursive=True):
            if caminho.endswith("_test.cpp") or "test_support" in caminho:
                continue
            with open(caminho, encoding="utf-8") as f:
                yield caminho, f.read()


def textos_do_programa(raiz):
    descricoes, motivos = set(), set()
    for caminho, codigo in fontes(raiz):
        for antes in (r"erro_caminho\(", r"erro_lote\(", r"falha\(", r"std::runtime_error\(", r"std::string \w+ ="):
            for literais in re.findall(antes + r"\s*" + LITERAIS, codigo):
                descricoes.add(juntar(literais))
        for literais in re.findall(r"desfecho::\w+,\s*" + LITERAIS, codigo):
            descricoes.add(juntar(literais))
        acoes = re.search(r"acoes = \{(.*?)\};", codigo, re.DOTALL)
        if acoes:
            descricoes.update(juntar(l) for l in re.findall(LITERAIS, acoes.group(1)))
        for literais in re.findall(r"constexpr std::string_view \w+ =\s*" + LITERAIS, codigo):
            texto = juntar(literais)
            if texto[:1].isupper():
                descricoes.add(texto)
        if os.path.basename(caminho).startswith("mensagem_do_sistema_"):
            motivos.update(juntar(l) for l in re.findall(r"\{\s*\w+,\s*" + LITERAIS + r"\}", codigo))
    # A box's text is a sentence: a path's pieces and the like are no box's.
    frases = {d for d in descricoes if len(d) >= 12 and d[0].isupper() and " " in d}
    return frases - NUNCA_MOSTRADOS, motivos


def linhas_das_tabelas(guia):
    """Each table row of the section on messages: its cells."""
    secao = guia.split("## As mensagens e o que fazer", 1)[1].split("\n## ", 1)[0]
    for linha in secao.splitlines():
        if linha.startswith("|") and not re.match(r"\|\s*-", linha):
            yield [c.strip() for c in linha.strip("|").split("|")]


def sem_pontuacao_final(texto):
    """The text as far as it is given: the guide writes "…" for a path or a part it leaves out."""
    return texto.split("…")[0].rstrip(" :.(")


def main():
    raiz = sys.argv[1]
    descricoes, motivos = textos_do_programa(raiz)
    with open(os.path.join(raiz, "docs/guia.md"), encoding="utf-8") as f:
        linhas = [l for l in linhas_das_tabelas(f.read()) if l[0] not in ("título", "causa")]
    citados = [sem_pontuacao_final(c) for l in linhas for c in re.findall(r'"([^"]+)', " ".join(l[:-1]))]
    faltas = []
    for descricao in sorted(descricoes):
        if not any(c.startswith(sem_pontuacao_final(descricao)) or sem_pontuacao_final(descricao).startswith(c)
                   for c in citados if len(c) > 15):
            faltas.append(f"no row of the guide's tables quotes \"{descricao}\"")
    conhecidos = [sem_pontuacao_final(t) for t in descricoes | motivos]
    for linha in linhas:
        if len(linha) < 2 or not linha[-1]:
            faltas.append(f"a row says nothing of what to do: {linha}")
        primeiro = re.search(r'"([^"]+)', linha[-2] if len(linha) > 2 else linha[0])
        if primeiro and not any(sem_pontuacao_final(primeiro.group(1)).startswith(k) or
                                k.startswith(sem_pontuacao_final(primeiro.group(1))) for k in conhecidos if k):
            faltas.append(f"the guide quotes \"{primeiro.group(1)}\", which the program never shows")
    if faltas:
        sys.exit("\n".join(faltas))
    print(f"{len(descricoes)} box texts, {len(linhas)} rows")
    return 0


sys.exit(main())
