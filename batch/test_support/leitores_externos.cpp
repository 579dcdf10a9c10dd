#include "leitores_externos.hpp"

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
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

// Where the archives the four readers accepted are remembered, one empty file each, named by
// the archive's size and two hashes of its bytes: the same bytes get the same verdict, and the
// suite writes many identical archives (one tree with 1, 2 and 7 threads, each fault case with
// two thread counts), each reader being a process of its own. Refusals are never remembered.
std::filesystem::path lembranca_de(const std::filesystem::path& zip)
{
    std::ifstream entrada(zip, std::ios::binary);
    std::vector<char> bloco(1 << 20);
    std::uint64_t tamanho = 0, fnv = 0xcbf29ce484222325;
    uLong crc = crc32(0, nullptr, 0);
    while (entrada.read(bloco.data(), static_cast<std::streamsize>(bloco.size())) || entrada.gcount() > 0) {
        const auto n = static_cast<std::size_t>(entrada.gcount());
        for (std::size_t i = 0; i < n; ++i) fnv = (fnv ^ static_cast<unsigned char>(bloco[i])) * 0x100000001b3;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bloco.data()), static_cast<uInt>(n));
        tamanho += n;
    }
    char nome[64];
    std::snprintf(nome, sizeof nome, "%llu-%016llx-%08lx", static_cast<unsigned long long>(tamanho),
                  static_cast<unsigned long long>(fnv), static_cast<unsigned long>(crc));
    return std::filesystem::path(ZUMBRELO_VEREDICTOS) / nome;
}

void lembrar(const std::filesystem::path& lembranca)
{
    // Written aside and renamed: tests running side by side may accept the same archive.
    std::filesystem::create_directories(lembranca.parent_path());
    const std::filesystem::path aparte = lembranca.string() + "." + std::to_string(getpid());
    std::ofstream(aparte).close();
    std::error_code ignorado;
    std::filesystem::rename(aparte, lembranca, ignorado);
}

}  // namespace

std::string recusas_dos_leitores_externos(const std::filesystem::path& zip)
{
    const std::filesystem::path lembranca = lembranca_de(zip);
    if (std::filesystem::exists(lembranca)) return "";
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
    if (recusas.empty()) lembrar(lembranca);
    return recusas;
}

}  // namespace zumbrelo::teste
