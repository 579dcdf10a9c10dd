#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pasta_temporaria.hpp"
#include "processo.hpp"
#include "validar_zip.hpp"

namespace {

namespace fs = std::filesystem;
using zumbrelo::teste::escrever_arquivo;
using zumbrelo::teste::executar_processo;
using zumbrelo::teste::resultado_processo;
using testing::ElementsAre;

const std::string driver = CAMINHO_COMPACTAR_LOTE;

TEST(compactar_lote, imprime_a_caixa_e_sai_com_o_status_dela)
{
    zumbrelo::teste::pasta_temporaria raiz;
    escrever_arquivo(raiz / "origem/a", "a");
    fs::create_directories(raiz / "destino");
    const std::string origem = (raiz / "origem").string(), destino = (raiz / "destino").string();

    struct caso {
        std::vector<std::string> argumentos;
        int status;
        std::string saida;
    };
    std::vector<caso> casos = {
        {{driver, origem, destino, "20000"}, 0,
         "info: Sucesso\nCompactação concluída!\nTotal de arquivos compactados: 1\nTotal de arquivos ZIP criados: 1\n"},
        {{driver, origem, "", "1"}, 1, "warning: Aviso\nSelecione as pastas de origem e destino primeiro.\n"},
        {{driver, origem, destino, "0"}, 1,
         "error: Erro\nInforme um número válido maior que zero para o limite por ZIP.\n"},
        {{driver, destino + "/vazia_nao_existe", destino, "1"}, 1,
         "info: Aviso\nNenhum arquivo encontrado na pasta de origem.\n\nPastas que não puderam ser lidas: 1\n" + destino +
             "/vazia_nao_existe: Arquivo ou pasta inexistente\n"},
        {{driver, "--threads", "3", origem, destino, "20000"}, 0,
         "info: Sucesso\nCompactação concluída!\nTotal de arquivos compactados: 1\nTotal de arquivos ZIP criados: 1\n"},
        {{driver, origem, destino}, 2, "uso: compactar-lote [--threads N] ORIGEM DESTINO LIMITE\n"},
        {{driver, "--threads", "2", origem, destino}, 2, "uso: compactar-lote [--threads N] ORIGEM DESTINO LIMITE\n"},
        {{driver, "-t", "2", origem, destino, "1"}, 2, "uso: compactar-lote [--threads N] ORIGEM DESTINO LIMITE\n"},
    };
    for (const char* threads : {"0", "1025", "+2", "-1", "2x", ""}) {
        casos.push_back({{driver, "--threads", threads, origem, destino, "1"}, 2,
                         "compactar-lote: --threads espera um número de 1 a 1024\n"});
    }
    for (const caso& c : casos) {
        const resultado_processo r = executar_processo(c.argumentos);
        EXPECT_EQ(r.status, c.status) << r.saida;
        EXPECT_EQ(r.saida, c.saida);
    }
}

// What permissions stop is seen only by a process without root's powers: the tree is made
// here and the driver runs as "nobody", from a copy it can reach.
class sem_privilegios : public testing::Test {
protected:
    void SetUp() override
    {
        if (!zumbrelo::teste::pode_trocar_de_usuario()) GTEST_SKIP() << "needs root and setpriv to run as another user";
        fs::permissions(raiz.caminho(), fs::perms::all);
        fs::copy_file(driver, copia);
        fs::permissions(copia, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        escrever_arquivo(origem / "a", "a");
        escrever_arquivo(origem / "b", "b");
        fs::permissions(origem, fs::perms::all);
        fs::create_directories(destino);
        fs::permissions(destino, fs::perms::all);
    }

    resultado_processo executar_como_ninguem()
    {
        return executar_processo(
            zumbrelo::teste::como_usuario(65534, {copia.string(), origem.string(), destino.string(), "10"}));
    }

    zumbrelo::teste::umask_para_outros_usuarios mascara;
    zumbrelo::teste::pasta_temporaria raiz;
    fs::path copia = raiz / "compactar-lote";
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_F(sem_privilegios, arquivo_ilegivel_para_a_execucao_e_o_zip_aberto_fica_valido)
{
    const fs::path secreto = origem / "sub/secreto";
    escrever_arquivo(secreto, "secreto");
    fs::permissions(origem / "sub", fs::perms::all);
    fs::permissions(secreto, fs::perms::owner_read | fs::perms::owner_write);

    const resultado_processo r = executar_como_ninguem();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, "error: Erro\nOcorreu um erro durante a compactação:\nNão foi possível abrir o arquivo \"" +
                           secreto.string() + "\": Permissão negada\n");
    std::vector<std::string> nomes;
    for (const auto& e : zumbrelo::teste::validar_zip(destino / "arquivos_compactados_parte_1.zip").entradas)
        nomes.push_back(e.nome);
    std::sort(nomes.begin(), nomes.end());
    EXPECT_THAT(nomes, ElementsAre("a", "b"));
}

TEST_F(sem_privilegios, pasta_ilegivel_e_pulada_e_a_caixa_a_nomeia)
{
    const std::string sucesso_com_aviso =
        "warning: Sucesso\nCompactação concluída!\nTotal de arquivos compactados: 2\nTotal de arquivos ZIP criados: 1";
    const auto fechar = [&](const std::vector<std::string>& pastas) {
        for (const std::string& p : pastas) {
            escrever_arquivo(origem / p / "dentro", "x");
            escrever_arquivo(origem / p / "mais/fundo", "y");
            fs::permissions(origem / p, fs::perms::owner_all);
        }
    };
    // The folders in the order the walk meets them: the origin's listing order.
    const auto na_ordem_da_listagem = [&] {
        std::vector<std::string> pastas;
        for (const auto& e : fs::directory_iterator(origem))
            if (e.is_directory()) pastas.push_back((origem / e.path().filename()).string());
        return pastas;
    };
    struct caso {
        const char* nome;
        std::vector<std::string> fechadas;
        bool origem_fechada;
    };
    const caso casos[] = {
        {"uma pasta", {"fechada"}, false},
        {"sete pastas", {"p1", "p2", "p3", "p4", "p5", "p6", "p7"}, false},
        {"a origem", {}, true},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        for (const auto& e : fs::directory_iterator(origem))
            if (e.is_directory()) {
                fs::permissions(e.path(), fs::perms::owner_all);
                fs::remove_all(e.path());
            }
        fechar(c.fechadas);
        if (c.origem_fechada) fs::permissions(origem, fs::perms::owner_all);
        std::string esperado;
        if (c.origem_fechada) {
            esperado = "info: Aviso\nNenhum arquivo encontrado na pasta de origem.\n\nPastas que não puderam ser lidas: 1\n" +
                       origem.string() + ": Permissão negada\n";
        } else {
            const std::vector<std::string> pastas = na_ordem_da_listagem();
            esperado = sucesso_com_aviso + "\n\nPastas que não puderam ser lidas: " + std::to_string(pastas.size());
            for (std::size_t i = 0; i < std::min<std::size_t>(5, pastas.size()); ++i)
                esperado += "\n" + pastas[i] + ": Permissão negada";
            esperado += pastas.size() > 5 ? "\n…\n" : "\n";
        }
        const resultado_processo r = executar_como_ninguem();
        EXPECT_EQ(r.status, c.origem_fechada ? 1 : 0);
        EXPECT_EQ(r.saida, esperado);
        fs::permissions(origem, fs::perms::all);
        if (!c.origem_fechada) {
            EXPECT_EQ(zumbrelo::teste::validar_zip(destino / "arquivos_compactados_parte_1.zip").entradas.size(), 2u);
        }
    }
}

TEST_F(sem_privilegios, destino_em_que_se_grava_sem_poder_listar)
{
    // A drop box: "nobody" may create and rename files in it but not list it. A killed run's
    // leftover there (root's, and unlistable) is in nobody's way; a part made 0600 stays 0600.
    const std::string sucesso = "info: Sucesso\nCompactação concluída!\nTotal de arquivos compactados: 2\n"
                                "Total de arquivos ZIP criados: 1\n";
    const fs::path deixado = destino / ".arquivos_compactados_parte_1.zip.k3j9x2ab0q1w.parcial";
    escrever_arquivo(deixado, "de uma execução morta");
    for (const fs::perms modo : {fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                                     fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec,
                                 fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                                     fs::perms::others_write | fs::perms::others_exec}) {
        fs::permissions(destino, modo);
        EXPECT_EQ(executar_como_ninguem().saida, sucesso);
        const fs::path parte = destino / "arquivos_compactados_parte_1.zip";
        EXPECT_THAT(zumbrelo::teste::nomes_das_entradas(zumbrelo::teste::validar_zip(parte)),
                    testing::UnorderedElementsAre("a", "b"));
        fs::permissions(parte, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(executar_como_ninguem().saida, sucesso);
        EXPECT_EQ(fs::status(parte).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_TRUE(fs::exists(deixado));
    }
}

TEST_F(sem_privilegios, parte_de_outro_usuario_numa_pasta_compartilhada)
{
    // A shared folder with the sticky bit, as /tmp: another user's part there can't be replaced.
    // The run says so before it writes anything, and the part stays as it was.
    const fs::path parte = destino / "arquivos_compactados_parte_1.zip";
    escrever_arquivo(parte, "de outro usuário");
    fs::permissions(parte, fs::perms::all);
    fs::permissions(destino, fs::perms::all | fs::perms::sticky_bit);
    const resultado_processo r = executar_como_ninguem();
    EXPECT_EQ(r.saida, "error: Erro\nOcorreu um erro durante a compactação:\nO arquivo ZIP pertence a outro usuário, e a "
                       "pasta de destino não deixa substituí-lo: \"" + parte.string() + "\"\n");
    EXPECT_EQ(zumbrelo::teste::ler_arquivo(parte), "de outro usuário");
    EXPECT_EQ(zumbrelo::teste::nomes_em(destino), std::vector<std::string>{"arquivos_compactados_parte_1.zip"});
}

}  // namespace
