#include "lista_caminhos.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zumbrelo {
namespace {

TEST(lista_caminhos, cada_arquivo_com_sua_pasta_entre_buffers_e_ancoras)
{
    // Folders of 1, 15, 16, 17 and 40,000 files, two of them with paths of 300 KB: the names
    // fill several 1 MiB buffers, the paths begin buffers of their own, and the folders begin at
    // every place among the 16 files that share an anchor.
    struct esperado {
        std::string pasta, nome;
        identidade_arquivo identidade;
    };
    std::vector<esperado> arquivos;
    lista_caminhos lista;
    const std::size_t quantos[] = {1, 15, 16, 17, 40'000, 1, 3};
    for (std::size_t p = 0; p < std::size(quantos); ++p) {
        const std::string pasta = std::string(p == 1 || p == 5 ? 300'000 : 10, 'p') + std::to_string(p);
        const identidade_arquivo identidade{1, p + 1};
        lista.nova_pasta(pasta, identidade);
        for (std::size_t f = 0; f < quantos[p]; ++f) {
            std::string nome = "f" + std::to_string(p) + "_" + std::to_string(f) + std::string(f % 50, 'x');
            lista.adicionar(nome);
            arquivos.push_back({pasta, std::move(nome), identidade});
        }
    }
    ASSERT_EQ(lista.tamanho(), arquivos.size());
    for (std::size_t i = 0; i < arquivos.size(); ++i) {
        const caminho_relativo c = lista[i];
        ASSERT_EQ(c.pasta, arquivos[i].pasta) << i;
        ASSERT_EQ(c.nome, arquivos[i].nome) << i;
        ASSERT_EQ(lista.pasta_listada(i), arquivos[i].identidade) << i;
    }
    // A folder begun without files would throw the count off.
    lista.nova_pasta("sem");
    EXPECT_THROW(lista.nova_pasta("outra"), std::logic_error);
}

}  // namespace
}  // namespace zumbrelo
