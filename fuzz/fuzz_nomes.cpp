// Names and paths: the label rule (both styles), the Windows \\?\ form, and the entry names that
// the walk gives for a made-up tree whose names, kinds and folder identities come from the input.
// A label is a suffix of the path with no separator in it; a long form has no empty, "." or ".."
// component and no slash; an entry name never starts with "/" and holds no empty, "." or ".."
// component, and no entry comes twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "caminhos.hpp"
#include "coleta.hpp"
#include "sistema_envolto.hpp"

namespace {

using namespace zumbrelo;

void exigir(bool condicao)
{
    if (!condicao) std::abort();
}

std::vector<std::string_view> partes(std::string_view texto, std::string_view separadores_)
{
    std::vector<std::string_view> v;
    std::size_t inicio = 0;
    for (std::size_t i = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && separadores_.find(texto[i]) == std::string_view::npos) continue;
        v.push_back(texto.substr(inicio, i - inicio));
        inicio = i + 1;
    }
    return v;
}

void rotulo(std::string_view caminho)
{
    for (const auto& [estilo, seps] : {std::pair{estilo_caminho::posix, std::string_view("/")},
                                      std::pair{estilo_caminho::windows, std::string_view("/\\")}}) {
        const std::string ultimo = ultimo_componente(caminho, estilo);
        exigir(ultimo.find_first_of(seps) == std::string::npos);
        exigir(caminho.size() >= ultimo.size() && caminho.substr(caminho.size() - ultimo.size()) == ultimo);
        if (!caminho.empty() && seps.find(caminho.back()) != std::string_view::npos) exigir(ultimo.empty());
    }
}

void longa(std::string_view caminho)
{
    const std::string r = forma_longa(caminho, [](std::string_view) { return std::string("C:\\base"); });
    if (caminho.substr(0, 4) == "\\\\?\\" || r == caminho) return;
    exigir(r.substr(0, 4) == "\\\\?\\");
    exigir(r.find('/') == std::string::npos);
    const std::vector<std::string_view> c = partes(std::string_view(r).substr(4), "\\");
    // The root ("X:", or "UNC", server and share) is kept as spelled; the rest is resolved.
    for (std::size_t i = c[0] == "UNC" ? 3 : 1; i < c.size(); ++i) {
        exigir(c[i] != "." && c[i] != "..");
        exigir(!c[i].empty() || i + 1 == c.size());  // only a root folder ends in '\'
    }
}

// A listing's name: what a real folder listing can return.
bool nome_de_listagem(std::string_view nome)
{
    return !nome.empty() && nome != "." && nome != ".." && nome.find_first_of(separadores) == std::string_view::npos &&
           nome.find('\0') == std::string_view::npos;
}

void caminhada(std::string_view dados)
{
    // Each record "<kind byte><name>" separated by '\n'; a folder at depth d lists the records
    // whose kind byte / 4 is d (mod 4), so junctions and folders nest and may loop.
    struct registro {
        tipo_entrada tipo;
        unsigned profundidade;
        std::string nome;
    };
    std::vector<registro> registros;
    for (const std::string_view r : partes(dados, "\n")) {
        if (r.empty() || registros.size() == 6) continue;
        const auto k = static_cast<unsigned char>(r[0]);
        const std::string_view nome = r.substr(1);
        if (!nome_de_listagem(nome)) continue;
        registros.push_back({static_cast<tipo_entrada>(k % 4), static_cast<unsigned>(k / 4 % 4), std::string(nome)});
    }
    const auto profundidade = [](const std::string& caminho) {
        unsigned d = 0;
        for (const char c : caminho) d += separadores.find(c) != std::string_view::npos;
        return d;
    };
    teste::pastas_inventadas pastas;
    pastas.listar = [&](const std::string& pasta) {
        listagem lista;
        const unsigned d = profundidade(pasta);
        if (d > 3) {
            lista.falha = "fundo demais";
            return lista;
        }
        std::set<std::string> vistos;
        for (const registro& r : registros)
            if (r.profundidade == d % 4 && vistos.insert(r.nome).second) lista.entradas.adicionar(r.nome, r.tipo);
        return lista;
    };
    pastas.identificar = [](const std::string& pasta) -> std::optional<identidade_arquivo> {
        return identidade_arquivo{1, std::hash<std::string>{}(pasta) % 5};
    };

    const lista_caminhos lista = coletar_arquivos(pastas, "o").arquivos;
    std::set<std::string> nomes;
    for (std::size_t i = 0; i < lista.tamanho(); ++i) {
        const std::string nome = nome_entrada_zip(lista[i].juntado());
        exigir(!nome.empty() && nome[0] != '/');
        for (const std::string_view c : partes(nome, "/")) exigir(!c.empty() && c != "." && c != "..");
        exigir(nomes.insert(nome).second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho)
{
    const std::string_view texto(reinterpret_cast<const char*>(dados), tamanho);
    rotulo(texto);
    longa(texto);
    caminhada(texto);
    return 0;
}
