// The ZIP64 boundaries on real archives: slow (seconds of Deflate and of four readers over
// 2 GB of zeros), so they run as their own test program, labelled "lento".
#include <gtest/gtest.h>

#include <filesystem>

#include "escritor_zip.hpp"
#include "le_bytes.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::le;

class limites_zip : public testing::Test {
protected:
    teste::pasta_temporaria pasta;
    fs::path zip = pasta / "saida.zip";
};

TEST_F(limites_zip, registro_final_zip64_a_partir_de_65536_entradas)
{
    escrever_arquivo(pasta / "um", "1");
    for (const std::uint64_t entradas : {65'535u, 65'536u}) {
        {
            escritor_zip z(zip.string());
            for (std::uint64_t i = 0; i < entradas; ++i)
                ASSERT_TRUE(z.adicionar_arquivo((pasta / "um").string(), "f" + std::to_string(i)));
            z.fechar();
        }
        const teste::zip_lido lido = teste::validar_zip(zip);
        EXPECT_EQ(lido.entradas.size(), entradas);
        EXPECT_EQ(lido.fim_zip64, entradas > 65'535);
        const std::string b = teste::ler_arquivo(zip);
        EXPECT_EQ(le(b, b.size() - 22 + 10, 2), 0xFFFFu);  // the count as far as it fits
        for (const auto& e : lido.entradas) ASSERT_EQ(e.versao_necessaria, 20) << e.nome;
    }
}

TEST_F(limites_zip, arquivo_que_pode_passar_de_2_gib_leva_zip64_no_cabecalho_local)
{
    // The smallest size whose size × 1.05 exceeds 2,147,483,647; a sparse file costs no disk.
    const std::uint64_t tamanho = 2'045'222'521;
    const fs::path grande = pasta / "grande";
    escrever_arquivo(grande, "");
    fs::resize_file(grande, tamanho);
    {
        escritor_zip z(zip.string());
        ASSERT_TRUE(z.adicionar_arquivo(grande.string(), "grande"));
        z.fechar();
    }
    const teste::zip_lido lido = teste::validar_zip(zip);
    ASSERT_EQ(lido.entradas.size(), 1u);
    const auto& e = lido.entradas[0];
    EXPECT_TRUE(e.zip64_local);
    EXPECT_FALSE(e.zip64_central);  // neither size nor offset exceeds 2,147,483,647
    EXPECT_EQ(e.original, tamanho);
    EXPECT_EQ(e.versao_necessaria_local, 45);
    EXPECT_EQ(e.versao_necessaria, 45);
    EXPECT_EQ(e.versao_criadora, 3 << 8 | 45);
    EXPECT_FALSE(lido.fim_zip64);
}

}  // namespace
}  // namespace zumbrelo
