// The run on Windows itself: wide names, both separators, long paths, hidden files and the
// Windows file status, with every archive read back by our strict parser.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "caixas_esperadas.hpp"
#include "execucao_lote.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using testing::StartsWith;

using teste::caminho_texto;

fs::path caminho(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

using teste::sucesso;

class execucao_windows : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(destino); }
    std::map<std::string, teste::entrada_lida> entradas(int partes)
    {
        std::map<std::string, teste::entrada_lida> todas;
        for (int n = 1; n <= partes; ++n)
            for (auto& e : teste::validar_zip(destino / nome_zip(static_cast<std::uint64_t>(n))).entradas)
                todas[e.nome] = e;
        return todas;
    }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_F(execucao_windows, nomes_largos_separadores_ocultos_e_somente_leitura)
{
    const std::vector<std::string> nomes = {"um.txt", "pasta/açúcar.txt", "日本/três.txt", "oculto.txt", "fixo.exe"};
    for (const std::string& n : nomes) escrever_arquivo(origem / caminho(n), "conteúdo de " + n);
    ASSERT_TRUE(SetFileAttributesW((origem / "oculto.txt").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(SetFileAttributesW((origem / "fixo.exe").c_str(), FILE_ATTRIBUTE_READONLY));

    // The origin given with backslashes and a trailing one, as a drive root would end.
    const std::string origem_windows = caminho_texto(origem.make_preferred()) + "\\";
    EXPECT_EQ(executar_lote(origem_windows, caminho_texto(destino), "2"), sucesso(5, 3));

    const auto guardadas = entradas(3);
    ASSERT_EQ(guardadas.size(), nomes.size());
    for (const std::string& n : nomes) {
        ASSERT_EQ(guardadas.count(n), 1u) << n;
        const teste::entrada_lida& e = guardadas.at(n);
        EXPECT_EQ(e.conteudo, "conteúdo de " + n);
        EXPECT_EQ(e.flags, eh_ascii(n) ? 0 : 0x0800) << n;
        EXPECT_EQ(e.versao_criadora, 20) << n;  // host byte 0: MS-DOS and Windows
    }
    EXPECT_EQ(guardadas.at("um.txt").atributos_externos, 0100666u << 16);
    EXPECT_EQ(guardadas.at("fixo.exe").atributos_externos, 0100555u << 16);
    SetFileAttributesW((origem / "fixo.exe").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(execucao_windows, caminhos_de_mais_de_260_caracteres)
{
    fs::create_directories(origem);
    std::string relativo;
    for (int i = 0; i < 8; ++i) {
        const std::string pasta = "pasta_com_um_nome_bem_comprido_numero_" + std::to_string(i);
        relativo += pasta + "/";
    }
    relativo += "arquivo.txt";
    ASSERT_GT(caminho_texto(origem).size() + relativo.size(), 300u);
    // std::filesystem may not reach that deep by itself; the \\?\ form does.
    const std::wstring longo = L"\\\\?\\" + fs::absolute(origem).make_preferred().wstring();
    std::wstring atual = longo;
    for (std::size_t inicio = 0, fim; (fim = relativo.find('/', inicio)) != std::string::npos; inicio = fim + 1) {
        const std::string pasta = relativo.substr(inicio, fim - inicio);
        atual += L"\\" + std::wstring(pasta.begin(), pasta.end());
        ASSERT_TRUE(CreateDirectoryW(atual.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const HANDLE h = CreateFileW((atual + L"\\arquivo.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD escritos = 0;
    WriteFile(h, "fundo", 5, &escritos, nullptr);
    CloseHandle(h);

    EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "10"), sucesso(1, 1));
    const auto guardadas = entradas(1);
    ASSERT_EQ(guardadas.count(relativo), 1u);
    EXPECT_EQ(guardadas.at(relativo).conteudo, "fundo");
}

TEST_F(execucao_windows, nome_que_nao_cabe_em_utf8_para_a_execucao_com_o_nome)
{
    fs::create_directories(origem);
    const std::wstring ruim = (origem / L"ruim").wstring() + L"\xD800.txt";
    const HANDLE h = CreateFileW(ruim.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system can't hold an unpaired surrogate";
    CloseHandle(h);
    const caixa_mensagem caixa = executar_lote(caminho_texto(origem), caminho_texto(destino), "10");
    EXPECT_EQ(caixa.fim, desfecho::falhou);
    EXPECT_THAT(caixa.texto, StartsWith("Ocorreu um erro durante a compactação:\nO nome do arquivo não é UTF-8 válido"));
    EXPECT_THAT(caixa.texto, testing::HasSubstr(wtf8_de_utf16(std::u16string(ruim.begin(), ruim.end()))));
}

TEST_F(execucao_windows, destino_ausente_diz_o_caminho_e_a_causa)
{
    escrever_arquivo(origem / "a", "a");
    const std::string ausente = caminho_texto(raiz / "nao_existe");
    const caixa_mensagem caixa = executar_lote(caminho_texto(origem), ausente, "10");
    EXPECT_EQ(caixa.fim, desfecho::falhou);
    const std::string inicio = "Ocorreu um erro durante a compactação:\nNão foi possível gravar na pasta de destino \"" +
                               ausente + "\": ";
    EXPECT_THAT(caixa.texto, StartsWith(inicio));
    EXPECT_GT(caixa.texto.size(), inicio.size());  // the system's own message follows
}

TEST_F(execucao_windows, parte_oculta_ou_de_sistema_e_substituida)
{
    escrever_arquivo(origem / "novo.txt", "novo");
    const fs::path parte = destino / nome_zip(1);
    const DWORD casos[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM};
    for (const DWORD atributos : casos) {
        SetFileAttributesW(parte.c_str(), FILE_ATTRIBUTE_NORMAL);
        escrever_arquivo(parte, "antigo");
        ASSERT_TRUE(SetFileAttributesW(parte.c_str(), atributos)) << atributos;
        EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "10"), sucesso(1, 1)) << atributos;
        EXPECT_EQ(entradas(1).at("novo.txt").conteudo, "novo") << atributos;
        // Replaced in place: the part keeps the attributes that the user gave it.
        EXPECT_EQ(GetFileAttributesW(parte.c_str()) & atributos, atributos) << atributos;
    }
    SetFileAttributesW(parte.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(execucao_windows, parte_somente_leitura_e_recusada_antes_de_tudo)
{
    // As Windows itself would refuse to rename over it: the run says so before writing, and the
    // part keeps its bytes and its attribute.
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(destino / nome_zip(1), "antigo");
    ASSERT_TRUE(SetFileAttributesW((destino / nome_zip(1)).c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string parte = caminho_texto((destino / nome_zip(1)).make_preferred());
    EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "10"),
              teste::falha("O arquivo ZIP é somente leitura e não pode ser substituído: \"" + parte + "\""));
    EXPECT_EQ(teste::ler_arquivo(destino / nome_zip(1)), "antigo");
    EXPECT_TRUE(GetFileAttributesW((destino / nome_zip(1)).c_str()) & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW((destino / nome_zip(1)).c_str(), FILE_ATTRIBUTE_NORMAL));
}

TEST_F(execucao_windows, parte_escrita_ao_lado_e_posta_no_lugar)
{
    // A killed run's unfinished part is taken away; a folder at part 2's name can't be
    // replaced: the box says so, part 1 stands whole, and nothing unfinished stays.
    for (const char* f : {"a", "b"}) escrever_arquivo(origem / f, f);
    escrever_arquivo(destino / ("." + nome_zip(1) + ".k3j9x2ab0q1w.parcial"), "de uma execução morta");
    fs::create_directories(destino / nome_zip(2));
    const caixa_mensagem caixa = executar_lote(caminho_texto(origem), caminho_texto(destino), "1");
    // The system's own words for a folder where a file was wanted, as Linux says "É um diretório".
    EXPECT_EQ(caixa.texto, "Ocorreu um erro durante a compactação:\nNão foi possível dar o nome final ao arquivo ZIP \"" +
                               caminho_texto(destino / nome_zip(2)) + "\": " +
                               mensagem_do_sistema(336));  // ERROR_DIRECTORY_NOT_SUPPORTED
    EXPECT_EQ(entradas(1).size(), 1u);
    EXPECT_EQ(teste::nomes_em(destino), (std::vector<std::string>{nome_zip(1), nome_zip(2)}));
}

TEST_F(execucao_windows, destino_dentro_da_origem_nao_se_le_a_si_mesmo)
{
    destino = origem / "zips";
    fs::create_directories(destino);
    for (const char* f : {"a", "b", "c"}) escrever_arquivo(origem / f, f);
    EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "2"), sucesso(3, 2));
    // One batch now: part 1 is the archive being written and is skipped; part 2 is stored.
    EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "10"), sucesso(4, 1));
    EXPECT_EQ(entradas(1).count("zips/arquivos_compactados_parte_2.zip"), 1u);
}

TEST_F(execucao_windows, uma_execucao_por_destino)
{
    escrever_arquivo(origem / "a", "a");
    {
        // Another run holds the destination: this one is refused and writes nothing.
        const auto outra = sistema_nativo().tomar_destino(caminho_texto(destino));
        const caixa_mensagem caixa = executar_lote(caminho_texto(origem), caminho_texto(destino), "10");
        EXPECT_EQ(caixa.texto, teste::prefixo_falha + teste::texto_ocupado(caminho_texto(destino)));
        EXPECT_FALSE(fs::exists(destino / nome_zip(1)));
    }
    // Let go, the mark is gone with its handle and the next run goes ahead.
    EXPECT_EQ(executar_lote(caminho_texto(origem), caminho_texto(destino), "10"), sucesso(1, 1));
    EXPECT_EQ(teste::nomes_em(destino), std::vector<std::string>{nome_zip(1)});
}

}  // namespace
}  // namespace zumbrelo
