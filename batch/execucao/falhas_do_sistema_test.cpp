// The run with the system failing under it, from inside: each case makes one call of the file
// system fail (with the system's own code and message) or changes the tree at an exact moment,
// on every platform. Each checks the one box with its cause, that the parts that must stand are
// whole and valid, that nothing unfinished stays and that the origin is untouched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "caixas_esperadas.hpp"
#include "caminhos.hpp"
#include "espera_com_prazo.hpp"
#include "execucao_lote.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "plataforma.hpp"
#include "sistema_com_falhas.hpp"
#include "sistema_envolto.hpp"
#include "validar_zip.hpp"
#ifndef _WIN32
#include "capacidades_da_pasta.hpp"
#endif

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::caminho_texto;
using teste::escrever_arquivo;
using teste::falha;
using teste::fotografia;
using teste::ler_arquivo;
using teste::nomes_em;

// The codes a disk answers with, in each platform's numbering.
const codigo_sistema disco_cheio = em_windows ? 112 : ENOSPC;  // ERROR_DISK_FULL
const codigo_sistema erro_de_e_s = em_windows ? 1117 : EIO;    // ERROR_IO_DEVICE

// Each step of a part's way to the disk, in order.
constexpr operacao passos_de_uma_parte[] = {operacao::criar_parte, operacao::gravar, operacao::gravar_no_disco,
                                            operacao::fechar, operacao::dar_nome};

// Every case with one thread, the default and more threads than cores; and each again with
// every read saying it waited for the device, which the run reads on threads of their own. A
// few again with every folder listed in another order: no case may lean on the order of the
// machine's file system, and each part must follow the walk as the run saw it.
struct configuracao {
    unsigned threads;
    bool leituras_esperam;
    teste::ordem_listagem ordem = teste::ordem_listagem::do_sistema;
};

