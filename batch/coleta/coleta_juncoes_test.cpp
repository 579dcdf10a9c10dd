#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "coleta.hpp"
#include "sistema_envolto.hpp"

namespace zumbrelo {
namespace {

// A made-up tree, as Windows would list it: junctions point at folders by identity. Paths are
// keyed with "/" whatever the platform, ".." taken off as Windows does for the \\?\ form.
class arvore_com_juncoes {
public:
    arvore_com_juncoes(std::map<std::string, entradas_pasta> pastas,
                       std::map<std::string, identidade_arquivo> identidades)
        : pastas_(std::move(pastas)), identidades_(std::move(identidades))
    {
        sistema_.listar = [this](const std::string& p) {
            const auto it = pastas_.find(chave(p));
            if (it == pastas_.end()) return listagem{{}, "não existe", nullptr};
            return listagem{it->second, std::nullopt, nullptr};
        };
        sistema_.identificar = [this](const std::string& p) -> std::optional<identidade_arquivo> {
            const auto it = identidades_.find(chave(p));
            if (it == identidades_.end()) return std::nullopt;
            return it->second;
        };
    }

    std::vector<std::string> coletar(const std::string& origem)
    {
        const lista_caminhos lista = coletar_arquivos(sistema_, origem).arquivos;
        std::vector<std::string> v;
        for (std::size_t i = 0; i < lista.tamanho(); ++i) v.push_back(chave(lista[i].juntado()));
        return v;
    }

private:
    static std::string chave(const std::string& caminho)
    {
        std::vector<std::string> partes;
        std::string parte;
        for (const char c : caminho + '/') {
            if (c != '/' && c != '\\') {
                parte += c;
            } else if (parte == "..") {
                if (partes.empty()) return "?";  // above the root: no such folder
                partes.pop_back();
                parte.clear();
            } else if (!parte.empty()) {
                partes.push_back(std::move(parte));
                parte.clear();
            }
        }
        std::string k;
        for (const std::string& p : partes) k += (k.empty() ? "" : "/") + p;
        return k;
    }

    std::map<std::string, entradas_pasta> pastas_;
    std::map<std::string, identidade_arquivo> identidades_;
    teste::pastas_inventadas sistema_;
};

TEST(coleta_juncoes, entra_na_juncao_salvo_quando_ela_volta_para_cima)
{
    arvore_com_juncoes arvore(
        {
            {"o", {{"a", tipo_entrada::arquivo}, {"volta", tipo_entrada::juncao}, {"sub", tipo_entrada::pasta}}},
            {"o/sub", {{"b", tipo_entrada::arquivo}, {"para_cima", tipo_entrada::juncao}, {"aqui", tipo_entrada::juncao},
                       {"outra", tipo_entrada::juncao}}},
            {"o/sub/outra", {{"c", tipo_entrada::arquivo}}},
        },
        {
            {"o", {1, 10}}, {"o/volta", {1, 10}}, {"o/sub", {1, 11}}, {"o/sub/para_cima", {1, 10}},
            {"o/sub/aqui", {1, 11}}, {"o/sub/outra", {2, 10}},  // same file number, other volume
        });
    EXPECT_EQ(arvore.coletar("o"), (std::vector<std::string>{"a", "sub/b", "sub/outra/c"}));
}

TEST(coleta_juncoes, nao_entra_na_juncao_para_uma_pasta_acima_da_origem)
{
    // Origin r/a/b; junctions to its parent, to the root above that, and to a folder beside it.
    arvore_com_juncoes arvore(
        {
            {"r", {{"na_raiz", tipo_entrada::arquivo}, {"a", tipo_entrada::pasta}}},
            {"r/a", {{"em_a", tipo_entrada::arquivo}, {"b", tipo_entrada::pasta}, {"irma", tipo_entrada::pasta}}},
            {"r/a/irma", {{"da_irma", tipo_entrada::arquivo}}},
            {"r/a/b", {{"x", tipo_entrada::arquivo}, {"pai", tipo_entrada::juncao}, {"raiz", tipo_entrada::juncao},
                       {"ao_lado", tipo_entrada::juncao}}},
            // What the junctions list: their targets' entries.
            {"r/a/b/pai", {{"em_a", tipo_entrada::arquivo}}},
            {"r/a/b/raiz", {{"na_raiz", tipo_entrada::arquivo}}},
            {"r/a/b/ao_lado", {{"da_irma", tipo_entrada::arquivo}}},
        },
        {
            {"", {1, 1}}, {"r", {1, 2}}, {"r/a", {1, 3}}, {"r/a/b", {1, 4}}, {"r/a/irma", {1, 5}},
            {"r/a/b/pai", {1, 3}}, {"r/a/b/raiz", {1, 2}}, {"r/a/b/ao_lado", {1, 5}},
        });
    EXPECT_EQ(arvore.coletar("r/a/b"), (std::vector<std::string>{"x", "ao_lado/da_irma"}));
}

}  // namespace
}  // namespace zumbrelo
