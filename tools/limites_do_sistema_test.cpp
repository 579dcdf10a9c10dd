// The run under the limits a system sets on a process: little memory, few threads. It works with
// fewer threads where more can't be had, says in Portuguese when nothing can, and what works
// with less memory works with more.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "caixas_esperadas.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "processo.hpp"
#include "sistema_arquivos.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::executar_processo;
using teste::resultado_processo;

const std::string sem_memoria = "error: Erro\n" + teste::prefixo_falha +
                                "Não há memória suficiente para continuar a compactação.\n";
const std::string sem_threads = "error: Erro\n" + teste::prefixo_falha +
                                "O sistema não deixou criar as threads da compactação (falta memória, ou o limite de "
                                "processos do usuário foi atingido).\n";

class limites_do_sistema : public testing::Test {
protected:
    void SetUp() override
    {
        // Small and large files, so that blocks of 1 MiB are in flight on every worker.
        for (int i = 0; i < 40; ++i) escrever_arquivo(origem / ("p" + std::to_string(i)), teste::texto(2'000 * i + 1));
        for (int i = 0; i < 4; ++i) escrever_arquivo(origem / ("g" + std::to_string(i)), teste::aleatorio(3'000'000, i));
        fs::create_directories(destino);
        fs::permissions(raiz.caminho(), fs::perms::all);
        fs::permissions(origem, fs::perms::all);
        fs::permissions(destino, fs::perms::all);
        fs::copy_file(CAMINHO_COMPACTAR_LOTE, driver);
        fs::permissions(driver, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }

    teste::umask_para_outros_usuarios mascara;
    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
    fs::path driver = raiz / "compactar-lote";
};

TEST_F(limites_do_sistema, o_que_funciona_com_menos_memoria_funciona_com_mais)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory doesn't fit under a limit on the address space";
#endif
    bool ja_funcionou = false;
    for (int mib = 8; mib <= 512; mib += mib < 64 ? 8 : 64) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        const resultado_processo r = executar_processo({"prlimit", "--as=" + std::to_string(mib << 20), driver.string(),
                                                        "--threads", "8", origem.string(), destino.string(), "20"});
        const bool funcionou = r.saida == teste::sucesso_impresso(44, 3);
        // Below what the program needs to start at all, the loader says so: anything else is one
        // of the run's own boxes.
        if (!funcionou && r.saida.find("error while loading shared libraries") == std::string::npos) {
            EXPECT_THAT(r.saida, testing::AnyOf(sem_memoria, sem_threads));
        }
        EXPECT_FALSE(ja_funcionou && !funcionou) << r.saida;
        ja_funcionou = ja_funcionou || funcionou;
    }
    EXPECT_TRUE(ja_funcionou);
    for (int n = 1; n <= 3; ++n) (void)teste::validar_zip(destino / nome_zip(n));
}

TEST_F(limites_do_sistema, poucos_descritores_nunca_deixam_pastas_de_fora)
{
    // A tree 300 folders deep, a folder waiting beside each level, and 3,000 files: under a hard
    // limit of a few dozen open files the run either stores every file or stops, naming the
    // limit; no folder is left out for it as if it could not be read.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (UBSan checks a dynamic type through a "
                    "pipe), which such a limit takes away";
#endif
    fs::path nivel = raiz / "funda";
    for (int i = 0; i < 300; ++i) {
        escrever_arquivo(nivel / "f", "f");
        escrever_arquivo(nivel / "ao_lado/g", "g");
        nivel /= "n";
    }
    for (int i = 0; i < 3000; ++i) escrever_arquivo(raiz / "funda/muitos" / std::to_string(i), "m");
    struct caso {
        int limite;
        const char* threads;
    };
    for (const caso c : {caso{64, "1"}, caso{64, "8"}, caso{32, "1"}}) {
        SCOPED_TRACE(std::to_string(c.limite) + " files open, " + c.threads + " threads");
        const std::string nofile = "--nofile=" + std::to_string(c.limite) + ":" + std::to_string(c.limite);
        const resultado_processo r = executar_processo({"prlimit", nofile, driver.string(), "--threads", c.threads,
                                                        (raiz / "funda").string(), destino.string(), "20000"});
        if (r.saida != teste::sucesso_impresso(3600, 1)) {
            EXPECT_THAT(r.saida, testing::StartsWith("error: Erro\n")) << r.saida;
            EXPECT_THAT(r.saida, testing::HasSubstr(mensagem_do_sistema(EMFILE))) << r.saida;
        }
        fs::remove_all(destino);
        fs::create_directories(destino);
    }
}

TEST_F(limites_do_sistema, poucos_descritores_para_muitas_threads_numa_tabela_so)
{
    // As in a container whose seccomp profile refuses unshare(): every thread opens its files in
    // the process's one table, and 64 to 256 of them share a limit of 64 open files. They take
    // turns: the run stores every file, or stops naming the limit, never a file's fault.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which such a limit takes away";
#endif
    // Files of a few dozen bytes, opened and closed as fast as the threads go.
    for (int p = 0; p < 10; ++p)
        for (int i = 0; i < 1000; ++i)
            escrever_arquivo(raiz / "muitas" / std::to_string(p) / std::to_string(i), teste::texto(40 + i % 90));
    for (const char* threads : {"64", "128", "256"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const resultado_processo r =
            executar_processo({"prlimit", "--nofile=64:64", CAMINHO_SEM_UNSHARE, driver.string(), "--threads", threads,
                               (raiz / "muitas").string(), destino.string(), "20000"});
        if (r.saida != teste::sucesso_impresso(10000, 1)) {
            EXPECT_THAT(r.saida, testing::StartsWith("error: Erro\n")) << r.saida;
            EXPECT_THAT(r.saida, testing::HasSubstr(": " + mensagem_do_sistema(EMFILE) + "\n")) << r.saida;
            EXPECT_THAT(r.saida, testing::Not(testing::HasSubstr("Não foi possível abrir o arquivo"))) << r.saida;
        }
        fs::remove_all(destino);
        fs::create_directories(destino);
    }
}

TEST_F(limites_do_sistema, poucas_threads_permitidas)
{
    // A user of their own, so that no other test's processes count against the limit on
    // processes: with room for one thread besides the run's own, the run works on it; with
    // none, the box says so. (LeakSanitizer, where it is built in, would want a thread of its
    // own at the end.)
    if (!teste::pode_trocar_de_usuario()) GTEST_SKIP() << "needs root and setpriv to run as another user";
    const auto com_processos = [&](int quantos, const fs::path& de = {}) {
        return executar_processo(teste::como_usuario(65531, {"env", "ASAN_OPTIONS=detect_leaks=0", "prlimit",
                                                              "--nproc=" + std::to_string(quantos),
                                                              driver.string(), "--threads", "8",
                                                              (de.empty() ? origem : de).string(),
                                                              destino.string(), "20"}));
    };
    EXPECT_EQ(com_processos(1).saida, sem_threads);
    // The threads are made before the walk, but an origin with nothing to store still says so.
    const fs::path vazia = raiz / "vazia";
    fs::create_directories(vazia);
    fs::permissions(vazia, fs::perms::all);
    EXPECT_EQ(com_processos(1, vazia).saida, "info: Aviso\nNenhum arquivo encontrado na pasta de origem.\n");
    for (const int quantos : {2, 3, 5}) {
        SCOPED_TRACE(quantos);
        EXPECT_EQ(com_processos(quantos).saida, teste::sucesso_impresso(44, 3));
    }
    // Enough files that parts are read and written while the walk goes on, where the system
    // has no thread left for that writing.
    const fs::path muitos = raiz / "muitos";
    for (int i = 0; i < 300; ++i) escrever_arquivo(muitos / ("m" + std::to_string(i)), "m" + std::to_string(i));
    fs::permissions(muitos, fs::perms::all);
    for (const int quantos : {2, 3}) {
        SCOPED_TRACE(quantos);
        fs::remove_all(destino);
        fs::create_directories(destino);
        fs::permissions(destino, fs::perms::all);
        EXPECT_EQ(com_processos(quantos, muitos).saida, teste::sucesso_impresso(300, 15));
    }
}

}  // namespace
}  // namespace zumbrelo