class falhas_do_sistema : public testing::TestWithParam<configuracao> {
protected:
    void SetUp() override
    {
        fs::create_directories(destino);
        // Three parts of two: small and large, text and random; the large ones span several
        // blocks, so that their headers are patched on the disk and their reads are many.
        escrever_arquivo(origem / "a/texto", teste::texto(300'000));
        escrever_arquivo(origem / "a/aleatorio", teste::aleatorio(1'500'000, 1));
        escrever_arquivo(origem / "b/pequeno", "pequeno");
        escrever_arquivo(origem / "b/vazio", "");
        escrever_arquivo(origem / "c/grande", teste::aleatorio(2'500'000, 2));
        escrever_arquivo(origem / "c/meio", teste::texto(60'000));
    }

    caixa_mensagem executar(sistema_arquivos& sistema, const std::string& limite = "2")
    {
        return executar_lote(sistema, caminho_texto(origem), caminho_texto(destino), limite, GetParam().threads);
    }
    caixa_mensagem executar(teste::sistema_com_falhas& sistema, const std::string& limite = "2")
    {
        sistema.leituras_esperam = GetParam().leituras_esperam;
        sistema.ordem = GetParam().ordem;
        return executar(static_cast<sistema_arquivos&>(sistema), limite);
    }
    // The entries of part 1 of a run with nothing failing, its folders listed in this case's
    // order, as the walk gave them.
    std::vector<std::string> entradas_sem_falhas()
    {
        teste::sistema_com_falhas sem_falhas;
        EXPECT_EQ(executar(sem_falhas, "10").fim, desfecho::sucesso);
        std::vector<std::string> entradas = teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1)));
        limpar_destino();
        return entradas;
    }
    // Those of `todas` that come before `entrada`.
    static std::vector<std::string> antes_de(const std::vector<std::string>& todas, const std::string& entrada)
    {
        return {todas.begin(), std::find(todas.begin(), todas.end(), entrada)};
    }
    [[nodiscard]] std::string parte(int n) const { return caminho_texto(destino / nome_zip(static_cast<std::uint64_t>(n))); }

    // What an earlier run from another folder left in the destination: three parts.
    std::map<std::string, std::string> partes_de_outra_execucao()
    {
        for (int i = 0; i < 6; ++i) escrever_arquivo(raiz / "antes" / std::to_string(i), "antigo " + std::to_string(i));
        EXPECT_EQ(executar_lote(caminho_texto(raiz / "antes"), caminho_texto(destino), "2").fim, desfecho::sucesso);
        std::map<std::string, std::string> partes;
        for (const std::string& n : nomes_em(destino)) partes[n] = ler_arquivo(destino / n);
        EXPECT_EQ(partes.size(), 3u);
        return partes;
    }

    // Three hundred files gathered before a subfolder, whose listing a test may hold: the run
    // reads them, and writes the parts they fill, while the walk is held there.
    void muitos_antes_de_uma_subpasta()
    {
        for (int i = 0; i < 300; ++i)
            escrever_arquivo(origem / "muitos" / ("f" + std::to_string(i)), "arquivo " + std::to_string(i));
        escrever_arquivo(origem / "muitos/sub/ultimo", "último");
    }
    // Holds the listing of the folder at `pasta` (relative to the origin) until `feito` is true,
    // for up to ten seconds, then runs `depois`; says whether `feito` came true.
    static void segurar_a_listagem(teste::sistema_com_falhas& sistema, const fs::path& pasta, bool& chegou,
                                   std::function<bool()> feito, std::function<void()> depois = [] {})
    {
        sistema.ao_chamar({operacao::listar, caminho_texto(pasta.lexically_normal().make_preferred())},
                          [&chegou, feito = std::move(feito), depois = std::move(depois)] {
                              for (int i = 0; i < 10'000 && !chegou; ++i) {
                                  chegou = feito();
                                  if (!chegou) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                              }
                              depois();
                          });
    }
    // The names in the destination that are parts in place.
    [[nodiscard]] std::vector<std::string> partes_no_lugar() const
    {
        std::vector<std::string> partes;
        for (const std::string& n : nomes_em(destino))
            if (numero_da_parte(n)) partes.push_back(n);
        return partes;
    }

    void limpar_destino() const
    {
        for (const auto& e : fs::directory_iterator(destino)) fs::remove(e.path());
    }

    // The parts 1 … n stand whole with two files each, and nothing else is in the destination.
    void so_as_partes_ate(std::size_t n) const
    {
        std::vector<std::string> esperadas;
        for (std::size_t i = 1; i <= n; ++i) esperadas.push_back(nome_zip(i));
        EXPECT_EQ(nomes_em(destino), esperadas);
        for (std::size_t i = 1; i <= n; ++i) EXPECT_EQ(teste::validar_zip(destino / nome_zip(i)).entradas.size(), 2u) << i;
    }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_P(falhas_do_sistema, disco_cheio_em_cada_gravacao)
{
    const auto antes = fotografia(origem);
    std::uint64_t gravacoes = 0;
    {
        teste::sistema_com_falhas contado;
        ASSERT_EQ(executar(contado).fim, desfecho::sucesso);
        gravacoes = contado.chamadas(operacao::gravar);
        limpar_destino();
    }
    ASSERT_GT(gravacoes, 6u);
    // The n-th write of the run, wherever it falls: data, a header patched, a central
    // directory, the first write of a part.
    for (std::uint64_t n = 1; n <= gravacoes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        teste::sistema_com_falhas sistema;
        sistema.falhar({operacao::gravar, "", n}, disco_cheio);
        const caixa_mensagem caixa = executar(sistema);
        // Only whole parts stand: the one that met the full disk is gone with its unfinished
        // file, and none after it was begun.
        const std::size_t inteiras = nomes_em(destino).size();
        EXPECT_EQ(caixa, falha(erro_sistema(operacao::gravar, parte(static_cast<int>(inteiras) + 1), disco_cheio).what()));
        so_as_partes_ate(inteiras);
        EXPECT_EQ(fotografia(origem), antes);
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, falha_da_parte_deixa_a_anterior_como_estava)
{
    // An earlier run's parts stand, and part 2 must stay as it was whatever fails on the new one.
    const auto anteriores = partes_de_outra_execucao();
    for (const operacao feita : passos_de_uma_parte) {
        SCOPED_TRACE(static_cast<int>(feita));
        teste::sistema_com_falhas sistema;
        sistema.falhar({feita, "_parte_2.zip"}, erro_de_e_s);
        EXPECT_EQ(executar(sistema), falha(erro_sistema(feita, parte(2), erro_de_e_s).what()));
        EXPECT_EQ(nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
        EXPECT_EQ(teste::validar_zip(destino / nome_zip(1)).entradas.size(), 2u);
        EXPECT_NE(ler_arquivo(destino / nome_zip(1)), anteriores.at(nome_zip(1)));
        for (const int n : {2, 3}) EXPECT_TRUE(ler_arquivo(destino / nome_zip(n)) == anteriores.at(nome_zip(n))) << n;
    }
}

TEST_P(falhas_do_sistema, falhas_de_partes_gravadas_ao_lado_durante_a_caminhada)
{
    // The two tables above again, with the parts written aside while the walk is held at the
    // subfolder (until the part is flushed aside, or a moment after the fault): every step of a
    // part's way, and a full disk at every write, end as they do for a part written after it.
    muitos_antes_de_uma_subpasta();
    // Says, once the walk goes on, whether the fault came while it was held.
    const auto segurar_ate = [&](teste::sistema_com_falhas& sistema, const std::string& aparte, std::function<bool()> falhou) {
        auto chegou = std::make_shared<bool>(false);
        auto durante = std::make_shared<bool>(false);
        auto desde = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
        segurar_a_listagem(
            sistema, "muitos/sub", *chegou,
            [&sistema, aparte, falhou, desde] {
                if (sistema.chamadas(operacao::gravar_no_disco, aparte) > 0) return true;
                if (!*desde && falhou()) *desde = std::chrono::steady_clock::now();
                return desde->has_value() && std::chrono::steady_clock::now() - **desde > std::chrono::milliseconds(100);
            },
            [falhou, durante, chegou] { *durante = falhou(); });
        return durante;
    };
    {
        SCOPED_TRACE("ao lado das partes de outra execução");
        const auto anteriores = partes_de_outra_execucao();
        for (const operacao feita : passos_de_uma_parte) {
            SCOPED_TRACE(static_cast<int>(feita));
            teste::sistema_com_falhas sistema;
            sistema.falhar({feita, "_parte_1.zip"}, erro_de_e_s);
            const auto durante =
                segurar_ate(sistema, "_parte_1.zip", [&] { return sistema.chamadas(feita, "_parte_1.zip") > 0; });
            EXPECT_EQ(executar(sistema, "100"), falha(erro_sistema(feita, parte(1), erro_de_e_s).what()));
            // Written aside while the walk is held, put in place only after it.
            EXPECT_EQ(*durante, feita != operacao::dar_nome);
            EXPECT_EQ(nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
            for (const int n : {1, 2, 3}) EXPECT_TRUE(ler_arquivo(destino / nome_zip(n)) == anteriores.at(nome_zip(n))) << n;
        }
        limpar_destino();
    }
    std::vector<std::size_t> entradas;  // each part's
    std::uint64_t gravacoes = 0;
    {
        teste::sistema_com_falhas contado;
        ASSERT_EQ(executar(contado, "100"), teste::sucesso(307, 4));
        gravacoes = contado.chamadas(operacao::gravar);
        for (std::uint64_t n = 1; n <= 4; ++n) entradas.push_back(teste::validar_zip(destino / nome_zip(n)).entradas.size());
        limpar_destino();
    }
    for (std::uint64_t n = 1; n <= gravacoes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n));
        teste::sistema_com_falhas sistema;
        sistema.falhar({operacao::gravar, "", n}, disco_cheio);
        (void)segurar_ate(sistema, "_parte_3.zip", [&] { return sistema.chamadas(operacao::gravar) >= n; });
        const caixa_mensagem caixa = executar(sistema, "100");
        const std::size_t inteiras = nomes_em(destino).size();
        EXPECT_EQ(caixa, falha(erro_sistema(operacao::gravar, parte(static_cast<int>(inteiras) + 1), disco_cheio).what()));
        for (std::size_t i = 1; i <= inteiras; ++i) EXPECT_EQ(teste::validar_zip(destino / nome_zip(i)).entradas.size(), entradas[i - 1]);
        EXPECT_EQ(partes_no_lugar().size(), inteiras);
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, destino_que_nao_se_toma_nem_se_grava_no_disco)
{
    // Neither the hold nor the last flush of the folder may end in "Sucesso": after the flush
    // fails, the parts stand (they were renamed) but the box says that they may not last.
    const std::string pasta = caminho_texto(destino);
    for (const operacao feita : {operacao::tomar_destino, operacao::sincronizar}) {
        SCOPED_TRACE(static_cast<int>(feita));
        teste::sistema_com_falhas sistema;
        sistema.falhar({feita, ""}, erro_de_e_s);
        EXPECT_EQ(executar(sistema), falha(erro_sistema(feita, pasta, erro_de_e_s).what()));
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, arquivo_que_falha_ao_abrir_ao_ser_lido_ou_some)
{
    const std::vector<std::string> todas = entradas_sem_falhas();

    struct caso {
        const char* nome;
        std::function<void(teste::sistema_com_falhas&)> armar;
        std::string entrada;  // the file that fails
        operacao feita;
        codigo_sistema codigo;
    };
    const caso casos[] = {
        // The second read of a file of several blocks: in the middle of the file.
        {"erro de leitura no meio", [](auto& s) { s.falhar({operacao::ler, "grande", 2}, erro_de_e_s); }, "c/grande",
         operacao::ler, erro_de_e_s},
        {"erro ao abrir", [](auto& s) { s.falhar({operacao::abrir, "pequeno"}, erro_de_e_s); }, "b/pequeno",
         operacao::abrir, erro_de_e_s},
        {"estado que não se obtém", [](auto& s) { s.falhar({operacao::obter_estado, "grande"}, erro_de_e_s); },
         "c/grande", operacao::obter_estado, erro_de_e_s},
        // Opened a second time when its second block's turn comes, on whichever thread that is.
        {"erro ao abrir de novo entre dois blocos", [](auto& s) { s.falhar({operacao::abrir, "grande", 2}, erro_de_e_s); },
         "c/grande", operacao::abrir, erro_de_e_s},
        // Removed after the walk listed it, before its turn: the system itself then says so.
        {"some antes da sua vez",
         [&](auto& s) { s.ao_chamar({operacao::abrir, "pequeno"}, [&] { fs::remove(origem / "b/pequeno"); }); },
         "b/pequeno", operacao::abrir, em_windows ? 2u : codigo_sistema{ENOENT}},  // ERROR_FILE_NOT_FOUND
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        escrever_arquivo(origem / "b/pequeno", "pequeno");
        teste::sistema_com_falhas sistema;
        c.armar(sistema);
        EXPECT_EQ(executar(sistema, "10"), falha(erro_sistema(c.feita, caminho_texto((origem / c.entrada).make_preferred()), c.codigo).what()));
        // The part holds, valid, exactly the files before the one that failed.
        EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1))), antes_de(todas, c.entrada));
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, leitura_que_falha_enquanto_a_caminhada_continua)
{
    // One read fails while the walk is held at the subfolder's listing. The walk still ends, and
    // the run stops at that file: the part holds exactly the files before it.
    muitos_antes_de_uma_subpasta();
    std::vector<std::string> todas;
    {
        teste::sistema_com_falhas sem_falhas;
        ASSERT_EQ(executar(sem_falhas, "1000").fim, desfecho::sucesso);
        todas = teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1)));
        limpar_destino();
    }
    teste::sistema_com_falhas sistema;
    sistema.falhar({operacao::ler, "f150"}, erro_de_e_s);
    bool lido_durante_a_caminhada = false;
    segurar_a_listagem(sistema, "muitos/sub", lido_durante_a_caminhada,
                       [&] { return sistema.chamadas(operacao::ler, "f150") > 0; });
    const std::string que_falha = caminho_texto((origem / "muitos/f150").make_preferred());
    EXPECT_EQ(executar(sistema, "1000"), falha(erro_sistema(operacao::ler, que_falha, erro_de_e_s).what()));
    EXPECT_TRUE(lido_durante_a_caminhada);
    EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1))), antes_de(todas, "muitos/f150"));
}

