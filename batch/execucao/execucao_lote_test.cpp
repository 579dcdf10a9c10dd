#include "execucao_lote.hpp"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>

#include "caixas_esperadas.hpp"
#include "coleta.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "processo.hpp"
#include "sistema_com_falhas.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using testing::ElementsAre;
using testing::StartsWith;

using teste::falha;
using teste::nomes_das_entradas;
using teste::prefixo_falha;
using teste::sucesso;

// Every case with the folders listed as the system lists them, reversed and shuffled: none may
// lean on the order of the machine's file system.
class execucao : public testing::TestWithParam<teste::ordem_listagem> {
protected:
    void SetUp() override
    {
        fs::create_directories(destino);
        sistema.ordem = GetParam();
    }

    caixa_mensagem executar_em(const std::string& de, const std::string& para, const std::string& limite,
                               unsigned threads = 0)
    {
        return executar_lote(sistema, de, para, limite, threads);
    }
    caixa_mensagem executar(const std::string& limite) { return executar_em(origem.string(), destino.string(), limite); }
    // The files below the origin in the order the run's walk takes them.
    lista_caminhos coletados() { return coletar_arquivos(sistema, origem.string()).arquivos; }

    teste::sistema_com_falhas sistema;
    fs::path parte(int n) const { return destino / nome_zip(static_cast<std::uint64_t>(n)); }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_P(execucao, entradas_recusadas_antes_de_tocar_no_disco)
{
    escrever_arquivo(origem / "a", "a");
    const caixa_mensagem aviso{desfecho::pastas_nao_escolhidas, "Selecione as pastas de origem e destino primeiro."};
    const caixa_mensagem numero{desfecho::numero_invalido,
                                "Informe um número válido maior que zero para o limite por ZIP."};
    EXPECT_EQ(executar_em("", destino.string(), "10"), aviso);
    EXPECT_EQ(executar_em(origem.string(), "", "10"), aviso);
    EXPECT_EQ(executar_em("", "", "abc"), aviso);
    for (const char* texto : {"0", "-1", "", "10.5", "1e3", "dez"}) EXPECT_EQ(executar(texto), numero) << texto;
    EXPECT_EQ(executar_em((raiz / "nao_existe").string(), destino.string(), "x"), numero);
    EXPECT_TRUE(fs::is_empty(destino));
}

TEST_P(execucao, cinco_arquivos_de_dois_em_dois_dao_tres_partes)
{
    for (const char* f : {"um.txt", "dois.txt", "sub/tres.txt", "sub/mais/quatro.txt", "outra/cinco.txt"})
        escrever_arquivo(origem / f, std::string("conteúdo de ") + f);
    fs::create_directories(origem / "vazia");
    escrever_arquivo(parte(1), "não é um zip");       // replaced without a question
    escrever_arquivo(parte(9), "de uma execução antiga");  // beyond this run: left alone

    EXPECT_EQ(executar(" +0_2 "), sucesso(5, 3));

    EXPECT_EQ(teste::nomes_em(destino),
              (std::vector<std::string>{"arquivos_compactados_parte_1.zip", "arquivos_compactados_parte_2.zip",
                                        "arquivos_compactados_parte_3.zip", "arquivos_compactados_parte_9.zip"}));
    EXPECT_EQ(teste::ler_arquivo(parte(9)), "de uma execução antiga");

    const lista_caminhos coletados = this->coletados();
    std::vector<std::string> em_ordem;
    std::vector<std::size_t> por_parte;
    for (int n = 1; n <= 3; ++n) {
        const teste::zip_lido zip = teste::validar_zip(parte(n));
        por_parte.push_back(zip.entradas.size());
        for (const auto& e : zip.entradas) {
            em_ordem.push_back(e.nome);
            EXPECT_EQ(e.conteudo, "conteúdo de " + e.nome);
        }
    }
    EXPECT_THAT(por_parte, ElementsAre(2, 2, 1));
    ASSERT_EQ(em_ordem.size(), coletados.tamanho());
    for (std::size_t i = 0; i < em_ordem.size(); ++i) EXPECT_EQ(em_ordem[i], coletados[i].juntado());
}

TEST_P(execucao, limite_acima_do_total_da_uma_so_parte_e_o_caminho_da_origem_nao_muda_os_nomes)
{
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(origem / "b/c", "c");
    const std::string origem_torta = (raiz / "origem" / "." / "b" / ".." / "").string();
    EXPECT_EQ(executar_em(origem_torta, destino.string(), "99999999999999999999999"), sucesso(2, 1));
    EXPECT_EQ(teste::nomes_em(destino), std::vector<std::string>{"arquivos_compactados_parte_1.zip"});
    std::vector<std::string> nomes = nomes_das_entradas(teste::validar_zip(parte(1)));
    std::sort(nomes.begin(), nomes.end());
    EXPECT_THAT(nomes, ElementsAre("a", "b/c"));
}

TEST_P(execucao, link_de_arquivo_guarda_o_alvo_e_link_de_pasta_nao_e_seguido)
{
    escrever_arquivo(origem / "a", "conteúdo do alvo");
    fs::create_symlink(origem / "a", origem / "link");
    escrever_arquivo(raiz / "fora/f", "fora");
    fs::create_directory_symlink(raiz / "fora", origem / "pasta_link");
    EXPECT_EQ(executar("10"), sucesso(2, 1));
    std::map<std::string, std::string> guardados;
    for (const auto& e : teste::validar_zip(parte(1)).entradas) guardados[e.nome] = e.conteudo;
    EXPECT_EQ(guardados, (std::map<std::string, std::string>{{"a", "conteúdo do alvo"}, {"link", "conteúdo do alvo"}}));
}

TEST_P(execucao, nada_a_compactar_nao_cria_zip)
{
    const caixa_mensagem nenhum{desfecho::nada_a_guardar, "Nenhum arquivo encontrado na pasta de origem."};
    fs::create_directories(origem / "vazia/mais_vazia");
    fs::create_directories(origem / "outra");
    fs::create_directory_symlink(destino, origem / "link_de_pasta");
    EXPECT_EQ(executar("1"), nenhum);
    // An origin that can't be listed gives the same box, saying why.
    const std::string nao_existe = (raiz / "nao_existe").string();
    EXPECT_EQ(executar_em(nao_existe, destino.string(), "1"),
              (caixa_mensagem{desfecho::nada_a_guardar,
                              nenhum.texto + "\n\nPastas que não puderam ser lidas: 1\n" + nao_existe + ": Arquivo ou pasta inexistente"}));
    EXPECT_TRUE(fs::is_empty(destino));
}

TEST_P(execucao, data_antes_de_1980_para_a_execucao_e_o_que_foi_feito_fica)
{
    // The origin's own files come before those of its subfolder, whatever the listing order.
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(origem / "b", "b");
    escrever_arquivo(origem / "sub/velho", "velho");
    escrever_arquivo(origem / "sub/depois/d", "d");
    const fs::path velho = origem / "sub/velho";
    teste::definir_modificacao(velho, 1979, 6, 1, 12, 0, 0);
    const caixa_mensagem esperada =
        falha("A data de modificação está fora do intervalo que o ZIP aceita (1980 a 2107): \"" + velho.string() + "\"");

    struct caso {
        const char* limite;
        std::vector<std::size_t> entradas_por_parte;  // the last part is the one cut short
    };
    for (const caso& c : {caso{"3", {2}}, caso{"1", {1, 1, 0}}}) {
        fs::remove_all(destino);
        fs::create_directories(destino);
        EXPECT_EQ(executar(c.limite), esperada) << c.limite;
        EXPECT_EQ(teste::nomes_em(destino).size(), c.entradas_por_parte.size()) << c.limite;
        for (std::size_t n = 0; n < c.entradas_por_parte.size(); ++n)
            EXPECT_EQ(teste::validar_zip(parte(static_cast<int>(n + 1))).entradas.size(), c.entradas_por_parte[n]);
    }
}

TEST_P(execucao, link_quebrado_para_a_execucao_com_a_causa)
{
    escrever_arquivo(origem / "a", "a");
    fs::create_directories(origem / "sub");
    fs::create_symlink(origem / "sumiu", origem / "sub/quebrado");
    EXPECT_EQ(executar("10"), falha("Não foi possível abrir o arquivo \"" + (origem / "sub/quebrado").string() +
                                    "\": Arquivo ou pasta inexistente"));
    EXPECT_THAT(nomes_das_entradas(teste::validar_zip(parte(1))), ElementsAre("a"));
}

TEST_P(execucao, nome_que_nao_e_utf8_e_guardado_com_os_seus_bytes)
{
    // Names in Latin-1, as an old Unix system wrote them: stored as their bytes with bit 11
    // clear, read back the same by unzip and Python's zipfile; a valid UTF-8 name keeps bit 11.
    const std::string latin1 = "caf\xE9.txt", pasta_latin1 = "ol\xE1";
    escrever_arquivo(origem / latin1, "café");
    escrever_arquivo(origem / pasta_latin1 / "dentro", "dentro");
    escrever_arquivo(origem / "ação.txt", "ação");
    ASSERT_EQ(executar("10"), sucesso(3, 1));
    std::map<std::string, std::uint16_t> flags;
    for (const auto& e : teste::validar_zip(parte(1)).entradas) flags[e.nome] = e.flags;
    EXPECT_EQ(flags, (std::map<std::string, std::uint16_t>{
                         {latin1, 0}, {pasta_latin1 + "/dentro", 0}, {"ação.txt", 0x0800}}));

    const teste::resultado_processo unzip = teste::executar_processo({"unzip", "-Z1", parte(1).string()});
    EXPECT_THAT(unzip.saida, testing::HasSubstr(latin1 + "\n"));
    const teste::resultado_processo python = teste::executar_processo(
        {"python3", "-c",
         "import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    n = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
         "    sys.stdout.buffer.write(n + b'\\n')\n",
         parte(1).string()});
    EXPECT_THAT(python.saida, testing::HasSubstr(latin1 + "\n"));
    EXPECT_THAT(python.saida, testing::HasSubstr(pasta_latin1 + "/dentro\n"));

    // A box that names such a file shows the bytes that are no UTF-8 as U+FFFD.
    ASSERT_EQ(mkfifo((origem / pasta_latin1 / "fifo\xFF").c_str(), 0644), 0);
    const caixa_mensagem caixa = executar("10");
    EXPECT_THAT(caixa.texto, testing::HasSubstr("/ol\uFFFD/fifo\uFFFD\""));
}

// A chain of folders under `pasta`, made one level at a time from the folder above, as no
// path past PATH_MAX can be named whole; a file "f" on each level, "f" on the last one too.
void criar_cadeia(const fs::path& pasta, const std::vector<std::string>& nomes)
{
    int atual = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(atual, 0);
    for (const std::string& nome : nomes) {
        ASSERT_EQ(mkdirat(atual, nome.c_str(), 0755), 0) << std::generic_category().message(errno);
        const int proxima = openat(atual, nome.c_str(), O_RDONLY | O_DIRECTORY);
        close(atual);
        ASSERT_GE(proxima, 0);
        atual = proxima;
        const int f = openat(atual, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(write(f, nome.data(), 1), 1);
        close(f);
    }
    close(atual);
}

TEST_P(execucao, arvores_mais_fundas_que_path_max)
{
    // Folders of 199 characters; the last one's length puts the deepest file's full path just
    // under PATH_MAX, at it and past it, then far past it.
    fs::create_directories(destino);
    struct caso {
        const char* nome;
        std::size_t niveis;
        std::size_t comprimento_do_mais_fundo;  // 0: as the others
    };
    const caso casos[] = {
        {"abaixo de PATH_MAX", 20, PATH_MAX - 1},
        {"em PATH_MAX", 20, PATH_MAX},
        {"acima de PATH_MAX", 20, PATH_MAX + 1},
        {"30 niveis", 30, 0},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(origem);  // ENAMETOOLONG-safe: std::filesystem removes relative to each folder
        fs::create_directories(origem);
        std::vector<std::string> nomes;
        for (std::size_t i = 0; i < c.niveis; ++i) nomes.push_back(std::string(199, static_cast<char>('a' + i % 26)));
        if (c.comprimento_do_mais_fundo != 0) {
            // origin + ("/" + 199) × (niveis - 1) + "/" + last + "/f"
            const std::size_t resto = c.comprimento_do_mais_fundo - origem.string().size() - 200 * (c.niveis - 1) - 3;
            ASSERT_LE(resto, 255u);
            nomes.back() = std::string(resto, 'z');
        }
        criar_cadeia(origem, nomes);
        EXPECT_EQ(executar("1000"), sucesso(static_cast<int>(c.niveis), 1));
        const teste::zip_lido zip = teste::validar_zip(parte(1));
        ASSERT_EQ(zip.entradas.size(), c.niveis);
        std::string relativo;
        for (std::size_t i = 0; i < c.niveis; ++i) {
            relativo += nomes[i] + "/";
            const auto achada = std::find_if(zip.entradas.begin(), zip.entradas.end(),
                                             [&](const auto& e) { return e.nome == relativo + "f"; });
            ASSERT_NE(achada, zip.entradas.end()) << i;
            EXPECT_EQ(achada->conteudo, nomes[i].substr(0, 1));
        }
        if (c.comprimento_do_mais_fundo != 0) {
            EXPECT_EQ((origem.string() + "/" + relativo + "f").size(), c.comprimento_do_mais_fundo);
        }
    }
    // A failure deep down (in the 30 levels left by the last case) names the whole path.
    int pasta = open(origem.c_str(), O_RDONLY | O_DIRECTORY);
    std::string fundo = origem.string() + "/";
    for (std::size_t i = 0; i < 30; ++i) {
        const std::string nome(199, static_cast<char>('a' + i % 26));
        const int proxima = openat(pasta, nome.c_str(), O_RDONLY | O_DIRECTORY);
        close(pasta);
        ASSERT_GE(proxima, 0);
        pasta = proxima;
        fundo += nome + "/";
    }
    ASSERT_EQ(mkfifoat(pasta, "fifo", 0644), 0);
    close(pasta);
    EXPECT_EQ(executar("1000").texto,
              prefixo_falha + "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket): \"" + fundo + "fifo\"");
}

// The bytes of `nome` in the folder reached from `pasta` through `caminho`, a name at a time, so
// that no path is too long.
std::string ler_por_partes(const fs::path& pasta, const std::vector<std::string>& caminho, const std::string& nome)
{
    int atual = open(pasta.c_str(), O_RDONLY | O_DIRECTORY);
    for (const std::string& n : caminho) {
        const int proxima = openat(atual, n.c_str(), O_RDONLY | O_DIRECTORY);
        close(atual);
        atual = proxima;
    }
    const int arquivo = openat(atual, nome.c_str(), O_RDONLY);
    close(atual);
    std::string bytes;
    char bloco[65536];
    for (ssize_t n; arquivo >= 0 && (n = read(arquivo, bloco, sizeof bloco)) > 0;) bytes.append(bloco, static_cast<std::size_t>(n));
    if (arquivo >= 0) close(arquivo);
    return bytes;
}

TEST_P(execucao, destino_mais_fundo_que_path_max)
{
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(origem / "b", "b");
    const std::vector<std::string> nomes(30, std::string(199, 'd'));  // about 6,000 characters
    criar_cadeia(destino, nomes);
    fs::path fundo = destino;
    for (const std::string& n : nomes) fundo /= n;
    EXPECT_EQ(executar_em(origem.string(), fundo.string(), "1"), sucesso(2, 2));
    for (const int n : {1, 2}) {
        const fs::path copia = raiz / ("copia_" + std::to_string(n) + ".zip");
        escrever_arquivo(copia, ler_por_partes(destino, nomes, nome_zip(static_cast<std::uint64_t>(n))));
        EXPECT_EQ(teste::validar_zip(copia).entradas.size(), 1u) << n;
    }
}

TEST_P(execucao, uma_execucao_por_destino)
{
    for (const char* f : {"a", "b", "c"}) escrever_arquivo(origem / f, f);
    escrever_arquivo(parte(1), "antigo");
    const caixa_mensagem ocupado = falha(teste::texto_ocupado(destino.string()));
    {
        // Another run holds the destination: this one touches nothing, even with nothing to store.
        const auto outra = sistema_nativo().tomar_destino(destino.string());
        EXPECT_EQ(executar("1"), ocupado);
        fs::create_directories(raiz / "vazia");
        EXPECT_EQ(executar_em((raiz / "vazia").string(), destino.string(), "1"), ocupado);
        EXPECT_EQ(teste::ler_arquivo(parte(1)), "antigo");
        EXPECT_EQ(teste::nomes_em(destino), (std::vector<std::string>{".arquivos_compactados.em_uso", nome_zip(1)}));
    }
    // Once it has let go the next run goes ahead, also over the mark of a run that was killed
    // (a mark that nobody holds), and takes the mark away at its end.
    escrever_arquivo(destino / ".arquivos_compactados.em_uso", "de uma execução morta");
    EXPECT_EQ(executar("1"), sucesso(3, 3));
    EXPECT_EQ(teste::nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2), nome_zip(3)}));
}

