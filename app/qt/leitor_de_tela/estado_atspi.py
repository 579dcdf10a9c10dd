#!/usr/bin/python3
"""Prints, as AT-SPI sees it, whether the program's main window is active, which control has
the focus, and the choosers' button's description, one per line:
    ativa SIM|NAO
    foco <role>: <name>
    descricao <text>
"""
import pyatspi


def focado(no):
    try:
        if no.getState().contains(pyatspi.STATE_FOCUSED):
            return no
        for i in range(no.childCount):
            achado = focado(no.getChildAtIndex(i))
            if achado is not None:
                return achado
    except Exception:  # an object gone meanwhile
        pass
    return None


def botao(no, nome):
    for i in range(no.childCount):
        filho = no.getChildAtIndex(i)
        if filho.getRoleName() == "push button" and filho.name == nome:
            return filho
        achado = botao(filho, nome)
        if achado is not None:
            return achado
    return None


desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is None or app.name != "zumbrelo":
        continue
    janela = next(app.getChildAtIndex(j) for j in range(app.childCount)
                  if app.getChildAtIndex(j).name == "Zumbrelo de Arquivos em Lote")
    print("ativa", "SIM" if janela.getState().contains(pyatspi.STATE_ACTIVE) else "NAO")
    foco = focado(app)
    print("foco", f"{foco.getRoleName()}: {foco.name}" if foco is not None else "-")
    selecionar = botao(janela, "1. Selecionar Origem e Destino")
    print("descricao", selecionar.description if selecionar is not None else "-")