TEST_P(falhas_do_sistema, partes_gravadas_enquanto_a_caminhada_continua)
{
    // In parts of a hundred, the first three are written while the walk is held at the
    // subfolder, up to a moment of each case, and none of them is in place then. Whatever
    // happens after, the run leaves and says what it would writing every part after the walk.
    muitos_antes_de_uma_subpasta();
    std::vector<std::vector<std::string>> referencia;  // each part's entries
    {
        teste::sistema_com_falhas sem_falhas;
        ASSERT_EQ(executar(sem_falhas, "100").fim, desfecho::sucesso);
        for (std::uint64_t n = 1; n <= 4; ++n) referencia.push_back(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(n))));
        limpar_destino();
    }
    // A file in part 2 whose path holds no other's, read as the walk is held: "muitos/f" and
    // three digits.
    const std::string do_meio = *std::find_if(referencia[1].begin() + 10, referencia[1].end(), [](const std::string& e) {
        return e.starts_with("muitos/f") && e.size() == 11;
    });
    const std::string trecho_do_meio = caminho_texto(fs::path(do_meio).make_preferred());
    const std::string caminho_do_meio = caminho_texto((origem / do_meio).make_preferred());

    struct caso {
        const char* nome;
        std::function<void(teste::sistema_com_falhas&)> armar;
        std::function<bool(teste::sistema_com_falhas&)> ate;  // the walk is held until this is true
        bool falta_memoria;                                    // then the walk runs out of memory
        caixa_mensagem caixa;
        std::vector<std::vector<std::string>> partes;          // what stands then, each part's entries
    };
    const caso casos[] = {
        {"nada falha", [](auto&) {}, [](auto& s) { return s.chamadas(operacao::criar_parte, "_parte_3.zip") > 0; },
         false, teste::sucesso(307, 4), referencia},
        {"disco cheio na parte 2", [](auto& s) { s.falhar({operacao::gravar, "_parte_2.zip"}, disco_cheio); },
         [](auto& s) { return s.chamadas(operacao::gravar, "_parte_2.zip") > 0; }, false,
         falha(erro_sistema(operacao::gravar, parte(2), disco_cheio).what()), {referencia[0]}},
        {"erro de leitura na parte 2", [&](auto& s) { s.falhar({operacao::ler, trecho_do_meio}, erro_de_e_s); },
         [&](auto& s) { return s.chamadas(operacao::ler, trecho_do_meio) > 0; }, false,
         falha(erro_sistema(operacao::ler, caminho_do_meio, erro_de_e_s).what()),
         {referencia[0], antes_de(referencia[1], do_meio)}},
        {"memória que acaba na caminhada", [](auto&) {},
         [](auto& s) { return s.chamadas(operacao::criar_parte, "_parte_2.zip") > 0; }, true,
         falha("Não há memória suficiente para continuar a compactação."), {}},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::sistema_com_falhas sistema;
        c.armar(sistema);
        bool chegou = false;
        std::vector<std::string> no_lugar_durante_a_caminhada;
        segurar_a_listagem(sistema, "muitos/sub", chegou, [&] { return c.ate(sistema); }, [&] {
            no_lugar_durante_a_caminhada = partes_no_lugar();
            if (c.falta_memoria) throw std::bad_alloc();
        });
        EXPECT_EQ(executar(sistema, "100"), c.caixa);
        EXPECT_TRUE(chegou);
        EXPECT_THAT(no_lugar_durante_a_caminhada, testing::IsEmpty());
        std::vector<std::string> esperadas;
        for (std::size_t n = 1; n <= c.partes.size(); ++n) esperadas.push_back(nome_zip(n));
        EXPECT_EQ(nomes_em(destino), esperadas);
        for (std::size_t n = 1; n <= c.partes.size(); ++n)
            EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(n))), c.partes[n - 1]) << n;
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, partes_gravadas_ao_lado_nao_entram_no_destino_dentro_da_origem)
{
    // The destination lies inside the origin, and the walk lists it while parts 1 and 2 stand
    // there aside and part 3 is being written: they are the destination's own, stored in none.
    muitos_antes_de_uma_subpasta();
    const fs::path dentro = origem / "muitos/sub/destino";
    fs::create_directories(dentro);
    teste::sistema_com_falhas sistema;
    sistema.leituras_esperam = GetParam().leituras_esperam;
    sistema.ordem = GetParam().ordem;
    bool chegou = false;
    segurar_a_listagem(sistema, "muitos/sub/destino", chegou,
                       [&] { return sistema.chamadas(operacao::criar_parte, "_parte_3.zip") > 0; });
    EXPECT_EQ(executar_lote(sistema, caminho_texto(origem), caminho_texto(dentro), "100", GetParam().threads),
              teste::sucesso(307, 4));
    EXPECT_TRUE(chegou);
    for (std::uint64_t n = 1; n <= 4; ++n)
        for (const std::string& e : teste::nomes_das_entradas(teste::validar_zip(dentro / nome_zip(n))))
            EXPECT_FALSE(e.starts_with("muitos/sub/destino")) << e;
}

