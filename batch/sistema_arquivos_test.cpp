#include "sistema_arquivos.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zumbrelo {
namespace {

TEST(identidade, numero_zero_e_desconhecido_e_nao_se_iguala_a_nada)
{
    // A file system without file numbers answers 0: such files must never be taken for one another.
    EXPECT_FALSE(identidade_se_conhecida(7, 0, 0));
    EXPECT_FALSE(identidade_se_conhecida(0, 0));
    EXPECT_EQ(identidade_se_conhecida(7, 1), (identidade_arquivo{7, 1, 0}));
    EXPECT_EQ(identidade_se_conhecida(7, 0, 1), (identidade_arquivo{7, 0, 1}));
    EXPECT_NE(identidade_se_conhecida(7, 1), identidade_se_conhecida(8, 1));
}

TEST(nome_inacabado, cada_parte_tem_o_seu_e_so_ele_e_reconhecido)
{
    std::set<std::string> nomes;
    for (int i = 0; i < 100; ++i) {
        const std::string nome = nome_inacabado("arquivos_compactados_parte_3.zip", texto_aleatorio());
        EXPECT_TRUE(eh_nome_inacabado(nome)) << nome;
        nomes.insert(nome);
    }
    EXPECT_EQ(nomes.size(), 100u);
    // The single name of earlier versions is a leftover too; nothing else is.
    EXPECT_TRUE(eh_nome_inacabado(".arquivos_compactados_parte_12.zip.parcial"));
    for (const char* outro : {"arquivos_compactados_parte_1.zip", ".arquivos_compactados.em_uso", ".parcial",
                              ".arquivos_compactados_parte_.parcial", "x.arquivos_compactados_parte_1.zip.parcial"})
        EXPECT_FALSE(eh_nome_inacabado(outro)) << outro;
}

}  // namespace
}  // namespace zumbrelo
