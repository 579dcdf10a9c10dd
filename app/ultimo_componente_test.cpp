#include "ultimo_componente.hpp"

#include <gtest/gtest.h>

namespace zumbrelo {
namespace {

TEST(ultimo_componente, nos_dois_estilos_de_caminho)
{
    struct caso {
        const char* caminho;
        const char* posix;
        const char* windows;
    };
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
