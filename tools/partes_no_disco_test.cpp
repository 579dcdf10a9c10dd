// How a part reaches the disk: written aside, flushed, renamed over its name, the folder
// synced, and on any failure or kill the files under part names stay readable.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "caixas_esperadas.hpp"
#include "driver_com_falha.hpp"
#include "execucao_lote.hpp"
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
using testing::ElementsAreArray;

using teste::prefixo_falha;


std::vector<std::string> nomes_das_entradas(const fs::path& zip)
{
    return teste::nomes_das_entradas(teste::validar_zip(zip));
}

// Each temporary name is its run's own: its random part is written X.
std::string sem_parte_aleatoria(std::string linha)
{
    for (std::size_t fim = linha.find(".parcial"); fim != std::string::npos; fim = linha.find(".parcial", fim + 1)) {
        const std::size_t inicio = linha.rfind('.', fim - 1);
        linha.replace(inicio + 1, fim - inicio - 1, "X");
        fim = inicio + 2;
    }
    return linha;
}

class partes_no_disco : public testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(destino);
        for (const char* f : {"a", "b", "c"}) escrever_arquivo(origem / f, std::string("novo ") + f);
    }

    teste::resultado_processo executar(const std::vector<std::string>& variaveis, const std::string& limite = "1",
                                       const fs::path& para = {})
    {
        return teste::executar_driver_com_falha(
            variaveis, {origem.string(), (para.empty() ? destino : para).string(), limite});
    }

    // An earlier run's three parts, one file each, with other contents; returns their bytes.
    std::map<std::string, std::string> partes_anteriores()
    {
        const fs::path antes = raiz / "antes";
        for (const char* f : {"a", "b", "c"}) escrever_arquivo(antes / f, std::string("antigo ") + f);
        EXPECT_EQ(executar_lote(antes.string(), destino.string(), "1").fim, desfecho::sucesso);
        fs::remove_all(antes);
        std::map<std::string, std::string> bytes;
        for (const std::string& n : nomes_em(destino)) bytes[n] = ler_arquivo(destino / n);
        return bytes;
    }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_F(partes_no_disco, cada_parte_escrita_ao_lado_sincronizada_e_renomeada)
{
    const fs::path registro = raiz / "registro";
    ASSERT_EQ(executar({"ZUMBRELO_REGISTRO=" + registro.string()}).saida, teste::sucesso_impresso(3, 3));

    // The calls on the destination, with its path written as D.
    std::vector<std::string> chamadas;
    std::ifstream linhas(registro);
    const std::string d = destino.string();
    for (std::string linha; std::getline(linhas, linha);) {
        if (linha.find(d) == std::string::npos) continue;
        for (std::size_t p; (p = linha.find(d)) != std::string::npos;) linha.replace(p, d.size(), "D");
        chamadas.push_back(sem_parte_aleatoria(linha));
    }
    // The destination is held by its mark from the start to the end; each part is flushed, its
    // closing checked on a second descriptor, then renamed while still open.
    const std::string marca = "D/.arquivos_compactados.em_uso";
    std::vector<std::string> esperadas = {"open " + marca, "close " + marca};  // held through a read-only descriptor
    for (int n = 1; n <= 3; ++n) {
        const std::string parte = "D/" + nome_zip(n);
        const std::string inacabada = "D/." + nome_zip(n) + ".X.parcial";
        esperadas.insert(esperadas.end(), {"open " + inacabada, "fdatasync " + inacabada, "close " + inacabada,
                                           "rename " + inacabada + " " + parte, "close " + parte});
    }
    esperadas.insert(esperadas.end(), {"fsync D", "close D", "unlink " + marca, "close " + marca + " (deleted)", "close D"});
    EXPECT_THAT(chamadas, ElementsAreArray(esperadas));
}

