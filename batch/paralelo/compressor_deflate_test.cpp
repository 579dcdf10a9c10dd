#include "compressor_deflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "pasta_temporaria.hpp"

namespace zumbrelo {
namespace {

// What one deflate() call over the whole input makes: raw, level 6, ended.
std::vector<std::uint8_t> de_uma_vez(const std::vector<std::uint8_t>& entrada)
{
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<std::uint8_t> saida(deflateBound(&z, static_cast<uLong>(entrada.size())));
    z.next_in = const_cast<Bytef*>(entrada.data());
    z.avail_in = static_cast<uInt>(entrada.size());
    z.next_out = saida.data();
    z.avail_out = static_cast<uInt>(saida.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    saida.resize(z.total_out);
    deflateEnd(&z);
    return saida;
}

TEST(compressor_deflate, por_pedacos_os_mesmos_bytes_de_uma_vez_e_para_quando_mandam)
{
    // Text that compresses and bytes that don't, across many of the pieces the input goes in by.
    const std::string texto = teste::texto(700'000) + teste::aleatorio(348'576, 9);
    const std::vector<std::uint8_t> bloco(texto.begin(), texto.end());
    compressor_deflate compressor;
    buffer_bloco saida;
    std::atomic<bool> parar{false};
    compressor.comprimir_bloco(bloco, {}, true, saida, &parar);
    EXPECT_EQ(std::vector<std::uint8_t>(saida.begin(), saida.end()), de_uma_vez(bloco));

    parar = true;
    EXPECT_THROW(compressor.comprimir_bloco(bloco, {}, true, saida, &parar), erro_lote);
    // The same compressor goes on with the next block as if nothing had happened.
    parar = false;
    compressor.comprimir_bloco(bloco, {}, true, saida, &parar);
    EXPECT_EQ(std::vector<std::uint8_t>(saida.begin(), saida.end()), de_uma_vez(bloco));
}

}  // namespace
}  // namespace zumbrelo
