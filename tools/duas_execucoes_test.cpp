// Two runs into one destination: the second is refused before it touches anything, the first's
// box stays true, and no file under a part's name is ever unreadable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "caixas_esperadas.hpp"
#include "driver_com_falha.hpp"
#include "montagem.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using teste::nomes_em;

std::string ocupado(const fs::path& destino)
{
    return "error: Erro\n" + teste::prefixo_falha + teste::texto_ocupado(destino.string()) + "\n";
}

class duas_execucoes : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(destino);
        for (const char* f : {"primeiro", "segundo", "terceiro"}) escrever_arquivo(origem / f, std::string("de A ") + f);
        for (int i = 0; i < 12; ++i) escrever_arquivo(outra / ("b" + std::to_string(i)), "de B");
    }

    // Run A into `para`; while it reads its file "segundo" (its part 1 done), run B into
    // `destino_b`, its box written to saida_b.
    teste::resultado_processo a_com_b_no_meio(const fs::path& para, const fs::path& destino_b)
    {
        const std::string b = "'" + std::string(CAMINHO_COMPACTAR_LOTE) + "' '" + outra.string() + "' '" +
                              destino_b.string() + "' 1 > '" + saida_b.string() + "' 2>&1; true";
        return teste::executar_driver_com_falha({"ZUMBRELO_FALHA_AO_LER=/segundo", "ZUMBRELO_FALHA_COMANDO=" + b},
                                                {origem.string(), para.string(), "1"});
    }

    // Every file under a part's name reads whole; what each holds.
    std::vector<std::string> conteudos_das_partes(const fs::path& pasta)
    {
        std::vector<std::string> conteudos;
        for (const std::string& n : nomes_em(pasta)) {
            EXPECT_FALSE(n.ends_with(".parcial")) << n;
            if (!n.starts_with("arquivos_compactados_parte_")) continue;
            const teste::zip_lido zip = teste::validar_zip(pasta / n);
            for (const auto& e : zip.entradas) conteudos.push_back(e.conteudo);
        }
        return conteudos;
    }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path outra = raiz / "outra";
    fs::path destino = raiz / "destino";
    fs::path saida_b = raiz / "saida_b";
};

TEST_F(duas_execucoes, a_segunda_e_recusada_e_a_primeira_diz_a_verdade)
{
    EXPECT_EQ(a_com_b_no_meio(destino, destino).saida, teste::sucesso_impresso(3, 3));
    EXPECT_EQ(ler_arquivo(saida_b), ocupado(destino));
    EXPECT_THAT(conteudos_das_partes(destino),
                testing::UnorderedElementsAre("de A primeiro", "de A segundo", "de A terceiro"));
    EXPECT_EQ(nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
}

TEST_F(duas_execucoes, cem_execucoes_vazias_enquanto_uma_grava)
{
    for (int i = 0; i < 300; ++i) escrever_arquivo(origem / ("f" + std::to_string(i)), std::to_string(i));
    const fs::path vazia = raiz / "vazia";
    fs::create_directories(vazia);
    teste::resultado_processo a{};
    std::thread gravando([&] { a = teste::executar_processo({CAMINHO_COMPACTAR_LOTE, origem.string(), destino.string(), "1"}); });
    // The empty runs begin once it holds the destination.
    for (int i = 0; i < 1000 && !fs::exists(destino / ".arquivos_compactados.em_uso"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string nada = "info: Aviso\nNenhum arquivo encontrado na pasta de origem.\n";
    int recusadas = 0;
    for (int i = 0; i < 100; ++i) {
        const std::string saida =
            teste::executar_processo({CAMINHO_COMPACTAR_LOTE, vazia.string(), destino.string(), "1"}).saida;
        if (saida == ocupado(destino)) {
            ++recusadas;
        } else {
            EXPECT_EQ(saida, nada);
        }
    }
    gravando.join();
    EXPECT_EQ(a.saida, teste::sucesso_impresso(303, 303));
    // How many met it still writing depends on the machine's speed: on a quiet one most do.
    RecordProperty("recusadas", recusadas);
    std::size_t partes = 0;
    for (const std::string& n : nomes_em(destino)) {
        ASSERT_TRUE(n.starts_with("arquivos_compactados_parte_")) << n;
        EXPECT_EQ(teste::ler_zip(destino / n).entradas.size(), 1u) << n;
        ++partes;
    }
    EXPECT_EQ(partes, 303u);
}

TEST_F(duas_execucoes, por_uma_vista_fuse_da_mesma_pasta)
{
    // A writes through a bindfs view of the destination, B straight into it. bindfs keeps each
    // lock to its own side, so B goes ahead and may take A's unfinished part for a killed run's:
    // A then fails, saying so. Whatever happens, no box says "Sucesso" for parts that are not
    // there, and every file under a part's name is whole.
    if (!teste::programa_existe("bindfs")) GTEST_SKIP() << "bindfs is not installed";
    const fs::path vista = raiz / "vista";
    const teste::montagem montagem({"bindfs", destino.string(), vista.string()}, vista);
    if (!montagem.montada()) GTEST_SKIP() << "bindfs could not mount here (it needs FUSE)";

    const std::string a = a_com_b_no_meio(vista, destino).saida;
    const std::string b = ler_arquivo(saida_b);
    RecordProperty("primeira", a);
    RecordProperty("segunda", b);
    const std::vector<std::string> conteudos = conteudos_das_partes(destino);
    if (b == ocupado(destino)) {
        EXPECT_EQ(a, teste::sucesso_impresso(3, 3));
        EXPECT_EQ(conteudos.size(), 3u);
    } else {
        EXPECT_EQ(b, teste::sucesso_impresso(12, 12));
        EXPECT_THAT(a, testing::AnyOf(teste::sucesso_impresso(3, 3), testing::StartsWith("error: Erro\n" + teste::prefixo_falha +
                                                                          "Não foi possível dar o nome final")));
        EXPECT_EQ(conteudos.size(), 12u);
    }
}

}  // namespace
}  // namespace zumbrelo
