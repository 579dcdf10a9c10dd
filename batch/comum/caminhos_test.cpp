#include "caminhos.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zumbrelo {
namespace {

struct caso {
    const char* caminho;
    const char* longo;
};

// Where relative paths start from, as Windows would have it for this made-up session.
std::string ancora(std::string_view prefixo)
{
    // The argument is the part of the path that decides its base: nothing for "fotos\2024", a lone
    // backslash for "\dados", the drive for "D:ferias". So "D:ferias" becomes
    // "\\?\D:\fotos\ferias".
    if (prefixo.empty()) return "C:\\Users\\ana\\Documentos";
    if (prefixo == "\\") return "C:\\";
    if (prefixo == "D:") return "D:\\fotos";
    // An empty answer means there is no base to join to; the "E:sem_pasta_atual" row expects its
    // path back unchanged.
    return "";  // a drive with no current folder
}

TEST(forma_longa, resolve_so_a_estrutura_e_guarda_cada_nome_como_escrito)
{
    // Only separators, "." and ".." are resolved: "C:\a\\.\b\..\c" loses the empty part and the
    // ".", then ".." removes "b", leaving "a\c". A share with nothing after it ends in a
    // backslash, as a drive's root does.
    const caso casos[] = {
        {"C:\\dados\\fotos", "\\\\?\\C:\\dados\\fotos"},
        {"C:/dados/fotos/", "\\\\?\\C:\\dados\\fotos"},
        {"C:\\", "\\\\?\\C:\\"},
        {"C:\\a\\\\.\\b\\..\\c", "\\\\?\\C:\\a\\c"},
        {"C:\\..\\..\\a", "\\\\?\\C:\\a"},  // ".." never climbs past the root
        // Names that Win32 would rewrite are kept: trailing dots and blanks, device names.
        {"C:\\orig\\b.", "\\\\?\\C:\\orig\\b."},
        {"C:\\orig\\pasta \\c ", "\\\\?\\C:\\orig\\pasta \\c "},
        {"C:\\orig\\outra.\\...", "\\\\?\\C:\\orig\\outra.\\..."},
        {"C:\\orig\\aux.txt", "\\\\?\\C:\\orig\\aux.txt"},
        {"C:\\orig\\CON", "\\\\?\\C:\\orig\\CON"},
        {"C:\\orig\\sub\\nul.txt", "\\\\?\\C:\\orig\\sub\\nul.txt"},
        {"C:\\pasta. \\x", "\\\\?\\C:\\pasta. \\x"},
        // Network shares and the device namespace.
        {"\\\\servidor\\partilha\\a\\b", "\\\\?\\UNC\\servidor\\partilha\\a\\b"},
        {"\\\\servidor\\partilha", "\\\\?\\UNC\\servidor\\partilha\\"},
        {"//servidor/partilha/a", "\\\\?\\UNC\\servidor\\partilha\\a"},
        {"\\\\.\\Z:\\dados\\x", "\\\\?\\Z:\\dados\\x"},
        {"//?/Z:/dados", "\\\\?\\Z:\\dados"},
        {"\\\\?\\C:\\já\\longo\\..", "\\\\?\\C:\\já\\longo\\.."},  // taken literally, as Windows does
        // Relative paths start where Windows would start them.
        {"fotos\\2024", "\\\\?\\C:\\Users\\ana\\Documentos\\fotos\\2024"},
        {"..\\Imagens", "\\\\?\\C:\\Users\\ana\\Imagens"},
        {"\\dados", "\\\\?\\C:\\dados"},
        {"D:ferias", "\\\\?\\D:\\fotos\\ferias"},
        {"E:sem_pasta_atual", "E:sem_pasta_atual"},
        {"açúcar\\日本", "\\\\?\\C:\\Users\\ana\\Documentos\\açúcar\\日本"},
    };
    for (const caso& c : casos) EXPECT_EQ(forma_longa(c.caminho, ancora), c.longo) << c.caminho;
}


TEST(ultimo_componente, nos_dois_estilos_de_caminho)
{
    struct caso {
        const char* caminho;
        const char* posix;
        const char* windows;
    };
    // In the posix column only "/" separates, so "C:\dados/fotos\2024" gives "fotos\2024"; the
    // windows column splits at both and gives "2024". A drive or a share is a root and has no last
    // name there, but "\\servidor" without a share is no root and gives "servidor".
    const caso casos[] = {
        {"/home/ana/fotos", "fotos", "fotos"},
        {"/home/ana/fotos/", "", ""},
        {"/", "", ""},
        {"fotos", "fotos", "fotos"},
        {"/home/ana/Documentos Médicos", "Documentos Médicos", "Documentos Médicos"},
        {"C:\\", "C:\\", ""},
        {"C:", "C:", ""},
        {"C:\\dados\\fotos", "C:\\dados\\fotos", "fotos"},
        {"C:/dados/fotos", "fotos", "fotos"},
        {"C:\\dados/fotos\\2024", "fotos\\2024", "2024"},
        {"\\\\servidor\\share", "\\\\servidor\\share", ""},
        {"\\\\servidor\\share\\", "\\\\servidor\\share\\", ""},
        {"\\\\servidor\\share\\pasta", "\\\\servidor\\share\\pasta", "pasta"},
        {"//servidor/share/pasta", "pasta", "pasta"},
        {"\\\\servidor", "\\\\servidor", "servidor"},
    };
    for (const caso& c : casos) {
        EXPECT_EQ(ultimo_componente(c.caminho, estilo_caminho::posix), c.posix) << c.caminho;
        EXPECT_EQ(ultimo_componente(c.caminho, estilo_caminho::windows), c.windows) << c.caminho;
    }
}

}  // namespace
}  // namespace zumbrelo