TEST_F(partes_no_disco, o_que_estiver_no_nome_da_parte)
{
    const fs::path parte = destino / nome_zip(1);
    const fs::path fora = raiz / "fora";
    struct caso {
        const char* nome;
        std::function<void()> preparar;
        bool substituida;
    };
    const caso casos[] = {
        {"nada", [] {}, true},
        {"parte anterior", [&] { escrever_arquivo(parte, "antigo"); }, true},
        {"parte somente leitura", [&] { escrever_arquivo(parte, "antigo"); fs::permissions(parte, fs::perms::owner_read); }, true},
        {"fifo", [&] { ASSERT_EQ(mkfifo(parte.c_str(), 0644), 0); }, true},
        {"link para um arquivo fora", [&] { escrever_arquivo(fora, "fora"); fs::create_symlink(fora, parte); }, true},
        {"link pendente", [&] { fs::create_symlink(raiz / "nao_existe", parte); }, true},
        {"pasta", [&] { escrever_arquivo(parte / "dentro", "dentro"); }, false},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(destino);
        fs::remove_all(fora);
        fs::create_directories(destino);
        c.preparar();
        const teste::resultado_processo r = executar({}, "10");
        if (c.substituida) {
            EXPECT_EQ(r.saida, teste::sucesso_impresso(3, 1));
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(parte)));
            EXPECT_THAT(nomes_das_entradas(parte), testing::UnorderedElementsAreArray(nomes_em(origem)));
        } else {
            EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + "Não foi possível dar o nome final ao arquivo ZIP \"" +
                                   parte.string() + "\": É uma pasta\n");
            EXPECT_EQ(ler_arquivo(parte / "dentro"), "dentro");
        }
        // Nothing is written through a link, and no unfinished file stays behind.
        if (fs::exists(fora)) {
            EXPECT_EQ(ler_arquivo(fora), "fora");
        }
        EXPECT_EQ(nomes_em(destino), std::vector<std::string>{nome_zip(1)});
    }
}

TEST_F(partes_no_disco, falha_ao_gravar_a_parte_deixa_a_anterior_como_estava)
{
    const std::map<std::string, std::string> anteriores = partes_anteriores();
    const std::string parte_2 = (destino / nome_zip(2)).string();
    struct caso {
        const char* erro;
        std::string texto;
    };
    const caso casos[] = {
        {"pwrite:28", "Não foi possível gravar o arquivo ZIP \"" + parte_2 + "\": Não há espaço disponível no dispositivo"},
        {"pwrite:5", "Não foi possível gravar o arquivo ZIP \"" + parte_2 + "\": Erro de entrada e saída"},
        {"fdatasync:5", "Não foi possível gravar no disco o arquivo ZIP \"" + parte_2 + "\": Erro de entrada e saída"},
        {"close:5", "Não foi possível fechar o arquivo ZIP \"" + parte_2 + "\": Erro de entrada e saída"},
        {"rename:5", "Não foi possível dar o nome final ao arquivo ZIP \"" + parte_2 + "\": Erro de entrada e saída"},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.erro);
        const teste::resultado_processo r =
            executar({std::string("ZUMBRELO_FALHA_ERRO=") + c.erro, "ZUMBRELO_FALHA_EM=parte_2.zip"});
        EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + c.texto + "\n");
        // Part 1 is this run's; part 2 failed and the earlier one stays; part 3 was never begun.
        EXPECT_EQ(nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
        EXPECT_THAT(teste::validar_zip(destino / nome_zip(1)).entradas.at(0).conteudo, testing::StartsWith("novo "));
        for (const char* n : {"arquivos_compactados_parte_2.zip", "arquivos_compactados_parte_3.zip"}) {
            EXPECT_EQ(ler_arquivo(destino / n), anteriores.at(n)) << n;
            EXPECT_EQ(teste::validar_zip(destino / n).entradas.size(), 1u) << n;
        }
    }
}