// A destination that refuses to let the part `recusada` be replaced, as a folder with the
// sticky bit does when another user's file stands at that name.
class destino_que_recusa final : public teste::sistema_envolto {
public:
    destino_que_recusa(sistema_arquivos& alvo, std::string recusada) : sistema_envolto(alvo), recusada_(std::move(recusada)) {}

    std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) override
    {
        return std::make_unique<posse>(sistema_envolto::tomar_destino(caminho), recusada_);
    }

private:
    class posse final : public posse_destino {
    public:
        posse(std::unique_ptr<posse_destino> real, const std::string& recusada) : real_(std::move(real)), recusada_(recusada) {}
        [[nodiscard]] const std::string& caminho() const override { return real_->caminho(); }
        [[nodiscard]] bool eh_do_destino(const std::string& pasta, std::string_view nome) const override
        {
            return real_->eh_do_destino(pasta, nome);
        }
        void remover_partes_abandonadas() const override { real_->remover_partes_abandonadas(); }
        void verificar_substituivel(std::string_view nome) const override
        {
            if (nome == recusada_) throw erro_recusa(juntar_caminho(caminho(), nome));
            real_->verificar_substituivel(nome);
        }
        [[nodiscard]] std::unique_ptr<arquivo_escrita> criar_parte(std::string nome) const override
        {
            return real_->criar_parte(std::move(nome));
        }
        void sincronizar() const override { real_->sincronizar(); }

    private:
        std::unique_ptr<posse_destino> real_;
        const std::string& recusada_;
    };

