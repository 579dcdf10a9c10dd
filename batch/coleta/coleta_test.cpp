#include "coleta.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "pasta_temporaria.hpp"
#include "sistema_com_falhas.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using testing::UnorderedElementsAreArray;

std::vector<std::string> como_vetor(const lista_caminhos& lista)
{
    std::vector<std::string> v;
    for (std::size_t i = 0; i < lista.tamanho(); ++i) v.push_back(lista[i].juntado());
    return v;
}

// The expected walk, written independently with std::filesystem: per folder its
// non-folders in listing order, then its real subfolders in listing order.
void caminhada_esperada(const fs::path& origem, const fs::path& relativo, std::vector<std::string>& saida)
{
    std::vector<fs::path> subpastas;
    for (const fs::directory_entry& e : fs::directory_iterator(origem / relativo)) {
        const fs::path nome = relativo / e.path().filename();
        std::error_code ec;
        if (!e.is_directory(ec)) saida.push_back(nome.string());
        else if (!e.is_symlink()) subpastas.push_back(nome);
    }
    for (const fs::path& s : subpastas) caminhada_esperada(origem, s, saida);
}

class coleta : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* f : {"a.txt", "b.txt", ".oculto", "sub1/c.txt", "sub1/profunda/mais/d.txt", "sub2/e.txt",
                              "sub2/f.txt", "z/g.txt"})
            escrever_arquivo(origem / f, f);
        fs::create_directories(origem / "vazia/vazia_dentro");
        fs::create_directory_symlink(origem / "sub2", origem / "link_pasta");
        fs::create_directory_symlink(fora.caminho(), origem / "link_fora");
        escrever_arquivo(fora / "nunca.txt", "fora da origem");
        fs::create_symlink(origem / "a.txt", origem / "sub1/link_arquivo");
        fs::create_symlink(origem / "nao_existe", origem / "quebrado");
        ASSERT_EQ(mkfifo((origem / "z/fifo").c_str(), 0644), 0);
    }

    teste::pasta_temporaria raiz;
    teste::pasta_temporaria fora;
    fs::path origem = raiz / "origem";
};

TEST_F(coleta, acha_cada_arquivo_uma_vez_sem_entrar_em_links_de_pasta)
{
    EXPECT_THAT(como_vetor(coletar_arquivos(sistema_nativo(), origem.string()).arquivos),
                UnorderedElementsAreArray({"a.txt", "b.txt", ".oculto", "quebrado", "sub1/c.txt", "sub1/link_arquivo",
                                           "sub1/profunda/mais/d.txt", "sub2/e.txt", "sub2/f.txt", "z/g.txt",
                                           "z/fifo"}));
}

TEST_F(coleta, segue_a_ordem_da_listagem_pasta_antes_das_subpastas)
{
    std::vector<std::string> esperado;
    caminhada_esperada(origem, "", esperado);
    const std::vector<std::string> coletado = como_vetor(coletar_arquivos(sistema_nativo(), origem.string()).arquivos);
    EXPECT_EQ(coletado, esperado);

    // Whatever the listing order: the origin's own files first, and each subtree in one piece.
    auto posicao = [&](const std::string& nome) { return std::find(coletado.begin(), coletado.end(), nome) - coletado.begin(); };
    for (const char* proprio : {"a.txt", "b.txt", ".oculto", "quebrado"})
        for (const char* abaixo : {"sub1/c.txt", "sub2/e.txt", "z/g.txt"}) EXPECT_LT(posicao(proprio), posicao(abaixo));
    EXPECT_EQ(std::abs(posicao("sub2/e.txt") - posicao("sub2/f.txt")), 1);
    EXPECT_LT(posicao("sub1/c.txt"), posicao("sub1/profunda/mais/d.txt"));
}

TEST_F(coleta, origem_com_barra_final_da_os_mesmos_nomes)
{
    EXPECT_EQ(como_vetor(coletar_arquivos(sistema_nativo(), origem.string() + "/").arquivos), como_vetor(coletar_arquivos(sistema_nativo(), origem.string()).arquivos));
}