TEST_F(partes_no_disco, morto_no_meio_de_uma_parte_grande)
{
    const std::map<std::string, std::string> anteriores = partes_anteriores();
    // Two large files in part 1: the run is killed when the second is first read, with part
    // of the first already in the unfinished file.
    fs::remove_all(origem);
    escrever_arquivo(origem / "grande1", teste::aleatorio(6'000'000, 1));
    escrever_arquivo(origem / "grande2", teste::aleatorio(6'000'000, 2));
    const teste::resultado_processo morto =
        executar({"ZUMBRELO_FALHA_AO_LER=/grande2", "ZUMBRELO_FALHA_COMANDO=kill -9 $PPID"}, "10");
    EXPECT_EQ(morto.status, 128 + 9) << morto.saida;

    // Every file under a part's name is the earlier run's, whole.
    for (const auto& [nome, bytes] : anteriores) {
        EXPECT_EQ(ler_arquivo(destino / nome), bytes) << nome;
        EXPECT_EQ(teste::validar_zip(destino / nome).entradas.size(), 1u) << nome;
    }
    // The next run takes the unfinished file away and is not misled by it, even when the
    // destination lies inside the origin (part 1, which it replaces, is left out as ever).
    const fs::path dentro = origem / "zips";
    fs::create_directories(dentro);
    for (const std::string& n : nomes_em(destino)) fs::rename(destino / n, dentro / n);
    const std::vector<std::string> deixados = nomes_em(dentro);
    ASSERT_EQ(std::count_if(deixados.begin(), deixados.end(),
                            [](const std::string& n) { return n.starts_with("." + nome_zip(1) + ".") && n.ends_with(".parcial"); }),
              1);
    EXPECT_EQ(executar({}, "10", dentro).saida, teste::sucesso_impresso(4, 1));
    EXPECT_EQ(nomes_em(dentro), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
    EXPECT_THAT(nomes_das_entradas(dentro / nome_zip(1)),
                testing::UnorderedElementsAre("grande1", "grande2", "zips/" + nome_zip(2), "zips/" + nome_zip(3)));
}

TEST_F(partes_no_disco, limite_de_tamanho_de_arquivo_chega_a_caixa)
{
    escrever_arquivo(origem / "grande", teste::aleatorio(3'000'000, 3));
    const teste::resultado_processo r = teste::executar_processo(
        {"prlimit", "--fsize=1000000", "--", CAMINHO_COMPACTAR_LOTE, origem.string(), destino.string(), "10"});
    EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + "Não foi possível gravar o arquivo ZIP \"" +
                           (destino / nome_zip(1)).string() + "\": Arquivo grande demais\n");
    EXPECT_TRUE(nomes_em(destino).empty());
}

TEST_F(partes_no_disco, destino_que_e_a_origem_vista_por_outra_montagem)
{
    // Through bindfs the same files have other identities: the part being written must still
    // never be read as one of its own files.
    if (!teste::programa_existe("bindfs")) GTEST_SKIP() << "bindfs is not installed";
    const fs::path vista = raiz / "vista";
    const teste::montagem montagem({"bindfs", origem.string(), vista.string()}, vista);
    if (!montagem.montada()) GTEST_SKIP() << "bindfs could not mount here (it needs FUSE)";
    escrever_arquivo(origem / "maior", teste::aleatorio(2'000'000, 4));

    EXPECT_EQ(executar({}, "2", vista).saida, teste::sucesso_impresso(4, 2));
    // Again, with the first run's parts among the files: each is stored as it stands when
    // its turn comes, and the run ends.
    EXPECT_EQ(executar({}, "2", vista).saida, teste::sucesso_impresso(6, 3));
    std::uintmax_t total = 0;
    for (const std::string& n : nomes_em(origem))
        if (n.starts_with("arquivos_compactados_parte_")) total += fs::file_size(origem / n);
    EXPECT_LT(total, 12'000'000u);
}

}  // namespace
}  // namespace zumbrelo
