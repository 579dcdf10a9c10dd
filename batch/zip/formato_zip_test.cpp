/*
 * Checks the ZIP64 rules and the MS-DOS time packing on bare numbers, so no archive has to be
 * written. Each threshold is probed at the last value that stays in the ordinary fields and at the
 * next one up, which pins both the limit and its strict comparison. The last test checks the file
 * modes built from a read-only flag and a name.
 */
#include "formato_zip.hpp"

#include <gtest/gtest.h>

namespace zumbrelo {
namespace {

TEST(zip64, cabecalho_local_quando_o_tamanho_vezes_1_05_passa_do_limite)
{
    // 2,045,222,520 × 1.05 = 2,147,483,646; one byte more gives 2,147,483,647.05.
    EXPECT_FALSE(local_precisa_zip64(0));
    EXPECT_FALSE(local_precisa_zip64(2'045'222'520));
    EXPECT_TRUE(local_precisa_zip64(2'045'222'521));
    EXPECT_TRUE(local_precisa_zip64(2'147'483'647));
    // The rule scales the constant limit, not the size, so even the largest size can't wrap around
    // to a small product.
    EXPECT_TRUE(local_precisa_zip64(UINT64_MAX));
}

TEST(zip64, registro_central_quando_um_valor_passa_de_2147483647)
{
    EXPECT_FALSE(central_precisa_zip64_tamanhos(2'147'483'647, 2'147'483'647));
    // One size over the limit is enough, however small the other is.
    EXPECT_TRUE(central_precisa_zip64_tamanhos(2'147'483'648, 10));
    EXPECT_TRUE(central_precisa_zip64_tamanhos(10, 2'147'483'648));
    EXPECT_FALSE(central_precisa_zip64_deslocamento(2'147'483'647));
    EXPECT_TRUE(central_precisa_zip64_deslocamento(2'147'483'648));
}

TEST(zip64, registro_final_acima_de_65535_entradas_ou_de_2147483647_bytes)
{
    // All three values sit on their limits together; below, each passes its own while the others
    // stay low.
    EXPECT_FALSE(fim_precisa_zip64(65'535, 2'147'483'647, 2'147'483'647));
    EXPECT_TRUE(fim_precisa_zip64(65'536, 0, 0));
    EXPECT_TRUE(fim_precisa_zip64(1, 2'147'483'648, 0));
    EXPECT_TRUE(fim_precisa_zip64(1, 0, 2'147'483'648));
}

TEST(data_hora_dos, metade_dos_segundos_para_baixo_e_anos_de_1980_a_2107)
{
    struct caso {
        data_hora local;
        // Both are empty for a year the format can't hold; the loop tests only hora, so they must
        // be set or empty together.
        std::optional<std::uint16_t> hora, data;
    };
    // Seconds 59 and 58 both pack as 29, and 2107 gives 127, the most the seven year bits hold.
    const caso casos[] = {
        {{1980, 1, 1, 0, 0, 0}, 0, (1 << 5) | 1},
        {{2024, 2, 29, 13, 45, 59}, (13 << 11) | (45 << 5) | 29, (44 << 9) | (2 << 5) | 29},
        {{2024, 2, 29, 13, 45, 58}, (13 << 11) | (45 << 5) | 29, (44 << 9) | (2 << 5) | 29},
        {{2107, 12, 31, 23, 59, 58}, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
        {{1979, 12, 31, 23, 59, 59}, std::nullopt, std::nullopt},
        {{2108, 1, 1, 0, 0, 0}, std::nullopt, std::nullopt},
    };
    for (const caso& c : casos) {
        const auto dos = para_data_hora_dos(c.local);
        ASSERT_EQ(dos.has_value(), c.hora.has_value()) << c.local.ano;
        if (!dos) continue;
        EXPECT_EQ(dos->hora, *c.hora);
        EXPECT_EQ(dos->data, *c.data);
    }
}

}  // namespace
}  // namespace zumbrelo

#include "modo_windows.hpp"

namespace zumbrelo {
namespace {

TEST(modo_windows, como_o_wstat64_informa)
{
    EXPECT_EQ(modo_windows(false, "foto.jpg"), 0100666u);
    EXPECT_EQ(modo_windows(true, "foto.jpg"), 0100444u);
    EXPECT_EQ(modo_windows(false, "setup.EXE"), 0100777u);
    EXPECT_EQ(modo_windows(true, "x.cmd"), 0100555u);
    // Without a dot, "exe" is the whole name and not an extension, so no execute bits are set.
    EXPECT_EQ(modo_windows(false, "exe"), 0100666u);
}

}  // namespace
}  // namespace zumbrelo
