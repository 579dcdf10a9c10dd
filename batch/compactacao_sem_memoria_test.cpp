// Memory running out while a worker compresses: this test program's operator new refuses every
// allocation of one size the test chooses, the size of one file's Deflate output, so that the
// failure is the compressor's and comes in the middle of a batch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "compactacao_paralela.hpp"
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

TEST(compactacao_sem_memoria, o_bloco_que_nao_se_comprime_falha_em_seu_lugar)
{
    teste::pasta_temporaria pasta;
    constexpr std::size_t tamanho_grande = 300'000;
    const std::size_t saida_do_grande = compressor_deflate().limite_saida(tamanho_grande);
    ASSERT_NE(saida_do_grande, tamanho_grande + 1);  // its input buffer must still be had

    std::vector<arquivo_lote> lote;
    for (int i = 0; i < 41; ++i) {
        const std::string nome = i == 20 ? "grande" : "f" + std::to_string(i);
        teste::escrever_arquivo(pasta / nome, i == 20 ? teste::texto(tamanho_grande) : teste::texto(100 + i));
        lote.push_back({(pasta / nome).string(), nome});
    }
    for (const unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const fs::path zip = pasta / "saida.zip";
        {
            escritor_zip z(zip.string());
            compactacao_paralela paralela(threads);
            tamanho_recusado = saida_do_grande;
            EXPECT_THROW((void)paralela.guardar(z, lote.size(), [&](std::uint64_t i) { return lote[i]; }),
                         std::bad_alloc);
            tamanho_recusado = 0;
        }
        const teste::zip_lido lido = teste::validar_zip(zip);
        ASSERT_EQ(lido.entradas.size(), 20u);
        EXPECT_EQ(lido.entradas.back().nome, "f19");
    }
}

}  // namespace
}  // namespace zumbrelo
