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
        // unzip calls an archive without entries a warning (status 1), yet it is a valid archive.
        const bool vazio_para_unzip = leitor[0] == "unzip" && r.status == 1 && r.saida.find("zipfile is empty") != std::string::npos;
        if (r.status != 0 && !vazio_para_unzip)
            recusas += leitor[0] + " (status " + std::to_string(r.status) + "): " + r.saida + "\n";
    }
    return recusas;
}

}  // namespace zumbrelo::teste