public:
    static erro_lote erro_recusa(const std::string& caminho)
    {
        return erro_caminho("O arquivo ZIP pertence a outro usuário, e a pasta de destino não deixa substituí-lo:", caminho);
    }

private:
    std::string recusada_;
};

TEST_P(falhas_do_sistema, poucas_partes_esperam_ao_lado_e_nenhuma_que_a_execucao_jogaria_fora)
{
    // In parts of ten, twenty-five are sure while the walk is held at the subfolder. At most four of
    // them wait aside (what a run killed then leaves, where nobody can list it), one only beside
    // an earlier run's parts; none is begun whose name can't be replaced, nor after the walk
    // failed. Each hold lasts a moment past the point where a writer keeping the bound stops,
    // so that one breaking it shows it.
    muitos_antes_de_uma_subpasta();
    const std::string sub = caminho_texto((origem / "muitos/sub").make_preferred());
    const codigo_sistema sem_descritores = em_windows ? 4u : codigo_sistema{EMFILE};  // ERROR_TOO_MANY_OPEN_FILES
    struct caso {
        const char* nome;
        bool partes_anteriores;               // an earlier run's parts stand in the destination
        std::uint64_t parada;                 // the walk is held until this part is flushed aside
        std::size_t ao_lado_no_maximo;        // parts seen aside whenever one is begun
        std::string recusada;                 // a part whose name may not be replaced
        bool caminhada_falha;                 // the subfolder's listing fails, every time
        std::function<caixa_mensagem()> caixa;
    };
    const caso casos[] = {
        {"sem nada no destino", false, 4, 3, "", false, [] { return teste::sucesso(307, 31); }},
        {"ao lado das partes de outra execução", true, 1, 0, "", false, [] { return teste::sucesso(307, 31); }},
        {"parte 3 que não se pode substituir", false, 2, 1, nome_zip(3), false,
         [&] { return falha(destino_que_recusa::erro_recusa(parte(3)).what()); }},
        {"caminhada que falha", false, 4, 3, "", true,
         [&] { return falha(erro_listagem(sub, mensagem_do_sistema(sem_descritores)).what()); }},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.partes_anteriores) (void)partes_de_outra_execucao();
        teste::sistema_com_falhas sistema;
        std::size_t mais_ao_lado = 0;
        for (std::uint64_t n = 1; n <= 31; ++n)
            sistema.ao_chamar({operacao::criar_parte, nome_zip(n)},
                              [&] { mais_ao_lado = std::max(mais_ao_lado, teste::partes_ao_lado(destino)); });
        std::uint64_t criadas_na_falha = 0;
        if (c.caminhada_falha) {
            sistema.ao_chamar({operacao::listar, sub, 2}, [&] { criadas_na_falha = sistema.chamadas(operacao::criar_parte); });
            sistema.falhar({operacao::listar, sub, teste::toda_vez}, sem_descritores);
        }
        bool chegou = false;
        std::optional<std::chrono::steady_clock::time_point> gravada;
        segurar_a_listagem(sistema, "muitos/sub", chegou, [&] {
            if (!gravada && sistema.chamadas(operacao::gravar_no_disco, nome_zip(c.parada)) > 0)
                gravada = std::chrono::steady_clock::now();
            return gravada && std::chrono::steady_clock::now() - *gravada > std::chrono::milliseconds(200);
        });
        destino_que_recusa recusando(sistema, c.recusada);
        sistema.leituras_esperam = GetParam().leituras_esperam;
        sistema.ordem = GetParam().ordem;
        EXPECT_EQ(executar(recusando, "10"), c.caixa());
        EXPECT_TRUE(chegou);
        EXPECT_LE(mais_ao_lado, c.ao_lado_no_maximo);
        if (!c.recusada.empty()) {
            EXPECT_EQ(sistema.chamadas(operacao::criar_parte, c.recusada), 0u);
        }
        if (c.caminhada_falha) {
            EXPECT_EQ(sistema.chamadas(operacao::criar_parte), criadas_na_falha);
        }
        // A run that fails leaves no part of its own, nor any aside.
        if (c.caixa().fim != desfecho::sucesso) {
            EXPECT_EQ(partes_no_lugar(), std::vector<std::string>{});
        }
        EXPECT_EQ(teste::partes_ao_lado(destino), 0u);
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, caminhada_que_falha_para_a_parte_que_se_grava)
{
    // Part 1 is being stored, every file's read held, when the walk fails: the part is given up
    // at once, never concluded, even once the reads are let go. The walk fails once it has tried
    // again for as long as it waits for descriptors, and the reads are held a moment longer.
    muitos_antes_de_uma_subpasta();
    const std::string sub = caminho_texto((origem / "muitos/sub").make_preferred());
    const codigo_sistema sem_descritores = em_windows ? 4u : codigo_sistema{EMFILE};  // ERROR_TOO_MANY_OPEN_FILES
    teste::sistema_com_falhas sistema;
    std::atomic<bool> falhou{false};
    std::atomic<std::chrono::steady_clock::rep> falhou_em{0};
    sistema.ao_chamar({operacao::abrir, caminho_texto(origem), teste::toda_vez}, [&] {
        for (int i = 0; i < 3000 && !falhou; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::chrono::steady_clock::time_point quando{std::chrono::steady_clock::duration{falhou_em.load()}};
        std::this_thread::sleep_until(quando + espera_por_descritores + std::chrono::milliseconds(500));
    });
    bool chegou = false;
    segurar_a_listagem(sistema, "muitos/sub", chegou, [&] {
        return sistema.chamadas(operacao::criar_parte) > 0 && sistema.chamadas(operacao::abrir) > 0;
    });
    sistema.ao_chamar({operacao::listar, sub, 1}, [&] {
        falhou_em = std::chrono::steady_clock::now().time_since_epoch().count();
        falhou = true;
    });
    sistema.falhar({operacao::listar, sub, teste::toda_vez}, sem_descritores);
    EXPECT_EQ(executar(sistema, "100"), falha(erro_listagem(sub, mensagem_do_sistema(sem_descritores)).what()));
    EXPECT_TRUE(chegou);
    EXPECT_EQ(sistema.chamadas(operacao::criar_parte), 1u);
    EXPECT_EQ(sistema.chamadas(operacao::gravar_no_disco), 0u);
    EXPECT_EQ(nomes_em(destino), std::vector<std::string>{});
}

TEST_P(falhas_do_sistema, descritores_que_acabam_na_caminhada_sao_da_execucao)
{
    // A folder that can't be listed because the run has as many files open as it may is no
    // folder to leave out: the walk lets go of what it holds and lists it again, for a while, and
    // where that keeps failing, the run stops naming the folder and the cause. Never "Sucesso"
    // without it.
    const codigo_sistema sem_descritores = em_windows ? 4u : codigo_sistema{EMFILE};  // ERROR_TOO_MANY_OPEN_FILES
    const std::string pasta = caminho_texto((origem / "b").make_preferred());
    {
        teste::sistema_com_falhas sistema;
        sistema.falhar({operacao::listar, pasta}, sem_descritores);
        EXPECT_EQ(executar(sistema, "10"), teste::sucesso(6, 1));
        EXPECT_EQ(sistema.chamadas(operacao::listar, pasta), 2u);
        EXPECT_EQ(teste::validar_zip(destino / nome_zip(1)).entradas.size(), 6u);
    }
    limpar_destino();
    teste::sistema_com_falhas sistema;
    sistema.falhar({operacao::listar, pasta, teste::toda_vez}, sem_descritores);
    EXPECT_EQ(executar(sistema, "10"), falha(erro_listagem(pasta, mensagem_do_sistema(sem_descritores)).what()));
    EXPECT_TRUE(nomes_em(destino).empty());
}

TEST_P(falhas_do_sistema, descritores_que_acabam_na_leitura_sao_da_execucao)
{
    // A file that can't be opened, or opened again for its second block, because the run has as
    // many files open as it may: the thread waits for others to give theirs back and opens it
    // then. Where none is ever given back, the run stops naming the limit, and no file's fault.
    const codigo_sistema sem_descritores = em_windows ? 4u : codigo_sistema{EMFILE};  // ERROR_TOO_MANY_OPEN_FILES
    const std::string grande = caminho_texto((origem / "c/grande").make_preferred());
    {
        teste::sistema_com_falhas sistema;
        for (const std::uint64_t vez : {1u, 2u, 3u, 5u, 6u}) sistema.falhar({operacao::abrir, grande, vez}, sem_descritores);
        EXPECT_EQ(executar(sistema, "10"), teste::sucesso(6, 1));
        EXPECT_EQ(teste::validar_zip(destino / nome_zip(1)).entradas.size(), 6u);
    }
    limpar_destino();
    teste::sistema_com_falhas sistema;
    sistema.falhar({operacao::abrir, grande, teste::toda_vez}, sem_descritores);
    EXPECT_EQ(executar(sistema, "10"), falha(erro_sem_descritores(grande, sem_descritores).what()));
}

TEST_P(falhas_do_sistema, caixa_de_falha_nomeia_as_pastas_que_ficaram_de_fora)
{
    const codigo_sistema negado = em_windows ? 5u : codigo_sistema{EACCES};  // ERROR_ACCESS_DENIED
    const std::string pasta = caminho_texto((origem / "a").make_preferred());
    teste::sistema_com_falhas sistema;
    sistema.falhar({operacao::listar, pasta}, negado);
    sistema.falhar({operacao::abrir, "grande"}, erro_de_e_s);
    const std::string grande = caminho_texto((origem / "c/grande").make_preferred());
    EXPECT_EQ(executar(sistema, "10"),
              falha(std::string(erro_sistema(operacao::abrir, grande, erro_de_e_s).what()) +
                    "\n\nPastas que não puderam ser lidas: 1\n" + pasta + ": " + mensagem_do_sistema(negado)));
}

TEST_P(falhas_do_sistema, memoria_que_acaba_no_meio_de_uma_parte)
{
    // No file's failure: the part being written is given up, and the earlier run's part of
    // that name stays byte for byte, as do those after it.
    const auto anteriores = partes_de_outra_execucao();
    teste::sistema_com_falhas sistema;
    sistema.ao_chamar({operacao::ler, "grande", 2}, [] { throw std::bad_alloc(); });
    EXPECT_EQ(executar(sistema), falha("Não há memória suficiente para continuar a compactação."));
    EXPECT_EQ(nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
    // The parts before the one holding "c/grande" are this run's.
    bool nesta = true;
    for (int n = 1; n <= 3; ++n) {
        nesta = nesta && ler_arquivo(destino / nome_zip(n)) != anteriores.at(nome_zip(n));
        if (nesta) {
            EXPECT_EQ(teste::validar_zip(destino / nome_zip(n)).entradas.size(), 2u) << n;
        } else {
            EXPECT_TRUE(ler_arquivo(destino / nome_zip(n)) == anteriores.at(nome_zip(n))) << n;
        }
    }
    EXPECT_FALSE(nesta);
}

TEST_P(falhas_do_sistema, pasta_trocada_depois_de_listada_nunca_e_lida)
{
    // At the moment its first file is opened, the folder "d" becomes another folder that holds
    // the same names (or a link to it, where links can be made): nothing of it may be stored.
    // The part keeps the files the walk gave before it, valid, wherever the listing puts "d".
    escrever_arquivo(raiz / "fora/unico", "de fora");
    escrever_arquivo(origem / "d/unico", "de dentro");
    const std::vector<std::string> antes = antes_de(entradas_sem_falhas(), "d/unico");
    struct caso {
        const char* nome;
        std::function<void()> trocar;
    };
    std::vector<caso> casos = {{"por outra pasta", [&] {
                                    fs::rename(origem / "d", raiz / "d_de_antes");
                                    fs::rename(raiz / "fora", origem / "d");
                                }}};
    if (!em_windows)
        casos.push_back({"por um link", [&] {
                             fs::rename(origem / "d", raiz / "d_de_antes");
                             fs::create_directory_symlink(raiz / "fora", origem / "d");
                         }});
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::sistema_com_falhas sistema;
        sistema.ao_chamar({operacao::abrir, "unico"}, c.trocar);
        const fs::path unico = (origem / "d/unico").make_preferred();
        EXPECT_EQ(executar(sistema, "10"), falha(erro_pasta_trocada(caminho_texto(unico)).what()));
        EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1))), antes);
        // Back as it was for the next case.
        if (fs::is_symlink(origem / "d"))
            fs::remove(origem / "d");
        else
            fs::rename(origem / "d", raiz / "fora");
        fs::rename(raiz / "d_de_antes", origem / "d");
        limpar_destino();
    }
}

