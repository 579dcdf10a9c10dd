// The ZIP64 boundaries on real archives: slow (Deflate and four readers over gigabytes), so
// they run as their own test program, labelled "lento".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "capacidades_da_pasta.hpp"
#include "escritor_zip.hpp"
#include "guardar_arquivos.hpp"
#include "le_bytes.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::guardar_arquivos;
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
            const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
            escritor_zip z(*posse, zip.filename().string());
            std::vector<arquivo_lote> arquivos;
            for (std::uint64_t i = 0; i < entradas; ++i) arquivos.push_back({(pasta / "um").string(), "f" + std::to_string(i)});
            ASSERT_EQ(guardar_arquivos(z, arquivos), entradas);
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

// Sparse files of zeros: they cost no disk, and Deflate makes a few megabytes of them.
struct entrada_grande {
    std::uint64_t tamanho;
    bool zip64_local, zip64_central;
    std::uint16_t versao;
};

// One byte past the local header's threshold: 2,045,222,521 × 1.05 = 2,147,483,647.05, so the
// local header reserves its ZIP64 field, while the central record, which knows the sizes, needs
// none. (Where the threshold lies is pinned as a rule in formato_zip_test.cpp.) Past 4 GiB the
// original size itself no longer fits in 32 bits: both records carry it in their ZIP64 field.
TEST_F(limites_zip, entradas_grandes_com_zip64_onde_os_tamanhos_pedem)
{
    if (const std::string porque = teste::sem_arquivos_esparsos(pasta.caminho()); !porque.empty()) GTEST_SKIP() << porque;
    for (const entrada_grande c : {entrada_grande{2'045'222'521u, true, false, 45},
                                   entrada_grande{4'294'967'296u + 1'000u, true, true, 45}}) {
        SCOPED_TRACE(c.tamanho);
        const fs::path grande = pasta / "grande";
        escrever_arquivo(grande, "");
        fs::resize_file(grande, c.tamanho);
        escrever_arquivo(pasta / "depois", "depois do grande");
        {
            const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
            escritor_zip z(*posse, zip.filename().string());
            ASSERT_EQ(guardar_arquivos(z, {{grande.string(), "grande"}, {(pasta / "depois").string(), "depois"}}, 2), 2u);
            z.fechar();
        }
        fs::remove(grande);
        const teste::zip_lido lido = teste::validar_zip(zip);
        ASSERT_EQ(lido.entradas.size(), 2u);
        const auto& e = lido.entradas[0];
        EXPECT_EQ(e.original, c.tamanho);
        EXPECT_LT(e.comprimido, 2'147'483'647u);
        EXPECT_EQ(e.zip64_local, c.zip64_local);
        EXPECT_EQ(e.zip64_central, c.zip64_central);
        EXPECT_EQ(e.versao_necessaria_local, c.versao);
        EXPECT_EQ(e.versao_necessaria, c.versao);
        EXPECT_EQ(e.versao_criadora, 3 << 8 | c.versao);
        const auto& depois = lido.entradas[1];
        EXPECT_EQ(depois.conteudo, "depois do grande");
        EXPECT_FALSE(depois.zip64_local || depois.zip64_central);
        EXPECT_FALSE(lido.fim_zip64);
    }
}

// Incompressible bytes, quickly: Deflate can't shrink them, so the archive grows as they do.
void escrever_aleatorio(const fs::path& caminho, std::uint64_t tamanho, std::uint64_t semente)
{
    std::ofstream saida(caminho, std::ios::binary);
    std::vector<std::uint64_t> bloco(1 << 17);
    for (std::uint64_t escritos = 0; escritos < tamanho;) {
        for (std::uint64_t& v : bloco) {  // splitmix64
            std::uint64_t z = (semente += 0x9E3779B97F4A7C15);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
            v = z ^ (z >> 31);
        }
        const std::uint64_t n = std::min<std::uint64_t>(bloco.size() * 8, tamanho - escritos);
        saida.write(reinterpret_cast<const char*>(bloco.data()), static_cast<std::streamsize>(n));
        escritos += n;
    }
}

TEST_F(limites_zip, deslocamento_e_diretorio_alem_de_2147483647_bytes)
{
    escrever_aleatorio(pasta / "um", 1'100'000'000, 1);
    escrever_aleatorio(pasta / "dois", 1'100'000'000, 2);
    escrever_arquivo(pasta / "tres", "depois de 2 GB");
    {
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        std::vector<arquivo_lote> arquivos;
        for (const char* nome : {"um", "dois", "tres"}) arquivos.push_back({(pasta / nome).string(), nome});
        ASSERT_EQ(guardar_arquivos(z, arquivos, 2), 3u);
        z.fechar();
    }
    fs::remove(pasta / "um");
    fs::remove(pasta / "dois");
    const teste::zip_lido lido = teste::validar_zip(zip);
    ASSERT_EQ(lido.entradas.size(), 3u);
    EXPECT_FALSE(lido.entradas[0].zip64_central);
    EXPECT_FALSE(lido.entradas[1].zip64_central);
    const teste::entrada_lida& tres = lido.entradas[2];
    EXPECT_GT(tres.deslocamento_local, 2'147'483'647u);
    EXPECT_TRUE(tres.zip64_central);  // the offset alone moved
    EXPECT_FALSE(tres.zip64_local);
    EXPECT_EQ(tres.versao_necessaria, 45);
    EXPECT_EQ(tres.versao_necessaria_local, 20);
    EXPECT_EQ(tres.conteudo, "depois de 2 GB");
    EXPECT_TRUE(lido.fim_zip64);  // the directory starts past 2,147,483,647
}

}  // namespace
}  // namespace zumbrelo
