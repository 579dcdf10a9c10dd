/*
 * Checks with GoogleTest when a file identity counts as known, how a Windows listing entry is
 * classified, and which names mark unfinished output. The Windows cases pass attributes and tags
 * as plain numbers and answer the target question through a lambda, so no real link is needed. The
 * tests share no state and can run in any order.
 */
#include "sistema_arquivos.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zumbrelo {
namespace {

TEST(identidade, numero_zero_e_desconhecido_e_nao_se_iguala_a_nada)
{
    // A file system without file numbers answers 0: such files must never be taken for one another.
    EXPECT_FALSE(identidade_se_conhecida(7, 0, 0));
    EXPECT_FALSE(identidade_se_conhecida(0, 0));
    // One nonzero part of the file number is enough: the omitted third argument counts as 0, so
    // (7, 1) yields {7, 1, 0}.
    EXPECT_EQ(identidade_se_conhecida(7, 1), (identidade_arquivo{7, 1, 0}));
    // Testing only the second argument for zero would wrongly reject this one.
    EXPECT_EQ(identidade_se_conhecida(7, 0, 1), (identidade_arquivo{7, 0, 1}));
    // The same file number under a different first value is a different file.
    EXPECT_NE(identidade_se_conhecida(7, 1), identidade_se_conhecida(8, 1));
}

// A Windows listing's entry, by its attributes and reparse tag, and whether what a link leads
// to is a folder; the target is asked for links and junctions only.
TEST(classificar_entrada_windows, por_atributos_e_etiqueta)
{
    constexpr std::uint32_t pasta = 0x10, arquivo = 0x20, reparse = 0x400;
    struct caso {
        const char* o_que;
        std::uint32_t atributos, etiqueta;
        bool alvo_eh_pasta;
        tipo_entrada esperado;
        // Whether the classifier must call the lambda; an unneeded call fails the case even when
        // the type is right.
        bool pergunta_o_alvo;
    };
    // A folder with the reparse attribute, 0x10 | 0x400 = 0x410, and tag 0xA000000C becomes
    // link_para_pasta if the lambda returns true, but arquivo if it returns false, despite its
    // folder bit. With other tags the folder bit alone decides.
    const caso casos[] = {
        {"file", arquivo, 0, false, tipo_entrada::arquivo, false},
        {"folder", pasta, 0, false, tipo_entrada::pasta, false},
        {"a stale tag without the reparse attribute", pasta, 0xA000000C, true, tipo_entrada::pasta, false},
        {"symbolic link to a folder", pasta | reparse, 0xA000000C, true, tipo_entrada::link_para_pasta, true},
        {"symbolic link to a file", arquivo | reparse, 0xA000000C, false, tipo_entrada::arquivo, true},
        {"dangling link marked as a folder", pasta | reparse, 0xA000000C, false, tipo_entrada::arquivo, true},
        {"junction", pasta | reparse, 0xA0000003, true, tipo_entrada::juncao, true},
        {"dangling junction", pasta | reparse, 0xA0000003, false, tipo_entrada::arquivo, true},
        {"cloud placeholder folder", pasta | reparse, 0x9000001A, true, tipo_entrada::pasta, false},
        {"cloud placeholder file", arquivo | reparse, 0x9000001A, false, tipo_entrada::arquivo, false},
        {"deduplicated file", arquivo | reparse, 0x80000013, false, tipo_entrada::arquivo, false},
        {"execution alias", arquivo | reparse, 0x8000001B, false, tipo_entrada::arquivo, false},
        {"WSL link, a name surrogate", arquivo | reparse, 0xA000001D, true, tipo_entrada::arquivo, false},
        {"other name surrogate on a folder", pasta | reparse, 0xA0000099, true, tipo_entrada::pasta, false},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.o_que);
        // Reset for each case, so a call made in an earlier one cannot count here.
        bool perguntou = false;
        EXPECT_EQ(classificar_entrada_windows(c.atributos, c.etiqueta, [&] {
                      perguntou = true;
                      return c.alvo_eh_pasta;
                  }),
                  c.esperado);
        EXPECT_EQ(perguntou, c.pergunta_o_alvo);
    }
}

TEST(nome_inacabado, cada_parte_tem_o_seu_e_so_ele_e_reconhecido)
{
    // A set drops duplicates, so one repeated name among the 100 would leave its size at 99 or
    // less.
    std::set<std::string> nomes;
    for (int i = 0; i < 100; ++i) {
        const std::string nome = nome_inacabado("arquivos_compactados_parte_3.zip", texto_aleatorio());
        EXPECT_TRUE(eh_nome_inacabado(nome)) << nome;
        nomes.insert(nome);
    }
    EXPECT_EQ(nomes.size(), 100u);
    // The single name of earlier versions is a leftover too; nothing else is.
    EXPECT_TRUE(eh_nome_inacabado(".arquivos_compactados_parte_12.zip.parcial"));
    // Near misses: each lacks part of the pattern, and the last has the whole of it after an extra
    // "x", so a match must start at the first character.
    for (const char* outro : {"arquivos_compactados_parte_1.zip", ".arquivos_compactados.em_uso", ".parcial",
                              ".arquivos_compactados_parte_.parcial", "x.arquivos_compactados_parte_1.zip.parcial"})
        EXPECT_FALSE(eh_nome_inacabado(outro)) << outro;
}

}  // namespace
}  // namespace zumbrelo