TEST_P(falhas_do_sistema, arquivo_alterado_enquanto_e_lido)
{
    // Between the status taken when it is opened and its first read, the file is rewritten in
    // place, cut short or grown, or, between two of its blocks, replaced by another file: no
    // entry may hold a mixture of its old and new bytes. Its attributes changed alone are told
    // apart, and fail the run as well.
    const std::vector<std::string> todas = entradas_sem_falhas();
    const fs::path grande = (origem / "c/grande").make_preferred();
    const std::string original = ler_arquivo(grande);
    const auto reescrever = [&](std::streamoff onde) {
        std::fstream f(grande, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(onde);
        f.write("outro", 5);
    };
    struct caso {
        const char* nome;
        std::function<void()> mudar;
        teste::momento quando = {operacao::ler, "grande"};
        bool so_atributos = false;
    };
    std::vector<caso> casos = {
        {"reescrito no lugar",
         [&] {
             reescrever(2'000'000);
             // Same size; a coarse clock may leave the time as it was: move it on.
             fs::last_write_time(grande, fs::last_write_time(grande) + std::chrono::seconds(3));
         }},
        // Its first block already read, and its time as a write within the same tick of a
        // coarse clock leaves it: the file was written just before it was opened, so its
        // status proves nothing, and a second reading tells.
        {"primeiro bloco reescrito depois de lido, com o tempo de antes",
         [&] {
             const fs::file_time_type antes = fs::last_write_time(grande);
             reescrever(100);
             fs::last_write_time(grande, antes);
         },
         {operacao::ler, "grande", 2}},
        {"encurtado", [&] { fs::resize_file(grande, 1000); }},
        {"aumentado", [&] { fs::resize_file(grande, original.size() + 1000); }},
    };
    // Windows keeps no change time that the run reads: a new mode goes unseen there. Nor does
    // it open a file again for its later blocks: its handle keeps reading the file it opened.
#ifndef _WIN32
    // The mode set again moves the change time alone, once the clock has moved past the
    // fixture's write: where the file system keeps no change time of its own, nothing can tell.
    escrever_arquivo(raiz / "prova", "");
    if (teste::mudar_so_o_tempo_de_alteracao(raiz / "prova"))
        casos.push_back({"só os atributos",
                         [&] { EXPECT_TRUE(teste::mudar_so_o_tempo_de_alteracao(grande)) << "its change time never moved"; },
                         {operacao::ler, "grande"}, true});
    else
        std::cout << "\"só os atributos\" skipped: the temp folder's file system keeps no change time of its own\n";
    // Opened a second time when its second block's turn comes, on whichever thread that is.
    casos.push_back({"trocado por outro entre dois blocos",
                     [&] {
                         escrever_arquivo(raiz / "outro", original);
                         fs::rename(raiz / "outro", grande);
                     },
                     {operacao::abrir, "grande", 2}});
#endif
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        teste::sistema_com_falhas sistema;
        // Written just before it is opened, as a file copied there a moment before the run:
        // only then may a write within the same tick leave its times as they were.
        sistema.ao_chamar({operacao::abrir, "grande"}, [&] { escrever_arquivo(grande, original); });
        sistema.ao_chamar(c.quando, c.mudar);
        const std::string caminho = caminho_texto(grande);
        EXPECT_EQ(executar(sistema, "10"), falha(c.so_atributos ? erro_arquivo_alterado_talvez_so_atributos(caminho).what()
                                                                : erro_arquivo_alterado(caminho).what()));
        EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1))), antes_de(todas, "c/grande"));
        escrever_arquivo(grande, original);
        limpar_destino();
    }
}

