// The writer end to end: a small tree chosen by the input (names, nesting, sizes, contents,
// time stamps within the MS-DOS range) is written by the real run with a chosen number per
// archive, then every part is read back by the strict test parser: the entries are exactly
// the files, each with its bytes, no part holds more than the number, and the box counts them.
// Some files reach past one or two blocks of 1 MiB, by a few bytes either side, so that their
// blocks are compressed apart and joined; a short pattern repeated keeps them quick.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "execucao_lote.hpp"
#include "leitor_zip.hpp"
#include "nomes_do_destino.hpp"

namespace fs = std::filesystem;

namespace {

void exigir(bool condicao)
{
    if (!condicao) std::abort();
}

// Reads the input a byte at a time; 0 once it runs out.
struct leitor {
    const std::uint8_t* dados;
    std::size_t resta;
    unsigned byte()
    {
        if (resta == 0) return 0;
        --resta;
        return *dados++;
    }
};

// Names from an alphabet with blanks, dots and letters outside ASCII; never "." or "..".
std::string nome(leitor& l)
{
    static const char* const letras[] = {"a", "b", "Z", "0", " ", ".", "-", "ç", "ã", "日", "_", "é"};
    std::string n;
    const unsigned tamanho = 1 + l.byte() % 6;
    for (unsigned i = 0; i < tamanho; ++i) n += letras[l.byte() % std::size(letras)];
    if (n == "." || n == "..") n += "x";
    return n;
}

const fs::path& raiz()
{
    static const fs::path r = [] {
        char modelo[] = "/tmp/zumbrelo-fuzz-XXXXXX";
        return fs::path(mkdtemp(modelo));
    }();
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    leitor l{dados, tamanho};
    const fs::path origem = raiz() / "origem", destino = raiz() / "destino";
    fs::remove_all(origem);
    fs::remove_all(destino);
    fs::create_directories(origem);
    fs::create_directories(destino);

    std::map<std::string, std::string> arquivos;  // entry name -> content
    const unsigned quantos = l.byte() % 9;
    for (unsigned i = 0; i < quantos; ++i) {
        std::string relativo;
        for (unsigned nivel = l.byte() % 3; nivel > 0; --nivel) relativo += nome(l) + "/";
        relativo += nome(l);
        std::string conteudo;
        if (l.byte() % 8 == 0) {
            std::string padrao(1 + l.byte() % 16, '\0');
            for (char& c : padrao) c = static_cast<char>(l.byte());
            const std::size_t tamanho = ((std::size_t{1} + l.byte() % 2) << 20) + l.byte() % 5 - 2;
            while (conteudo.size() < tamanho) conteudo += padrao;
            conteudo.resize(tamanho);
        } else {
            conteudo.resize(l.byte() * 16 + l.byte() % 16);
            for (char& c : conteudo) c = static_cast<char>(l.byte());
        }

        const fs::path caminho = origem / relativo;
        std::error_code erro;
        fs::create_directories(caminho.parent_path(), erro);
        if (erro || fs::exists(caminho)) continue;  // a folder of that name, or the same file again
        std::ofstream(caminho, std::ios::binary) << conteudo;
        // 1990 to 2100: inside the MS-DOS range in any time zone.
        const std::time_t quando = 631152000 + static_cast<std::time_t>(l.byte() << 16 | l.byte() << 8 | l.byte()) * 200;
        const timespec vezes[2] = {{quando, 0}, {quando, 0}};
        utimensat(AT_FDCWD, caminho.c_str(), vezes, 0);
        arquivos[relativo] = conteudo;
    }
    const unsigned limite = 1 + l.byte() % 4;

    const zumbrelo::caixa_mensagem caixa = zumbrelo::executar_lote(origem.string(), destino.string(),
                                                                   std::to_string(limite));
    if (arquivos.empty()) {
        exigir(caixa.texto == "Nenhum arquivo encontrado na pasta de origem.");
        return 0;
    }
    const std::size_t partes = (arquivos.size() + limite - 1) / limite;
    exigir(caixa.deu_certo());
    exigir(caixa.texto == "Compactação concluída!\nTotal de arquivos compactados: " + std::to_string(arquivos.size()) +
                              "\nTotal de arquivos ZIP criados: " + std::to_string(partes));
    std::map<std::string, std::string> guardados;
    for (std::size_t n = 1; n <= partes; ++n) {
        const zumbrelo::teste::zip_lido zip = zumbrelo::teste::ler_zip(destino / zumbrelo::nome_zip(n));
        exigir(zip.entradas.size() == (n < partes ? limite : arquivos.size() - (partes - 1) * limite));
        for (const auto& e : zip.entradas) exigir(guardados.emplace(e.nome, e.conteudo).second);
    }
    exigir(!fs::exists(destino / zumbrelo::nome_zip(partes + 1)));
    exigir(guardados == arquivos);
    return 0;
}
