"""Whether the user's guide fits a phone's screen: laid out 360 CSS pixels wide by a real
browser (Debian's Chromium, headless), no element of it may reach past that width, tables and
their code cells included:
    guia_em_360_pixels_test.py GUIA.html
Chromium's headless window has a minimum width of its own, so the page's root is given the
phone's width instead; the guide has no media queries that a narrower window would trigger."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LARGURA = 360

MEDIR = """<script>
addEventListener('load', () => {
  let direita = 0, quem = '';
  for (const e of document.querySelectorAll('body *')) {
    const r = e.getBoundingClientRect();
    if (r.right > direita) { direita = r.right; quem = e.tagName + ' ' + e.textContent.slice(0, 60); }
  }
  document.body.setAttribute('data-direita', Math.ceil(direita));
  document.body.setAttribute('data-quem', quem);
});
</script>"""


def main():
    navegador = shutil.which("chromium")
    if navegador is None:
        sys.exit("chromium is not installed (scripts/setup installs it)")
    with open(sys.argv[1], encoding="utf-8") as f:
        pagina = f.read()
    pagina = pagina.replace("</head>", f"<style>html {{ width: {LARGURA}px; }}</style></head>", 1)
    pagina = pagina.replace("</body>", MEDIR + "</body>", 1)
    with tempfile.TemporaryDirectory() as pasta:
        caminho = os.path.join(pasta, "guia.html")
        with open(caminho, "w", encoding="utf-8") as f:
            f.write(pagina)
        r = subprocess.run([navegador, "--headless", "--no-sandbox", "--disable-gpu", f"--user-data-dir={pasta}/perfil",
                            "--window-size=800,600", "--dump-dom", "file://" + caminho],
                           capture_output=True, text=True, timeout=120)
    direita = re.search(r'data-direita="(\d+)"', r.stdout)
    if direita is None:
        sys.exit("chromium laid out no page:\n" + r.stderr[-2000:])
    quem = re.search(r'data-quem="([^"]*)"', r.stdout, re.DOTALL).group(1)
    if int(direita.group(1)) > LARGURA:
        sys.exit(f"the guide reaches {direita.group(1)} px at {LARGURA} px: {' '.join(quem.split())}")
    return 0


sys.exit(main())
