#include "compactacao_paralela.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "execucao_lote.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::ler_arquivo;

// Text with random stretches: Deflate finds matches across every block boundary.
std::string misturado(std::size_t tamanho, unsigned semente)
{
    std::mt19937 gerador(semente);
    std::string s;
    while (s.size() < tamanho) {
        if (gerador() % 4 == 0) {
            for (int i = 0; i < 200; ++i) s += static_cast<char>(gerador());
        } else {
            s += "linha " + std::to_string(gerador() % 5000) + " de um arquivo qualquer\n";
        }
    }
    s.resize(tamanho);
    return s;
}

// The block form spelled out with zlib alone: 1 MiB blocks, each a fresh raw stream primed
// with the 32 KiB before it, sync-flushed except the last, which finishes the stream.
std::string deflate_em_blocos(const std::string& dados)
{
    constexpr std::size_t bloco = 1 << 20, janela = 32 * 1024;
    std::string saida;
    for (std::size_t inicio = 0;; inicio += bloco) {
        const std::size_t n = std::min(bloco, dados.size() - inicio);
        const bool ultimo = inicio + n == dados.size();
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        const auto* base = reinterpret_cast<const Bytef*>(dados.data());
        if (inicio > 0) {
            EXPECT_EQ(deflateSetDictionary(&z, base + inicio - janela, janela), Z_OK);
        }
        std::string parte(deflateBound(&z, n) + 64, '\0');
        z.next_in = const_cast<Bytef*>(base + inicio);
        z.avail_in = static_cast<uInt>(n);
        z.next_out = reinterpret_cast<Bytef*>(parte.data());
        z.avail_out = static_cast<uInt>(parte.size());
        EXPECT_EQ(deflate(&z, ultimo ? Z_FINISH : Z_SYNC_FLUSH), ultimo ? Z_STREAM_END : Z_OK);
        saida += parte.substr(0, z.total_out);
        deflateEnd(&z);
        if (ultimo) return saida;
    }
}

class compactacao : public testing::Test {
protected:
    teste::pasta_temporaria pasta;
};

TEST(reserva_blocos, cabe_o_pior_caso_de_um_bloco_comprimido)
{
    // A full block compressed as the compressor is set up, with its flush marker, fits a
    // buffer of the pool: otherwise every such block would grow outside it.
    compressor_deflate compressor;
    EXPECT_LE(compressor.limite_saida(tamanho_bloco), reserva_blocos::capacidade);
}

TEST_F(compactacao, arquivos_de_varios_blocos_sao_os_blocos_de_referencia)
{
    // One block exactly, one byte into the second, two blocks exactly, and three and a half.
    const std::size_t mib = 1 << 20;
    const std::size_t tamanhos[] = {mib, mib + 1, 2 * mib, 3 * mib + mib / 2};
    std::vector<std::string> conteudos;
    std::vector<arquivo_lote> arquivos;
    for (std::size_t i = 0; i < std::size(tamanhos); ++i) {
        conteudos.push_back(misturado(tamanhos[i], static_cast<unsigned>(i)));
        arquivos.push_back({(pasta / std::to_string(i)).string(), std::to_string(i)});
        escrever_arquivo(arquivos.back().caminho, conteudos.back());
    }
    const fs::path zip = pasta / "saida.zip";
    {
        escritor_zip z(zip.string());
        compactacao_paralela paralela(3);
        ASSERT_EQ(paralela.guardar(z, arquivos.size(), [&](std::uint64_t i) { return arquivos[i]; }), arquivos.size());
        z.fechar();
    }
    const teste::zip_lido lido = teste::validar_zip(zip);  // inflates each entry and checks its CRC
    ASSERT_EQ(lido.entradas.size(), std::size(tamanhos));
    for (std::size_t i = 0; i < std::size(tamanhos); ++i) {
        SCOPED_TRACE(tamanhos[i]);
        const auto& e = lido.entradas[i];
        EXPECT_EQ(e.conteudo, conteudos[i]);
        EXPECT_EQ(std::string(e.dados_comprimidos.begin(), e.dados_comprimidos.end()), deflate_em_blocos(conteudos[i]));
    }
}

// Many small files in nested folders and a few of several blocks.
class arvore_mista : public compactacao {
protected:
    void SetUp() override
    {
        std::mt19937 gerador(7);
        for (int i = 0; i < 400; ++i) {
            const std::string pasta_do_arquivo = "p" + std::to_string(i % 7) + (i % 3 ? "/q" + std::to_string(i % 5) : "");
            escrever_arquivo(origem / pasta_do_arquivo / ("f" + std::to_string(i)),
                             misturado(gerador() % 20'000, static_cast<unsigned>(i)));
        }
        for (int i = 0; i < 4; ++i)
            escrever_arquivo(origem / ("p" + std::to_string(i)) / "grande", misturado((3 << 20) + 12'345 * i, 1000 + i));
    }

    fs::path origem = pasta / "origem";
};

TEST_F(arvore_mista, os_mesmos_zips_com_qualquer_numero_de_threads)
{
    std::vector<std::string> referencia;
    for (const unsigned threads : {1u, 2u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const fs::path destino = pasta / ("destino" + std::to_string(threads));
        fs::create_directories(destino);
        const caixa_mensagem caixa = executar_lote(origem.string(), destino.string(), "150", threads);
        ASSERT_EQ(caixa.texto,
                  "Compactação concluída!\nTotal de arquivos compactados: 404\nTotal de arquivos ZIP criados: 3");
        std::vector<std::string> partes;
        for (int n = 1; n <= 3; ++n) partes.push_back(ler_arquivo(destino / nome_zip(n)));
        if (referencia.empty()) {
            referencia = partes;
            for (int n = 1; n <= 3; ++n) (void)teste::validar_zip(destino / nome_zip(n));
        } else {
            for (int n = 0; n < 3; ++n) EXPECT_TRUE(partes[n] == referencia[n]) << "part " << n + 1 << " differs";
        }
    }
}

TEST_F(arvore_mista, um_orcamento_menor_que_um_bloco_ainda_anda)
{
    // With no room at all, only the block the writer waits for is ever read: the same bytes, slowly.
    std::vector<arquivo_lote> arquivos;
    for (const auto& e : fs::recursive_directory_iterator(origem))
        if (e.is_regular_file()) arquivos.push_back({e.path().string(), fs::relative(e.path(), origem).string()});
    std::sort(arquivos.begin(), arquivos.end(), [](const auto& a, const auto& b) { return a.nome < b.nome; });

    std::string referencia;
    for (const std::size_t orcamento : {compactacao_paralela::orcamento_padrao, std::size_t{1}, std::size_t{3} << 20}) {
        SCOPED_TRACE(orcamento);
        const fs::path zip = pasta / "saida.zip";
        {
            escritor_zip z(zip.string());
            compactacao_paralela paralela(4, orcamento);
            ASSERT_EQ(paralela.guardar(z, arquivos.size(), [&](std::uint64_t i) { return arquivos[i]; }),
                      arquivos.size());
            z.fechar();
        }
        const std::string bytes = ler_arquivo(zip);
        if (referencia.empty()) referencia = bytes;
        EXPECT_TRUE(bytes == referencia);
    }
}

}  // namespace
}  // namespace zumbrelo