TEST_P(execucao, o_que_estiver_no_nome_da_marca)
{
    // Only a regular file can hold the destination; anything else there stops the run before it
    // writes, and a link is never followed.
    escrever_arquivo(origem / "a", "a");
    const fs::path marca = destino / ".arquivos_compactados.em_uso";
    const fs::path fora = raiz / "fora";
    struct caso {
        const char* nome;
        std::function<void()> preparar;
        int erro;
    };
    const caso casos[] = {
        {"fifo", [&] { ASSERT_EQ(mkfifo(marca.c_str(), 0644), 0); }, EEXIST},
        {"pasta", [&] { fs::create_directories(marca); }, EISDIR},
        {"link", [&] { escrever_arquivo(fora, "fora"); fs::create_symlink(fora, marca); }, ELOOP},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(destino);
        fs::create_directories(destino);
        c.preparar();
        EXPECT_EQ(executar("1"), falha("Não foi possível gravar na pasta de destino \"" + destino.string() + "\": " +
                                       mensagem_do_sistema(c.erro)));
        EXPECT_EQ(teste::nomes_em(destino), std::vector<std::string>{".arquivos_compactados.em_uso"});
    }
    EXPECT_EQ(teste::ler_arquivo(fora), "fora");
}

TEST_P(execucao, a_parte_nova_tem_as_permissoes_e_o_dono_da_que_substitui)
{
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(parte(1), "antigo");
    const auto modo = [&] { return fs::status(parte(1)).permissions() & fs::perms::mask; };
    for (const fs::perms p : {fs::perms::owner_read | fs::perms::owner_write,
                              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read}) {
        fs::permissions(parte(1), p);
        EXPECT_EQ(executar("1"), sucesso(1, 1));
        EXPECT_EQ(modo(), p);
    }
    if (geteuid() == 0) {
        // Root keeps the owner and group of a part that the folder's owner left, who could
        // have written it there anyway; another user's part becomes root's, with no more bits
        // than it had.
        struct stat st;
        ASSERT_EQ(chown(destino.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(parte(1).c_str(), 65534, 65534), 0);
        EXPECT_EQ(executar("1"), sucesso(1, 1));
        ASSERT_EQ(stat(parte(1).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        ASSERT_EQ(chown(destino.c_str(), 0, 0), 0);
        ASSERT_EQ(chmod(parte(1).c_str(), 0604), 0);
        EXPECT_EQ(executar("1"), sucesso(1, 1));
        ASSERT_EQ(stat(parte(1).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, 0u);
        const mode_t mascara = umask(0);
        umask(mascara);
        EXPECT_EQ(st.st_mode & 0777, 0604 & 0666 & ~mascara);
    }
    // With nothing to replace, a new part is made as any new file is.
    fs::remove(parte(1));
    EXPECT_EQ(executar("1"), sucesso(1, 1));
    const mode_t mascara = umask(0);
    umask(mascara);
    EXPECT_EQ(static_cast<mode_t>(modo()), 0666 & ~mascara);
}

TEST_P(execucao, destino_ausente_e_relatado_com_o_caminho)
{
    escrever_arquivo(origem / "a", "a");
    const fs::path ausente = raiz / "nao_existe";
    EXPECT_EQ(executar_em(origem.string(), ausente.string(), "10"),
              falha("Não foi possível gravar na pasta de destino \"" + ausente.string() + "\": Arquivo ou pasta inexistente"));
    EXPECT_FALSE(fs::exists(ausente));
}

TEST_P(execucao, a_parte_nao_se_guarda_dentro_de_si_mesma)
{
    destino = origem / "zips";
    fs::create_directories(destino);
    // The earlier part 1 is all there is below the origin: it is what part 1 would replace, so
    // there is nothing to store, and it stays.
    escrever_arquivo(parte(1), "antigo");
    EXPECT_EQ(executar("10"), (caixa_mensagem{desfecho::nada_a_guardar, "Nenhum arquivo encontrado na pasta de origem."}));
    EXPECT_EQ(teste::ler_arquivo(parte(1)), "antigo");
    // The same file under another name (a hard link) is stored, and so is a file of the part's
    // name elsewhere in the tree.
    fs::create_hard_link(parte(1), origem / "outro_nome");
    escrever_arquivo(origem / "sub" / nome_zip(1), "homônimo");
    EXPECT_EQ(executar("10"), sucesso(2, 1));
    std::map<std::string, std::string> guardados;
    for (const auto& e : teste::validar_zip(parte(1)).entradas) guardados[e.nome] = e.conteudo;
    EXPECT_EQ(guardados, (std::map<std::string, std::string>{{"outro_nome", "antigo"}, {"sub/" + nome_zip(1), "homônimo"}}));
}

TEST_P(execucao, arquivo_do_proc_guardado_inteiro)
{
    // /proc says 0 bytes for files that hold some, and gives a setting's value only to a first
    // read large enough for all of it.
    const fs::path ajuste = "/proc/sys/vm/swappiness";
    if (!fs::exists(ajuste)) GTEST_SKIP() << "no " << ajuste;
    fs::create_directories(origem);
    fs::create_symlink(ajuste, origem / "swappiness");
    ASSERT_EQ(executar("10"), sucesso(1, 1));
    EXPECT_EQ(teste::validar_zip(parte(1)).entradas.at(0).conteudo, teste::ler_arquivo(ajuste));
}

TEST_P(execucao, destino_igual_a_origem_com_uma_parte_por_arquivo)
{
    // Where the walk gives the earlier part 1 first, it would be all of batch 1: it is left out
    // and the rest cut anew, so no empty part 1 replaces it, and the box counts what the parts
    // hold. Where it comes after "a", it falls in batch 2 and is stored as this run's part 1 has
    // left it. The reversed listing takes the other way from the system's own.
    destino = origem;
    escrever_arquivo(origem / "a", "a");
    ASSERT_EQ(executar("1"), sucesso(1, 1));
    const lista_caminhos lista = coletados();
    ASSERT_EQ(lista.tamanho(), 2u);
    const bool parte_primeiro = lista[0].juntado() == nome_zip(1);
    EXPECT_EQ(executar("1"), parte_primeiro ? sucesso(1, 1) : sucesso(2, 2));
    EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(parte(1))), std::vector<std::string>{"a"});
    if (parte_primeiro) {
        EXPECT_FALSE(fs::exists(parte(2)));
    } else {
        const auto entradas = teste::validar_zip(parte(2)).entradas;
        ASSERT_EQ(entradas.size(), 1u);
        EXPECT_EQ(entradas[0].nome, nome_zip(1));
        EXPECT_TRUE(entradas[0].conteudo == teste::ler_arquivo(parte(1)));
    }
}

TEST_P(execucao, destino_dentro_da_origem_duas_vezes)
{
    destino = origem / "zips";
    fs::create_directories(destino);
    for (const char* f : {"a", "b", "c"}) escrever_arquivo(origem / f, f);
    EXPECT_EQ(executar("2"), sucesso(3, 2));
    const std::string parte_2_antes = teste::ler_arquivo(parte(2));

    // The two earlier archives are gathered too, all five in one batch that rewrites part 1:
    // part 1 is the archive being written and is not read; part 2 is stored like any file.
    EXPECT_EQ(executar("10"), sucesso(4, 1));
    std::map<std::string, std::string> guardados;
    for (const auto& e : teste::validar_zip(parte(1)).entradas) guardados[e.nome] = e.conteudo;
    EXPECT_EQ(guardados, (std::map<std::string, std::string>{
                             {"a", "a"}, {"b", "b"}, {"c", "c"}, {"zips/" + nome_zip(2), parte_2_antes}}));
}

TEST_P(execucao, partes_anteriores_no_meio_da_lista_so_movem_o_que_vem_depois)
{
    // The run reads the first files while the walk goes on. The earlier parts stand after 700
    // files, in the middle of the list; part 2 falls in the batch that replaces it and is left
    // out, which moves every file after it into the place before: each file is stored once, in
    // the walk's order, at any number of threads.
    destino = origem / "zips";
    for (int i = 0; i < 700; ++i) escrever_arquivo(origem / ("a" + std::to_string(i)), "a" + std::to_string(i));
    for (int i = 0; i < 300; ++i) escrever_arquivo(destino / "z" / ("z" + std::to_string(i)), "z" + std::to_string(i));
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (int n = 1; n <= 3; ++n) fs::remove(parte(n));
        ASSERT_EQ(executar_em(origem.string(), destino.string(), "400", threads), sucesso(1000, 3));
        std::vector<std::string> esperados;
        const lista_caminhos coletados = this->coletados();
        for (std::size_t i = 0; i < coletados.tamanho(); ++i)
            if (coletados[i].juntado() != "zips/" + nome_zip(2)) esperados.push_back(coletados[i].juntado());
        ASSERT_EQ(esperados.size(), 1002u);

        ASSERT_EQ(executar_em(origem.string(), destino.string(), "400", threads), sucesso(1002, 3));
        std::vector<std::string> guardados;
        for (int n = 1; n <= 3; ++n) {
            for (const auto& e : teste::validar_zip(parte(n)).entradas) {
                guardados.push_back(e.nome);
                if (!e.nome.starts_with("zips/arquivos")) {
                    EXPECT_EQ(e.conteudo, fs::path(e.nome).filename().string());
                }
            }
        }
        EXPECT_EQ(guardados, esperados);
    }
}

TEST_P(execucao, parte_anterior_guardada_como_a_substituicao_a_deixa)
{
    // The run reads the next part's files while it closes a part; an earlier run's part 1 that
    // falls in part 2 is still stored as this run's part 1 has left it, at any number of threads.
    destino = origem / "zips";
    fs::create_directories(destino);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        for (int n = 1; n <= 2; ++n) fs::remove(parte(n));
        escrever_arquivo(origem / "a", "antes");
        ASSERT_EQ(executar_em(origem.string(), destino.string(), "1", threads), sucesso(1, 1));
        escrever_arquivo(origem / "a", "depois");
        ASSERT_EQ(executar_em(origem.string(), destino.string(), "1", threads), sucesso(2, 2));
        const auto entradas = teste::validar_zip(parte(2)).entradas;
        ASSERT_EQ(entradas.size(), 1u);
        EXPECT_EQ(entradas[0].nome, "zips/" + nome_zip(1));
        EXPECT_TRUE(entradas[0].conteudo == teste::ler_arquivo(parte(1)));
    }
}

INSTANTIATE_TEST_SUITE_P(, execucao,
                         testing::Values(teste::ordem_listagem::do_sistema, teste::ordem_listagem::invertida,
                                         teste::ordem_listagem::embaralhada),
                         [](const testing::TestParamInfo<teste::ordem_listagem>& p) { return teste::nome_da_ordem(p.param); });

}  // namespace
}  // namespace zumbrelo
