#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pasta_temporaria.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

// The reasons that end the boxes people meet most, each as the box shows it.
const std::vector<std::pair<codigo_sistema, std::string>> motivos_conhecidos = {
#ifdef _WIN32
    {2, "O arquivo não foi encontrado"},            // ERROR_FILE_NOT_FOUND
    {3, "O caminho não foi encontrado"},            // ERROR_PATH_NOT_FOUND
    {4, "Muitos arquivos abertos"},                 // ERROR_TOO_MANY_OPEN_FILES
    {5, "Acesso negado"},                           // ERROR_ACCESS_DENIED
    {32, "O arquivo está sendo usado por outro programa"},  // ERROR_SHARING_VIOLATION
    {33, "Outro programa bloqueou uma parte do arquivo"},   // ERROR_LOCK_VIOLATION
    {53, "O caminho de rede não foi encontrado"},   // ERROR_BAD_NETPATH
    {112, "Não há espaço suficiente no disco"},     // ERROR_DISK_FULL
    {183, "O arquivo já existe"},                   // ERROR_ALREADY_EXISTS
    {206, "Nome de arquivo longo demais"},          // ERROR_FILENAME_EXCED_RANGE
    {336, "Operação não suportada numa pasta"},     // ERROR_DIRECTORY_NOT_SUPPORTED
    {362, "O provedor de arquivos na nuvem não está em execução"},
    {1167, "O dispositivo não está conectado"},     // ERROR_DEVICE_NOT_CONNECTED
#else
    {ENOENT, "Arquivo ou pasta inexistente"},
    {EACCES, "Permissão negada"},
    {ENOTDIR, "Não é uma pasta"},
    {EISDIR, "É uma pasta"},
    {ENOSPC, "Não há espaço disponível no dispositivo"},
    {EDQUOT, "Cota de disco excedida"},
    {EIO, "Erro de entrada e saída"},
    {EMFILE, "Muitos arquivos abertos"},
    {EROFS, "Sistema de arquivos somente para leitura"},
    {ELOOP, "Muitos níveis de ligações simbólicas"},
    {ENAMETOOLONG, "Nome de arquivo longo demais"},
    {ENOTCONN, "A conexão não está estabelecida"},
    {EWOULDBLOCK, "Recurso temporariamente indisponível"},
#endif
};

// The same words whatever language the desktop speaks.
TEST(mensagem_do_sistema, os_motivos_conhecidos_em_portugues_em_qualquer_localidade)
{
    for (const char* localidade : {"C", "C.UTF-8", "pt_BR.UTF-8", "en_US.UTF-8"}) {
        if (std::setlocale(LC_ALL, localidade) == nullptr) continue;  // not made on this system
        for (const auto& [codigo, motivo] : motivos_conhecidos)
            EXPECT_EQ(mensagem_do_sistema(codigo), motivo) << "code " << codigo << " under " << localidade;
    }
    std::setlocale(LC_ALL, "C");
}

#ifdef _WIN32
// A code the run doesn't know gets Windows' own message, without its line break; one Windows
// has no text for, its number.
TEST(mensagem_do_sistema, codigo_desconhecido_com_as_palavras_do_windows)
{
    const std::string sem_mais_arquivos = mensagem_do_sistema(18);  // ERROR_NO_MORE_FILES
    ASSERT_FALSE(sem_mais_arquivos.empty());
    EXPECT_NE(sem_mais_arquivos.back(), '\n');
    EXPECT_NE(sem_mais_arquivos.back(), ' ');
    EXPECT_TRUE(eh_utf8_valido(sem_mais_arquivos));
    EXPECT_EQ(mensagem_do_sistema(0x2a5f1), "erro 173553");
}
#else
// A code the run doesn't know gets the system's message in the desktop's language, made UTF-8
// from a locale of another encoding (Latin-1, as LANG=pt_BR.ISO-8859-1 gives).
TEST(mensagem_do_sistema, codigo_desconhecido_com_as_palavras_do_sistema_em_utf8)
{
    // The locale is made here from the system's sources (the locales package), in a folder of
    // the test's own.
    teste::pasta_temporaria locais;
    const std::string fazer = "localedef -i pt_BR -f ISO-8859-1 '" + (locais / "pt_BR.ISO-8859-1").string() + "'";
    ASSERT_EQ(std::system(fazer.c_str()), 0) << fazer;
    setenv("LOCPATH", locais.caminho().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "pt_BR.ISO-8859-1"), nullptr);
    const std::string latin1 = mensagem_do_sistema(ECOMM);
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    EXPECT_EQ(latin1, "Erro de comunicação ao enviar");
    EXPECT_EQ(mensagem_do_sistema(ECOMM), "Communication error on send");
}
#endif

}  // namespace
}  // namespace zumbrelo