// A file system that gives some files a status of no bytes, as /proc and some FUSE file
// systems do, whatever they hold.
class estado_sem_bytes final : public teste::sistema_envolto {
public:
    using sistema_envolto::sistema_envolto;

    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override
    {
        return std::make_unique<leitura>(sistema_envolto::abrir_para_ler(caminho, pasta_listada, pasta));
    }

private:
    class leitura final : public teste::leitura_envolta {
    public:
        explicit leitura(std::unique_ptr<arquivo_leitura> real)
            : leitura_envolta(std::move(real)), estado_(leitura_envolta::estado())
        {
            estado_.tamanho = 0;
        }
        [[nodiscard]] const estado_arquivo& estado() const override { return estado_; }

    private:
        estado_arquivo estado_;
    };
};

TEST_P(falhas_do_sistema, arquivo_lido_ate_o_fim_o_que_quer_que_diga_seu_estado)
{
    teste::sistema_com_falhas listado;
    listado.ordem = GetParam().ordem;
    estado_sem_bytes sistema(listado);
    ASSERT_EQ(executar(sistema, "10"), teste::sucesso(6, 1));
    const teste::zip_lido zip = teste::validar_zip(destino / nome_zip(1));
    for (const auto& entrada : zip.entradas)
        EXPECT_TRUE(entrada.conteudo == ler_arquivo(origem / entrada.nome)) << entrada.nome;
}

