"""Makes the user's guide that the downloads carry, one HTML page, from docs/guia.md:

    gerar_guia.py GUIA.md SAIDA.html VERSAO

The headings get the ids that GitHub gives them, so the guide's own links work in both places;
a link to a part of the guide that no heading has stops the build. The page needs nothing
beside it: no image, no style sheet, no script."""

import html
import re
import sys

import markdown
from markdown.extensions.toc import slugify_unicode

MODELO = """<!DOCTYPE html>
<html lang="pt-BR">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>{titulo}</title>
<style>
body {{ font-family: sans-serif; line-height: 1.5; max-width: 50em; margin: 0 auto; padding: 1em; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid; padding: 0.3em 0.5em; text-align: left; vertical-align: top; overflow-wrap: anywhere; }}
code {{ font-size: 0.95em; overflow-wrap: anywhere; }}
footer {{ margin-top: 2em; font-size: 0.9em; }}
</style>
</head>
<body>
{corpo}
<footer>Zumbrelo de Arquivos em Lote {versao}</footer>
</body>
</html>
"""


def main():
    origem, saida, versao = sys.argv[1:4]
    with open(origem, encoding="utf-8") as f:
        texto = f.read()
    corpo = markdown.markdown(texto, extensions=["tables", "fenced_code", "toc"],
                              extension_configs={"toc": {"slugify": slugify_unicode}}, output_format="html")
    ids = set(re.findall(r' id="([^"]+)"', corpo))
    soltos = sorted(set(re.findall(r' href="#([^"]+)"', corpo)) - ids)
    if soltos:
        sys.exit(f"{origem}: links to no heading: {', '.join(soltos)}")
    titulo = re.search(r"^# (.+)$", texto, re.MULTILINE).group(1)
    with open(saida, "w", encoding="utf-8", newline="\n") as f:
        f.write(MODELO.format(titulo=html.escape(titulo), corpo=corpo, versao=html.escape(versao)))


if __name__ == "__main__":
    main()
