// Memory running out while a worker compresses: this test program's operator new refuses every
// allocation of one size the test chooses, the size of one file's Deflate output, so that the
// failure is the compressor's and comes in the middle of a part. That is no file's failure: the
// part is given up and the earlier run's part of that name stays.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <cstdlib>
#include <new>

#include "caixas_esperadas.hpp"
#include "compactacao_paralela.hpp"
#include "execucao_lote.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace {
std::atomic<std::size_t> tamanho_recusado{0};
}

// new takes its memory from malloc, so delete gives it back with free: GCC can't see that pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t tamanho)
{
    if (tamanho != 0 && tamanho == tamanho_recusado.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(tamanho == 0 ? 1 : tamanho)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;

TEST(compactacao_sem_memoria, a_parte_que_nao_se_comprime_e_descartada_e_a_anterior_fica)
{
    teste::pasta_temporaria raiz;
    const fs::path origem = raiz / "origem";
    const fs::path antes = raiz / "antes";
    const fs::path destino = raiz / "destino";
    fs::create_directories(destino);
    constexpr std::size_t tamanho_grande = 300'000;
    const std::size_t saida_do_grande = compressor_deflate().limite_saida(tamanho_grande);
    ASSERT_NE(saida_do_grande, tamanho_grande + 1);  // its input buffer must still be had

    // Three parts of ten files: the origin's own twenty, then its folder's ten, "grande" among them.
    // The earlier run made four.
    for (int i = 0; i < 30; ++i) {
        const std::string nome = i < 20 ? "f" + std::to_string(i) : i == 25 ? "z/grande" : "z/f" + std::to_string(i);
        teste::escrever_arquivo(origem / nome, i == 25 ? teste::texto(tamanho_grande) : teste::texto(100 + i));
    }
    for (int i = 0; i < 40; ++i) teste::escrever_arquivo(antes / ("f" + std::to_string(i)), "antigo");
    for (const unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        ASSERT_EQ(executar_lote(antes.string(), destino.string(), "10").fim, desfecho::sucesso);
        std::map<std::string, std::string> anteriores;
        for (const std::string& n : teste::nomes_em(destino)) anteriores[n] = teste::ler_arquivo(destino / n);

        tamanho_recusado = saida_do_grande;
        const caixa_mensagem caixa = executar_lote(origem.string(), destino.string(), "10", threads);
        tamanho_recusado = 0;
        EXPECT_EQ(caixa, teste::falha("Não há memória suficiente para continuar a compactação."));
        // Parts 1 and 2 are this run's; 3 failed and, like 4, is the earlier run's, byte for byte;
        // nothing unfinished stays.
        EXPECT_EQ(teste::nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3), nome_zip(4)}));
        for (const int n : {1, 2}) EXPECT_EQ(teste::validar_zip(destino / nome_zip(n)).entradas.size(), 10u) << n;
        EXPECT_NE(teste::ler_arquivo(destino / nome_zip(2)), anteriores.at(nome_zip(2)));
        for (const int n : {3, 4}) EXPECT_TRUE(teste::ler_arquivo(destino / nome_zip(n)) == anteriores.at(nome_zip(n))) << n;
    }
}

}  // namespace
}  // namespace zumbrelo