std::string nome_da_configuracao(const configuracao& c)
{
    std::string nome = c.threads == 0 ? "todos_os_nucleos" : std::to_string(c.threads) + "_threads";
    if (c.leituras_esperam) nome += "_leituras_que_esperam";
    if (c.ordem != teste::ordem_listagem::do_sistema) nome += "_" + teste::nome_da_ordem(c.ordem);
    return nome;
}

// What a failure prints of the case: its name, not its bytes.
void PrintTo(const configuracao& c, std::ostream* saida) { *saida << nome_da_configuracao(c); }

constexpr auto invertida = teste::ordem_listagem::invertida;
constexpr auto embaralhada = teste::ordem_listagem::embaralhada;
INSTANTIATE_TEST_SUITE_P(, falhas_do_sistema,
                         testing::Values(configuracao{1, false}, configuracao{0, false}, configuracao{7, false},
                                         configuracao{1, true}, configuracao{0, true}, configuracao{7, true},
                                         configuracao{1, false, invertida}, configuracao{7, true, invertida},
                                         configuracao{1, false, embaralhada}, configuracao{7, true, embaralhada}),
                         [](const testing::TestParamInfo<configuracao>& p) { return nome_da_configuracao(p.param); });

}  // namespace
}  // namespace zumbrelo
