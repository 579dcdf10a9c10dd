#include "compactacao_paralela.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "caixas_esperadas.hpp"
#include "execucao_lote.hpp"
#include "guardar_arquivos.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "plataforma.hpp"
#include "sistema_com_falhas.hpp"
#include "sistema_envolto.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::caminho_texto;
using teste::escrever_arquivo;
using teste::ler_arquivo;
using testing::HasSubstr;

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
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        compactacao_paralela paralela(sistema_nativo(), 3);
        ASSERT_EQ(teste::guardar_em_uma_parte(paralela, z, arquivos), arquivos.size());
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

    // The tree's files, by their names.
    std::vector<arquivo_lote> arquivos_da_origem() const
    {
        std::vector<arquivo_lote> arquivos;
        for (const auto& e : fs::recursive_directory_iterator(origem))
            if (e.is_regular_file()) arquivos.push_back({e.path().string(), fs::relative(e.path(), origem).string()});
        std::sort(arquivos.begin(), arquivos.end(), [](const auto& a, const auto& b) { return a.nome < b.nome; });
        return arquivos;
    }

    // Each part of `arquivos`, 150 files apiece, through `guardar` once the run has begun.
    std::vector<std::string> partes_guardadas(compactacao_paralela& paralela, const std::string& nome)
    {
        std::vector<std::string> partes;
        const fs::path destino = pasta / nome;
        fs::create_directories(destino);
        const auto posse = sistema_nativo().tomar_destino(destino.string());
        for (int n = 1; n <= 3; ++n) {
            escritor_zip z(*posse, nome_zip(n));
            EXPECT_EQ(paralela.guardar_parte(z), n < 3 ? 150u : 104u);
            z.fechar();
            partes.push_back(ler_arquivo(destino / nome_zip(n)));
        }
        return partes;
    }

    // The parts of `arquivos` given whole to one thread.
    std::vector<std::string> partes_da_lista_inteira(const std::vector<arquivo_lote>& arquivos)
    {
        compactacao_paralela paralela(sistema_nativo(), 1);
        paralela.comecar({arquivos.size(), divisao_em_partes(150), [&](std::uint64_t i) { return arquivos[i]; }});
        return partes_guardadas(paralela, "inteira");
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
        ASSERT_EQ(caixa.texto, teste::texto_sucesso(404, 3));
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

// A device whose every read waits: each file read says so.
class dispositivo_lento final : public teste::sistema_envolto {
public:
    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override
    {
        {
            const std::lock_guard travada(mutex);
            leitores.insert(std::this_thread::get_id());
        }
        return std::make_unique<leitura_que_espera>(sistema_envolto::abrir_para_ler(caminho, pasta_listada, pasta));
    }

    std::mutex mutex;
    std::set<std::thread::id> leitores;  // the threads that opened files

private:
    class leitura_que_espera final : public teste::leitura_envolta {
    public:
        using leitura_envolta::leitura_envolta;
        [[nodiscard]] bool esperou_pelo_dispositivo() override { return true; }
    };
};

TEST_F(arvore_mista, leituras_que_esperam_chamam_os_que_so_leem)
{
    // Two threads compress; while reads wait, up to sixteen read: the same bytes as one thread.
    const fs::path um = pasta / "um", lento = pasta / "lento";
    fs::create_directories(um);
    fs::create_directories(lento);
    ASSERT_EQ(executar_lote(origem.string(), um.string(), "150", 1).texto, teste::texto_sucesso(404, 3));
    dispositivo_lento dispositivo;
    ASSERT_EQ(executar_lote(dispositivo, origem.string(), lento.string(), "150", 2).texto, teste::texto_sucesso(404, 3));
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(ler_arquivo(lento / nome_zip(n)) == ler_arquivo(um / nome_zip(n))) << "part " << n << " differs";
    EXPECT_GT(dispositivo.leitores.size(), 2u);
}

TEST_F(arvore_mista, um_orcamento_menor_que_um_bloco_ainda_anda)
{
    // With no room at all, only the block the writer waits for is ever read: the same bytes, slowly.
    const std::vector<arquivo_lote> arquivos = arquivos_da_origem();

    std::string referencia;
    for (const std::size_t orcamento : {compactacao_paralela::orcamento_minimo, std::size_t{1}, std::size_t{3} << 20}) {
        SCOPED_TRACE(orcamento);
        const fs::path zip = pasta / "saida.zip";
        {
            const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
            escritor_zip z(*posse, zip.filename().string());
            compactacao_paralela paralela(sistema_nativo(), 4, orcamento);
            ASSERT_EQ(teste::guardar_em_uma_parte(paralela, z, arquivos),
                      arquivos.size());
            z.fechar();
        }
        const std::string bytes = ler_arquivo(zip);
        if (referencia.empty()) referencia = bytes;
        EXPECT_TRUE(bytes == referencia);
    }
}

TEST_F(arvore_mista, uma_lista_que_cresce_da_os_mesmos_zips)
{
    // The list is let go a few files at a time while the threads read it, as the walk does: the
    // files let go are read before the list is complete, none past the second part, and the
    // archives are those of the list given whole.
    const std::vector<arquivo_lote> arquivos = arquivos_da_origem();
    ASSERT_EQ(arquivos.size(), 404u);
    const std::vector<std::string> referencia = partes_da_lista_inteira(arquivos);
    for (const unsigned threads : {2u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::mutex mutex;
        std::set<std::uint64_t> lidos_antes;  // the files read before the list was complete
        bool completa = false;
        compactacao_paralela paralela(sistema_nativo(), threads);
        paralela.comecar_sem_fim(divisao_em_partes(150), [&](std::uint64_t i) {
            const std::lock_guard travada(mutex);
            if (!completa) lidos_antes.insert(i);
            return arquivos[i];
        });
        for (std::uint64_t n = 0; n <= arquivos.size(); n += 37) {
            paralela.liberar(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        {
            const std::lock_guard travada(mutex);
            completa = true;
        }
        paralela.completar(arquivos.size(), {});
        ASSERT_FALSE(lidos_antes.empty());
        EXPECT_LT(*lidos_antes.rbegin(), 300u);
        const std::vector<std::string> partes = partes_guardadas(paralela, "crescendo" + std::to_string(threads));
        for (int n = 0; n < 3; ++n) EXPECT_TRUE(partes[n] == referencia[n]) << "part " << n + 1 << " differs";
    }
}

TEST_F(arvore_mista, partes_guardadas_enquanto_a_lista_cresce)
{
    // Each part is stored once its files are let go of, before the list is complete: the same
    // archives. A part not yet whole among them can't be stored.
    const std::vector<arquivo_lote> arquivos = arquivos_da_origem();
    const std::vector<std::string> referencia = partes_da_lista_inteira(arquivos);
    for (const unsigned threads : {1u, 7u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const fs::path destino = pasta / ("aos_poucos" + std::to_string(threads));
        fs::create_directories(destino);
        const auto posse = sistema_nativo().tomar_destino(destino.string());
        compactacao_paralela paralela(sistema_nativo(), threads);
        paralela.comecar_sem_fim(divisao_em_partes(150), [&](std::uint64_t i) { return arquivos[i]; });
        const auto guardar = [&](int n, std::uint64_t esperados) {
            escritor_zip z(*posse, nome_zip(static_cast<std::uint64_t>(n)));
            EXPECT_EQ(paralela.guardar_parte(z), esperados);
            z.fechar();
        };
        paralela.liberar(149);
        {
            escritor_zip z(*posse, nome_zip(1));
            EXPECT_THROW((void)paralela.guardar_parte(z), std::logic_error);
        }
        paralela.liberar(160);
        guardar(1, 150);
        paralela.liberar(390);
        guardar(2, 150);
        paralela.completar(arquivos.size(), {});
        guardar(3, 104);
        for (int n = 0; n < 3; ++n)
            EXPECT_TRUE(ler_arquivo(destino / nome_zip(static_cast<std::uint64_t>(n + 1))) == referencia[n])
                << "part " << n + 1 << " differs";
    }
}

// Tiny files, `quantos` of them in `pastas` folders, with their names and contents.
std::vector<std::pair<std::string, std::string>> escrever_minusculos(const fs::path& origem, int quantos, int pastas)
{
    std::mt19937 gerador(11);
    std::vector<std::pair<std::string, std::string>> arquivos;
    for (int i = 0; i < quantos; ++i) {
        std::string nome = "p" + std::to_string(i % pastas) + "/m" + std::to_string(i);
        std::string conteudo = misturado(10 + gerador() % 141, static_cast<unsigned>(i));
        escrever_arquivo(origem / nome, conteudo);
        arquivos.emplace_back(std::move(nome), std::move(conteudo));
    }
    return arquivos;
}

TEST_F(compactacao, os_mesmos_zips_de_arquivos_minusculos_com_qualquer_numero_de_threads)
{
    // 3,000 files make a dozen items: 64 threads are more than the items, 2 fewer.
    const fs::path origem = pasta / "origem";
    (void)escrever_minusculos(origem, 3000, 30);
    std::vector<std::string> referencia;
    for (const unsigned threads : {1u, 2u, 7u, 64u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const fs::path destino = pasta / ("destino" + std::to_string(threads));
        fs::create_directories(destino);
        ASSERT_EQ(executar_lote(origem.string(), destino.string(), "1000", threads).texto, teste::texto_sucesso(3000, 3));
        std::vector<std::string> partes;
        for (int n = 1; n <= 3; ++n) partes.push_back(ler_arquivo(destino / nome_zip(n)));
        if (referencia.empty()) {
            referencia = partes;
            for (int n = 1; n <= 3; ++n) EXPECT_EQ(teste::validar_zip(destino / nome_zip(n)).entradas.size(), 1000u);
        } else {
            for (int n = 0; n < 3; ++n) EXPECT_TRUE(partes[n] == referencia[n]) << "part " << n + 1 << " differs";
        }
    }
}

// A batch of tiny files and two files of several blocks, with one file that can't be stored
// put first, among the tiny files, right after the large ones, or last.
class falha_no_lote : public compactacao {
protected:
    enum class defeito { ausente, fifo, antes_de_1980 };
    enum class lugar { primeiro, entre_os_pequenos, depois_dos_grandes, ultimo };

    void SetUp() override
    {
        for (auto& [nome, conteudo] : escrever_minusculos(origem, 300, 5))
            arquivos.push_back({(origem / nome).string(), nome, std::move(conteudo)});
        for (int i = 0; i < 2; ++i) {
            const std::string nome = "grande" + std::to_string(i);
            std::string conteudo = teste::texto((3 << 19) + 1000 * i);  // one and a half blocks
            escrever_arquivo(origem / nome, conteudo);
            arquivos.insert(arquivos.begin() + 200 + i, {(origem / nome).string(), nome, std::move(conteudo)});
        }
#ifndef _WIN32
        ASSERT_EQ(mkfifo((origem / "fifo").c_str(), 0644), 0);
        escrever_arquivo(origem / "velho", "de 1979");
        teste::definir_modificacao(origem / "velho", 1979, 12, 31, 12, 0, 0);
#endif
    }

    struct arquivo {
        std::string caminho, nome, conteudo;
    };

    // The batch with the failing file in its place, and where that is.
    std::pair<std::vector<arquivo_lote>, std::size_t> lote(defeito d, lugar l) const
    {
        const std::string nome = d == defeito::ausente ? "ausente" : d == defeito::fifo ? "fifo" : "velho";
        const std::size_t onde = l == lugar::primeiro            ? 0
                                 : l == lugar::entre_os_pequenos  ? 100
                                 : l == lugar::depois_dos_grandes ? 202
                                                                  : arquivos.size();
        std::vector<arquivo_lote> lote;
        for (const arquivo& a : arquivos) lote.push_back({a.caminho, a.nome});
        lote.insert(lote.begin() + static_cast<std::ptrdiff_t>(onde), {(origem / nome).string(), nome});
        return {lote, onde};
    }

    fs::path origem = pasta / "origem";
    std::vector<arquivo> arquivos;
};

TEST_F(falha_no_lote, o_zip_guarda_exatamente_os_arquivos_antes_do_que_falha)
{
    std::vector<defeito> defeitos = {defeito::ausente};
#ifndef _WIN32
    defeitos.insert(defeitos.end(), {defeito::fifo, defeito::antes_de_1980});
#endif
    const fs::path zip = pasta / "saida.zip";
    for (const defeito d : defeitos) {
        for (const lugar l : {lugar::primeiro, lugar::entre_os_pequenos, lugar::depois_dos_grandes, lugar::ultimo}) {
            const auto [lote, onde] = this->lote(d, l);
            for (const unsigned threads : {1u, 2u, 7u}) {
                for (const std::size_t orcamento : {compactacao_paralela::orcamento_minimo, std::size_t{1}}) {
                    SCOPED_TRACE(lote[onde].nome + " at " + std::to_string(onde) + ", " + std::to_string(threads) +
                                 " threads, budget " + std::to_string(orcamento));
                    {
                        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
                        escritor_zip z(*posse, zip.filename().string());
                        compactacao_paralela paralela(sistema_nativo(), threads, orcamento);
                        try {
                            (void)teste::guardar_em_uma_parte(paralela, z, lote);
                            ADD_FAILURE() << "the batch was stored whole";
                        } catch (const erro_arquivo& e) {
                            EXPECT_THAT(e.what(), HasSubstr(lote[onde].caminho));
                        }
                        z.fechar();  // as the run does after a file's failure
                    }
                    const teste::zip_lido lido = threads == 7 && orcamento == 1 ? teste::validar_zip(zip) : teste::ler_zip(zip);
                    ASSERT_EQ(lido.entradas.size(), onde);
                    for (std::size_t i = 0; i < onde; ++i) {
                        EXPECT_EQ(lido.entradas[i].nome, arquivos[i].nome);
                        EXPECT_TRUE(lido.entradas[i].conteudo == arquivos[i].conteudo) << arquivos[i].nome;
                    }
                }
            }
        }
    }
}

// Orderings the scheduler would seldom give, forced from inside the reading: a thread is held
// in the middle of a file while the others go on. A small file, then four files of three blocks
// each; every block of a large file is an item of its own. Each again with every read saying it
// waited for the device, which the run reads on threads of their own.
class ordem_forcada : public compactacao, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        escrever_arquivo(pasta / "a", "a");
        arquivos.push_back({caminho_texto(pasta / "a"), "a"});
        for (int i = 0; i < 4; ++i) {
            const std::string nome = "f" + std::to_string(i);
            escrever_arquivo(pasta / nome, misturado((5 << 20) / 2, static_cast<unsigned>(i)));
            arquivos.push_back({caminho_texto(pasta / nome), nome});
        }
        referencia = guardar(sistema_nativo(), 1, compactacao_paralela::orcamento_minimo, "referencia.zip");
    }

    // The archive's bytes; the failure's text, if the batch failed.
    std::string guardar(sistema_arquivos& sistema, unsigned threads, std::size_t orcamento, const std::string& nome,
                        std::string* falha = nullptr)
    {
        {
            const auto posse = sistema_nativo().tomar_destino(caminho_texto(pasta.caminho()));
            escritor_zip z(*posse, nome);
            compactacao_paralela paralela(sistema, threads, orcamento);
            try {
                EXPECT_EQ(teste::guardar_em_uma_parte(paralela, z, arquivos),
                          arquivos.size());
            } catch (const erro_arquivo& e) {
                if (falha == nullptr) throw;
                *falha = e.what();
            }
            z.fechar();
        }
        return ler_arquivo(pasta / nome);
    }

    // Waits, up to ten seconds, until `condicao` holds; false if it never did.
    static bool esperar_ate(const std::function<bool()>& condicao)
    {
        for (int i = 0; i < 10'000; ++i) {
            if (condicao()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    std::vector<arquivo_lote> arquivos;
    std::string referencia;
};

// The third read of f0 reads its last block ahead, while its second block is an item of its
// own: the run's other files have been given back by then, for the other workers.
const teste::momento ultimo_bloco_de_f0{operacao::ler, "f0", 3};

TEST_P(ordem_forcada, itens_seguintes_prontos_antes_do_que_o_escritor_espera)
{
    teste::sistema_com_falhas sistema;
    sistema.leituras_esperam = GetParam();
    bool seguintes_lidos = false;
    sistema.ao_chamar(ultimo_bloco_de_f0,
                      [&] { seguintes_lidos = esperar_ate([&] { return sistema.chamadas(operacao::ler, "f2") >= 2; }); });
    EXPECT_TRUE(guardar(sistema, 4, compactacao_paralela::orcamento_minimo, "saida.zip") == referencia);
    EXPECT_TRUE(seguintes_lidos);
}

TEST_P(ordem_forcada, falha_que_se_sabe_depois_dos_itens_seguintes)
{
    // f0 fails once f1 and f2 have been read, compressed and handed over: none of them, nor
    // anything of f0, is in the archive, which holds "a" alone, valid.
    teste::sistema_com_falhas sistema;
    sistema.leituras_esperam = GetParam();
    bool seguintes_lidos = false;
    sistema.ao_chamar(ultimo_bloco_de_f0,
                      [&] { seguintes_lidos = esperar_ate([&] { return sistema.chamadas(operacao::ler, "f2") >= 2; }); });
    const codigo_sistema codigo = em_windows ? 1117 : EIO;
    sistema.falhar(ultimo_bloco_de_f0, codigo);
    std::string falha;
    guardar(sistema, 4, compactacao_paralela::orcamento_minimo, "saida.zip", &falha);
    EXPECT_TRUE(seguintes_lidos);
    EXPECT_EQ(falha, erro_sistema(operacao::ler, arquivos[1].caminho, codigo).what());
    EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(pasta / "saida.zip")), std::vector<std::string>{"a"});
}

TEST_P(ordem_forcada, a_peca_esperada_e_tomada_alem_do_orcamento)
{
    // While f0 is held, the others read on until the budget of three blocks is full and stop
    // there (the held piece is charged for the block it reads ahead, f1 for its first two);
    // once f0's held piece is written, the writer waits for f0's rest, which must be taken
    // although the budget is still full, and so on to the end.
    teste::sistema_com_falhas sistema;
    sistema.leituras_esperam = GetParam();
    bool parados_no_orcamento = false;
    sistema.ao_chamar(ultimo_bloco_de_f0, [&] {
        if (!esperar_ate([&] { return sistema.chamadas(operacao::ler, "f1") >= 2; })) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        parados_no_orcamento = sistema.chamadas(operacao::abrir, "f2") == 0;
    });
    EXPECT_TRUE(guardar(sistema, 4, 3 << 20, "saida.zip") == referencia);
    EXPECT_TRUE(parados_no_orcamento);
}

TEST_P(ordem_forcada, o_que_uma_leitura_vai_ter_e_cobrado_antes_dela)
{
    // A budget of two blocks. While f0's last block is read, the piece that reads it is charged
    // for that block already, besides the one it holds, so f1 waits; charged only once read, the
    // piece would leave room for f1 meanwhile.
    teste::sistema_com_falhas sistema;
    sistema.leituras_esperam = GetParam();
    bool f1_esperou = false;
    sistema.ao_chamar(ultimo_bloco_de_f0, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        f1_esperou = sistema.chamadas(operacao::abrir, "f1") == 0;
    });
    EXPECT_TRUE(guardar(sistema, 4, 2 << 20, "saida.zip") == referencia);
    EXPECT_TRUE(f1_esperou);
}

TEST_P(ordem_forcada, o_que_um_trabalhador_devolve_acorda_um_parado)
{
    // Two workers: the first takes every file and is held in its read of f0's second block, so
    // the other parks with nothing to take. What the first gives back (the rest of f0, the files
    // after) must wake the parked one at once, so that f0's next block is read while the first
    // compresses; left asleep, it would wait until the first took that block itself, and a large
    // file's blocks would go to one worker at a time. Whether it woke is told by the thread that
    // reads the next block, which a slow scheduler could still hand to the first: three tries.
    bool acordou = false;
    for (int tentativa = 0; tentativa < 3 && !acordou; ++tentativa) {
        teste::sistema_com_falhas sistema;
        sistema.leituras_esperam = GetParam();
        std::thread::id quem_tomou;
        std::thread::id quem_leu_o_seguinte;
        sistema.ao_chamar({operacao::ler, "f0", 1}, [&] { quem_tomou = std::this_thread::get_id(); });
        sistema.ao_chamar({operacao::ler, "f0", 2}, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        sistema.ao_chamar(ultimo_bloco_de_f0, [&] { quem_leu_o_seguinte = std::this_thread::get_id(); });
        ASSERT_TRUE(guardar(sistema, 2, compactacao_paralela::orcamento_minimo, "saida.zip") == referencia);
        acordou = quem_leu_o_seguinte != quem_tomou;
    }
    EXPECT_TRUE(acordou);
}

INSTANTIATE_TEST_SUITE_P(, ordem_forcada, testing::Bool(), [](const testing::TestParamInfo<bool>& p) {
    return p.param ? std::string("leituras_que_esperam") : std::string("da_memoria");
});

}  // namespace
}  // namespace zumbrelo
