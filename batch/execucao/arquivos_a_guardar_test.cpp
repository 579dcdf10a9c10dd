/*
 * Checks which file names count as a part's name, and how a growing list of paths is searched for
 * them. The first test takes numero_da_parte alone, against the names nome_zip writes and against
 * near misses. The second fills a list in two steps and calls ver after each, as a walk would. No
 * file is created: names and places in the list are all that matter here.
 */
#include "arquivos_a_guardar.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "caminhos.hpp"
#include "nomes_do_destino.hpp"

namespace zumbrelo {
namespace {

TEST(numero_da_parte, so_os_nomes_que_nome_zip_escreve)
{
    for (const std::uint64_t n : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{20000},
                                  std::numeric_limits<std::uint64_t>::max()})
        EXPECT_EQ(numero_da_parte(nome_zip(n)), n);
    // The number with twenty digits is 2^64, one past the largest std::uint64_t: it must be
    // refused, not wrap to 0.
    for (const char* nome : {"arquivos_compactados_parte_0.zip", "arquivos_compactados_parte_01.zip",
                             "arquivos_compactados_parte_.zip", "arquivos_compactados_parte_1.ZIP",
                             "arquivos_compactados_parte_1.zip.txt", "arquivos_compactados_parte_1a.zip",
                             "arquivos_compactados_parte_+1.zip", "arquivos_compactados_parte_-1.zip",
                             "arquivos_compactados_parte_ 1.zip", "arquivos_compactados_parte_18446744073709551616.zip",
                             "Arquivos_compactados_parte_1.zip", "copia arquivos_compactados_parte_1.zip",
                             "arquivos_compactados_parte_notas.txt", "arquivos_compactados_parte_", ".zip", ""})
        EXPECT_EQ(numero_da_parte(nome), std::nullopt) << nome;
}

TEST(partes_na_lista, acha_em_qualquer_pasta_a_medida_que_a_lista_cresce)
{
    lista_caminhos arquivos;
    partes_na_lista partes;
    arquivos.nova_pasta("");
    arquivos.adicionar("a");
    arquivos.adicionar("arquivos_compactados_parte_notas.txt");
    partes.ver(arquivos);
    EXPECT_TRUE(partes.achadas().empty());
    // With nothing found, both files seen count as sure.
    EXPECT_EQ(partes.lugares_certos(), 2u);

    arquivos.nova_pasta(juntar_caminho("sub", "fundo"));
    arquivos.adicionar(nome_zip(3));
    arquivos.nova_pasta("");
    arquivos.adicionar("b");
    arquivos.adicionar(nome_zip(1));
    partes.ver(arquivos);
    partes.ver(arquivos);  // nothing new: nothing found twice
    // Found in list order, not by number: part 3 is at place 2, part 1 at place 4.
    ASSERT_EQ(partes.achadas().size(), 2u);
    EXPECT_EQ(partes.achadas()[0].indice, 2u);
    EXPECT_EQ(partes.achadas()[0].numero, 3u);
    EXPECT_EQ(partes.achadas()[1].indice, 4u);
    EXPECT_EQ(partes.achadas()[1].numero, 1u);
    // Five files were seen, but the first one found, at place 2, could still be left out and move
    // those after it.
    EXPECT_EQ(partes.lugares_certos(), 2u);
}

}  // namespace
}  // namespace zumbrelo
