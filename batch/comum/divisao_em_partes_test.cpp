#include "divisao_em_partes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zumbrelo {
namespace {

constexpr std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max();

TEST(divisao_em_partes, onde_cada_parte_comeca_e_acaba_e_quantas_ha)
{
    struct caso {
        std::uint64_t por_parte, parte, inicio, fim;
    };
    for (const caso c : {caso{2, 1, 0, 2}, caso{2, 3, 4, 6}, caso{1, 1, 0, 1}, caso{20'000, 2, 20'000, 40'000},
                         // A limit past any list: the first part holds everything, the next ones begin past the numbers.
                         caso{maximo, 1, 0, maximo}, caso{maximo, 2, maximo, maximo}, caso{maximo / 2 + 1, 3, maximo, maximo},
                         caso{maximo / 2, 3, maximo - 1, maximo}}) {
        SCOPED_TRACE(testing::Message() << c.por_parte << " a parte, parte " << c.parte);
        const divisao_em_partes d(c.por_parte);
        EXPECT_EQ(d.inicio(c.parte), c.inicio);
        EXPECT_EQ(d.fim(c.parte), c.fim);
    }
    const divisao_em_partes de_dois(2);
    EXPECT_EQ(de_dois.parte_de(0), 1u);
    EXPECT_EQ(de_dois.parte_de(1), 1u);
    EXPECT_EQ(de_dois.parte_de(4), 3u);
    for (const auto& [arquivos, partes] : {std::pair<std::uint64_t, std::uint64_t>{0, 0}, {1, 1}, {2, 1}, {5, 3}, {6, 3}})
        EXPECT_EQ(de_dois.quantas(arquivos), partes) << arquivos;
    EXPECT_EQ(divisao_em_partes(maximo).quantas(maximo), 1u);
    EXPECT_EQ(divisao_em_partes(1).quantas(maximo), maximo);
}

}  // namespace
}  // namespace zumbrelo