TEST(coleta_sem_arvore, origem_que_nao_pode_ser_listada_nao_da_nada)
{
    teste::pasta_temporaria raiz;
    escrever_arquivo(raiz / "arquivo", "x");
    for (const char* origem : {"nao_existe", "arquivo"}) {
        const coletados c = coletar_arquivos(sistema_nativo(), (raiz / origem).string());
        EXPECT_EQ(c.arquivos.tamanho(), 0u);
        ASSERT_EQ(c.nao_lidas.size(), 1u);
        EXPECT_EQ(c.nao_lidas[0].caminho, (raiz / origem).string());  // the origin itself, with why
        EXPECT_EQ(c.nao_lidas[0].motivo,
                  (std::string(origem) == "arquivo" ? "Não é uma pasta" : "Arquivo ou pasta inexistente"));
    }
}

TEST(coleta_segura, pasta_trocada_por_um_link_ao_ser_aberta_nao_e_seguida)
{
    // Between the listing of the origin and the opening of its subfolders, each is swapped for a
    // link to a folder outside, at the very moment the walk asks for it: nothing outside is
    // gathered, however deep the swap.
    teste::pasta_temporaria raiz;
    const fs::path origem = raiz / "origem";
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(origem / "sub/b", "b");
    escrever_arquivo(origem / "sub/funda/c", "c");
    escrever_arquivo(raiz / "fora/segredo", "segredo");
    escrever_arquivo(raiz / "fora/funda/segredo", "segredo");
    for (const char* trocada : {"sub", "funda"}) {
        SCOPED_TRACE(trocada);
        const fs::path alvo = std::string(trocada) == "sub" ? origem / "sub" : origem / "sub/funda";
        // Just before the walk lists it, after its parent was listed.
        teste::sistema_com_falhas sistema;
        sistema.ao_chamar({operacao::listar, std::string("/") + trocada}, [&] {
            fs::rename(alvo, raiz / "guardada");
            fs::create_directory_symlink(raiz / "fora", alvo);
        });
        const coletados coleta = coletar_arquivos(sistema, origem.string());
        // A link is no folder that could not be read: nothing is said of it.
        EXPECT_TRUE(coleta.nao_lidas.empty()) << coleta.nao_lidas[0].caminho << ": " << coleta.nao_lidas[0].motivo;
        const std::vector<std::string> achados = como_vetor(coleta.arquivos);
        if (std::string(trocada) == "sub") {
            EXPECT_EQ(achados, std::vector<std::string>{"a"});
        } else {
            EXPECT_THAT(achados, UnorderedElementsAreArray(std::vector<std::string>{"a", "sub/b"}));
        }
        fs::remove(alvo);
        fs::rename(raiz / "guardada", alvo);
    }
}

TEST(coleta_funda, qualquer_profundidade_com_poucos_descritores)
{
    // 1,500 levels, each with a file and a subfolder that waits its turn beside the one that
    // goes on: every level's folder would be held open while the deeper ones are walked. With
    // 100 descriptors, every file is still gathered and every folder read.
    teste::pasta_temporaria raiz;
    const fs::path origem = raiz / "origem";
    fs::path nivel = origem;
    std::vector<std::string> esperados;
    std::string relativo;
    // A name of its own for the subfolder beside "a" at each level, so that in about half the
    // levels the listing gives "a" first, and the other one waits.
    for (int i = 0; i < 1500; ++i) {
        const std::string folha = "b" + std::to_string(i), seguinte = "a";
        escrever_arquivo(nivel / "f", "f");
        escrever_arquivo(nivel / folha / "g", "g");
        esperados.push_back(relativo + "f");
        esperados.push_back(relativo + folha + "/g");
        nivel /= seguinte;
        relativo += seguinte + "/";
    }
    rlimit antes{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &antes), 0);
    rlimit poucos = antes;
    poucos.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &poucos), 0);
    const coletados coleta = coletar_arquivos(sistema_nativo(), origem.string());
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &antes), 0);
    EXPECT_TRUE(coleta.nao_lidas.empty()) << coleta.nao_lidas.size() << " " << coleta.nao_lidas[0].motivo;
    EXPECT_THAT(como_vetor(coleta.arquivos), UnorderedElementsAreArray(esperados));
}

}  // namespace
}  // namespace zumbrelo
