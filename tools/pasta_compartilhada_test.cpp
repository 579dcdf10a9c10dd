// A destination shared by several users (a folder with the sticky bit, as /tmp): what one user
// leaves or plants there never hands another's archive to them, never blocks the others, and is
// never written by a run that did not create it. The other users are made with setpriv, as root
// reads and writes everything.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "caixas_esperadas.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "driver_com_falha.hpp"
#include "processo.hpp"
#include "sistema_arquivos.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::executar_processo;
using teste::ler_arquivo;
using teste::resultado_processo;

constexpr uid_t ana = 65534, bia = 65533;  // two users who are not root

class pasta_compartilhada : public testing::Test {
protected:
    void SetUp() override
    {
        if (!teste::pode_trocar_de_usuario()) GTEST_SKIP() << "needs root and setpriv to run as other users";
        fs::permissions(raiz.caminho(), fs::perms::all);
        // Copies the other users can reach, wherever the build folder is.
        for (const auto& [de, para] : {std::pair{std::string(CAMINHO_COMPACTAR_LOTE), driver},
                                       std::pair{std::string(BIBLIOTECA_INJETAR_FALHA), biblioteca}}) {
            fs::copy_file(de, para);
            fs::permissions(para, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
        }
        escrever_arquivo(origem / "a", "a");
        escrever_arquivo(origem / "b", "b");
        fs::permissions(origem, fs::perms::all);
        fs::create_directories(destino);
        fs::permissions(destino, fs::perms::all | fs::perms::sticky_bit);
    }

    // The driver as `usuario` (0: root) with that umask, from `de` into `para`, with what else
    // goes before it in the environment (the fault library's variables).
    resultado_processo executar_como(uid_t usuario, const std::string& mascara, const fs::path& de, const fs::path& para,
                                     const std::string& limite, const std::vector<std::string>& variaveis = {})
    {
        std::string comando = "umask " + mascara + "; exec env";
        for (const std::string& v : variaveis) comando += " '" + v + "'";
        comando += " '" + driver.string() + "' '" + de.string() + "' '" + para.string() + "' " + limite;
        return executar_processo(teste::como_usuario(usuario, {"sh", "-c", comando}));
    }

    // Ana's run, with umask 077, killed while it walks its origin, after it took the folder: its
    // mark stays, hers and readable by all.
    void matar_uma_execucao_da_ana()
    {
        std::vector<std::string> falha = teste::variaveis_de_precarga(biblioteca);
        falha.insert(falha.end(),
                     {"ZUMBRELO_FALHA_AO_ABRIR=" + (origem / "a").string(), "ZUMBRELO_FALHA_COMANDO=kill -9 $PPID"});
        const resultado_processo morta = executar_como(ana, "077", origem, destino, "10", falha);
        ASSERT_EQ(morta.status, 128 + 9) << morta.saida;
        struct stat marca;
        ASSERT_EQ(stat(caminho_marca.c_str(), &marca), 0);
        EXPECT_EQ(marca.st_uid, ana);
        EXPECT_EQ(marca.st_mode & 0777, 0644u);
    }

    // Plants `nome` in the destination as user ana: a plain file of hers or a link to one.
    void plantar(const std::string& nome, bool como_link)
    {
        const std::string alvo = (raiz / "alvo_da_ana").string();
        const std::string comando = como_link ? "echo da ana > '" + alvo + "'; chmod 666 '" + alvo + "'; ln -s '" + alvo +
                                                    "' '" + (destino / nome).string() + "'"
                                              : "echo da ana > '" + (destino / nome).string() + "'; chmod 666 '" +
                                                    (destino / nome).string() + "'";
        ASSERT_EQ(executar_processo(teste::como_usuario(ana, {"sh", "-c", comando})).status, 0);
    }

    // A user who may only read the folder takes a lock on its mark and keeps it until the test ends.
    void prender_a_marca()
    {
        constexpr uid_t leitor = 65532;
        const resultado_processo r = executar_processo(teste::como_usuario(
            leitor, {"sh", "-c", "flock -s '" + caminho_marca.string() + "' sleep 120 >/dev/null 2>&1 & echo $!"}));
        ASSERT_EQ(r.status, 0);
        presos_.push_back(r.saida.substr(0, r.saida.find('\n')));
        // Until the reader has it, a try of root's own gets the lock.
        for (int i = 0; i < 500 && executar_processo({"flock", "-n", caminho_marca.string(), "true"}).status == 0; ++i)
            usleep(10'000);
        ASSERT_NE(executar_processo({"flock", "-n", caminho_marca.string(), "true"}).status, 0);
    }

    void TearDown() override
    {
        for (const std::string& pid : presos_) {
            (void)executar_processo({"pkill", "-KILL", "-P", pid});
            (void)executar_processo({"kill", "-KILL", pid});
        }
    }

    std::vector<std::string> presos_;
    teste::umask_para_outros_usuarios mascara;
    teste::pasta_temporaria raiz;
    fs::path driver = raiz / "compactar-lote";
    fs::path biblioteca = raiz / "injetar_falha.so";
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
    fs::path caminho_marca = destino / ".arquivos_compactados.em_uso";
};

TEST_F(pasta_compartilhada, nada_plantado_no_nome_de_uma_parte_a_entrega_a_outro_usuario)
{
    // Ana plants a link to a file of hers (mode 0666) at part 1's name and a plain file of hers
    // (0666) at part 2's: root's parts, made with umask 077, are root's and 0600 both, and the
    // link's target is left as it was.
    plantar(nome_zip(1), true);
    plantar(nome_zip(2), false);
    EXPECT_EQ(executar_como(0, "077", origem, destino, "1").saida, teste::sucesso_impresso(2, 2));
    for (int n = 1; n <= 2; ++n) {
        struct stat st;
        ASSERT_EQ(lstat((destino / nome_zip(n)).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
        EXPECT_EQ(st.st_uid, 0u) << n;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
        EXPECT_EQ(teste::validar_zip(destino / nome_zip(n)).entradas.size(), 1u);
    }
    EXPECT_EQ(ler_arquivo(raiz / "alvo_da_ana"), "da ana\n");
}

TEST_F(pasta_compartilhada, arquivo_plantado_no_nome_da_marca_nao_e_escrito)
{
    // A plain file of Ana's, writable by all, at the mark's name: Bia's run holds the folder
    // through it without writing a byte into it.
    plantar(".arquivos_compactados.em_uso", false);
    EXPECT_EQ(executar_como(bia, "022", origem, destino, "10").saida, teste::sucesso_impresso(2, 1));
    EXPECT_EQ(ler_arquivo(destino / ".arquivos_compactados.em_uso"), "da ana\n");
}

TEST_F(pasta_compartilhada, marca_de_uma_execucao_morta_com_umask_077_nao_bloqueia_ninguem)
{
    // Ana's run, with umask 077, is killed while it walks its origin, after it took the folder:
    // its mark stays, readable by all, and Bia's runs go ahead, also with the folder as their
    // origin, where Ana's mark is no file to store.
    matar_uma_execucao_da_ana();
    EXPECT_EQ(executar_como(bia, "022", origem, destino, "10").saida, teste::sucesso_impresso(2, 1));
    fs::remove(destino / nome_zip(1));
    escrever_arquivo(destino / "c", "c");
    fs::permissions(destino / "c", fs::perms::all);
    EXPECT_EQ(executar_como(bia, "022", destino, destino, "10").saida, teste::sucesso_impresso(1, 1));
    EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(destino / nome_zip(1))), std::vector<std::string>{"c"});
}

TEST_F(pasta_compartilhada, quem_so_le_a_marca_de_uma_execucao_morta_nao_prende_a_pasta)
{
    // A user who may only read it holds a lock on a killed run's mark for as long as he likes.
    // The mark names a run that is gone: Ana's next run and root's take it over all the same.
    for (const uid_t quem : {ana, uid_t{0}}) {
        SCOPED_TRACE(quem);
        matar_uma_execucao_da_ana();
        prender_a_marca();
        EXPECT_EQ(executar_como(quem, "022", origem, destino, "10").saida, teste::sucesso_impresso(2, 1));
        EXPECT_EQ(teste::nomes_em(destino), std::vector<std::string>{nome_zip(1)});
    }
}

TEST_F(pasta_compartilhada, marca_que_esta_maquina_nao_confere_e_nomeada_na_caixa)
{
    // A killed run's mark names another boot, as one from another machine sharing the folder or
    // from a container would, and a reader holds a lock on it: nothing here can tell that its
    // run is gone. The box says so and names the mark to remove; the run leaves it where it is.
    matar_uma_execucao_da_ana();
    std::string texto = ler_arquivo(caminho_marca);
    const std::size_t boot = texto.find(' ') + 1;
    texto.replace(boot, texto.find(' ', boot) - boot, "00000000-0000-0000-0000-000000000000");
    escrever_arquivo(caminho_marca, texto);
    prender_a_marca();
    EXPECT_EQ(executar_como(bia, "022", origem, destino, "10").saida,
              "error: Erro\n" + teste::prefixo_falha + erro_marca_desconhecida(destino.string()).what() + "\n");
    EXPECT_EQ(ler_arquivo(caminho_marca), texto);
    EXPECT_FALSE(fs::exists(destino / nome_zip(1)));
}

TEST_F(pasta_compartilhada, execucao_morta_numa_caixa_de_entrada_deixa_poucas_partes)
{
    // A drop box (root's, 0733): Ana may write into it but not list it, so no later run of hers
    // can find what a killed run of hers left there. In parts of ten, fifty are sure once the
    // walk has listed "muitos"; her run is killed as the walk opens the subfolder after it (a
    // moment later, and at once), or as a file of the first, an early or the last part is
    // opened: it leaves at most the four parts that may wait aside.
    for (int i = 0; i < 500; ++i) escrever_arquivo(origem / "muitos" / ("f" + std::to_string(i)), "arquivo " + std::to_string(i));
    escrever_arquivo(origem / "muitos/subpasta/ultimo", "último");
    for (const fs::path& p : {origem / "muitos", origem / "muitos/subpasta"}) fs::permissions(p, fs::perms::all);
    fs::permissions(destino, fs::perms::owner_all | fs::perms::group_write | fs::perms::group_exec |
                                 fs::perms::others_write | fs::perms::others_exec);
    const std::pair<std::string, std::string> mortes[] = {
        {"subpasta", "sleep 0.3; kill -9 $PPID"}, {"subpasta", "kill -9 $PPID"}, {"f0", "kill -9 $PPID"},
        {"f37", "kill -9 $PPID"},                  {"f499", "kill -9 $PPID"},
    };
    for (const auto& [onde, comando] : mortes) {
        SCOPED_TRACE(onde + ": " + comando);
        std::vector<std::string> falha = teste::variaveis_de_precarga(biblioteca);
        falha.insert(falha.end(), {"ZUMBRELO_FALHA_AO_ABRIR=" + (origem / "muitos" / onde).string(),
                                   "ZUMBRELO_FALHA_COMANDO=" + comando});
        const resultado_processo morta = executar_como(ana, "022", origem, destino, "10", falha);
        ASSERT_EQ(morta.status, 128 + 9) << morta.saida;
        EXPECT_LE(teste::partes_ao_lado(destino), 4u);
        for (const auto& e : fs::directory_iterator(destino)) fs::remove(e.path());
    }
}

TEST_F(pasta_compartilhada, pasta_que_so_o_dono_grava)
{
    // Root's folder, 0555 to Bia: the box gives the system's own reason.
    fs::permissions(destino, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    EXPECT_EQ(executar_como(bia, "022", origem, destino, "10").saida,
              "error: Erro\n" + teste::prefixo_falha + "Não foi possível gravar na pasta de destino \"" +
                  destino.string() + "\": Permissão negada\n");
}

}  // namespace
}  // namespace zumbrelo
