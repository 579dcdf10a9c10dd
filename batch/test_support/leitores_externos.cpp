#include "leitores_externos.hpp"

#include <vector>

#include "processo.hpp"

namespace zumbrelo::teste {
namespace {

const char* const teste_python = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    ruim = z.testzip()
    if ruim is not None:
        sys.exit("bad CRC in " + ruim)
)";

bool so_nomes_longos(const std::string& saida)
{
    std::size_t avisos = 0;
    for (std::size_t inicio = 0, fim; inicio < saida.size(); inicio = fim + 1) {
        fim = saida.find('\n', inicio);
        if (fim == std::string::npos) fim = saida.size();
        const std::string linha = saida.substr(inicio, fim - inicio);
        if (linha.empty()) continue;
        if (linha != "warning:  filename too long--truncating.") return false;
        ++avisos;
    }
    return avisos > 0;
}

std::string sete_zip()
{
    for (const char* nome : {"7zz", "7z"})
        if (programa_existe(nome)) return nome;
    return "7zz";
}

}  // namespace

std::string recusas_dos_leitores_externos(const std::filesystem::path& zip)
{
    const std::string caminho = zip.string();
    const std::vector<std::vector<std::string>> leitores = {
        {"unzip", "-tqq", caminho},
        {sete_zip(), "t", "-bd", caminho},
        {"sh", "-c", "bsdtar -xOf \"$0\" >/dev/null", caminho},
        {"python3", "-c", teste_python, caminho},
    };
    std::string recusas;
    for (const auto& leitor : leitores) {
        const resultado_processo r = executar_processo(leitor);
        // unzip calls an archive without entries a warning (status 1), yet it is a valid
        // archive; and so it calls names past its own limit of 4,095 bytes, whose data it
        // still tests.
        const bool aviso_do_unzip = leitor[0] == "unzip" && r.status == 1 &&
                                    (r.saida.find("zipfile is empty") != std::string::npos || so_nomes_longos(r.saida));
        if (r.status != 0 && !aviso_do_unzip)
            recusas += leitor[0] + " (status " + std::to_string(r.status) + "): " + r.saida + "\n";
    }
    return recusas;
}

}  // namespace zumbrelo::teste
