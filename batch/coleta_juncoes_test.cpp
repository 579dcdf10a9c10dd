#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "coleta.hpp"

namespace zumbrelo {
namespace {

std::vector<std::string> como_vetor(const lista_caminhos& lista)
{
    std::vector<std::string> v;
    for (std::size_t i = 0; i < lista.tamanho(); ++i) v.emplace_back(lista[i]);
    return v;
}

TEST(coleta_juncoes, entra_na_juncao_salvo_quando_ela_volta_para_cima)
{
    // A made-up tree, as Windows would list it: junctions point at folders by identity.
    const std::map<std::string, std::vector<entrada_pasta>> pastas = {
        {"o", {{"a", tipo_entrada::arquivo}, {"volta", tipo_entrada::juncao}, {"sub", tipo_entrada::pasta}}},
        {"o/sub", {{"b", tipo_entrada::arquivo}, {"para_cima", tipo_entrada::juncao}, {"aqui", tipo_entrada::juncao},
                   {"outra", tipo_entrada::juncao}}},
        {"o/sub/outra", {{"c", tipo_entrada::arquivo}}},
    };
    const std::map<std::string, identidade_arquivo> identidades = {
        {"o", {1, 10}}, {"o/volta", {1, 10}}, {"o/sub", {1, 11}}, {"o/sub/para_cima", {1, 10}},
        {"o/sub/aqui", {1, 11}}, {"o/sub/outra", {2, 10}},  // same file number, other volume
    };
    const auto chave = [](std::string caminho) {  // the keys above use "/" whatever the platform
        std::replace(caminho.begin(), caminho.end(), '\\', '/');
        return caminho;
    };
    fonte_pastas fonte;
    fonte.listar = [&](const std::string& p) -> std::optional<std::vector<entrada_pasta>> {
        const auto it = pastas.find(chave(p));
        if (it == pastas.end()) return std::nullopt;
        return it->second;
    };
    fonte.identificar = [&](const std::string& p) -> std::optional<identidade_arquivo> {
        const auto it = identidades.find(chave(p));
        if (it == identidades.end()) return std::nullopt;
        return it->second;
    };
    std::vector<std::string> coletados = como_vetor(coletar_arquivos("o", fonte));
    std::transform(coletados.begin(), coletados.end(), coletados.begin(), chave);
    EXPECT_EQ(coletados, (std::vector<std::string>{"a", "sub/b", "sub/outra/c"}));
}

}  // namespace
}  // namespace zumbrelo
