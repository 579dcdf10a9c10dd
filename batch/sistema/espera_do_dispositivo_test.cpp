#include "espera_do_dispositivo.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace zumbrelo {
namespace {

TEST(espera_do_dispositivo, julga_pelo_quarto_das_chamadas_da_janela)
{
    struct caso {
        const char* o_que;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> contagens;  // calls, of which waited
        bool espera;
    };
    const std::vector<caso> casos = {
        {"nada contado", {}, false},
        {"três esperas não bastam", {{3, 3}}, false},
        {"quatro, todas as chamadas", {{1, 1}, {1, 1}, {1, 1}, {1, 1}}, true},
        {"quatro de dezesseis", {{12, 0}, {4, 4}}, true},
        {"quatro de vinte", {{16, 0}, {4, 4}}, false},
        {"da memória, uma de vez em quando", {{63, 1}, {63, 1}, {63, 1}, {63, 1}, {63, 1}}, false},
        {"uma janela com menos de um quarto desfaz", {{8, 8}, {248, 55}}, false},
        {"uma janela com um quarto mantém", {{8, 8}, {248, 56}}, true},
        {"a janela seguinte julga de novo", {{8, 8}, {248, 0}, {4, 4}}, true},
    };
    for (const caso& c : casos) {
        espera_do_dispositivo julgamento;
        for (const auto& [feitas, esperaram] : c.contagens) julgamento.contar(feitas, esperaram);
        EXPECT_EQ(julgamento.espera(), c.espera) << c.o_que;
    }
}

}  // namespace
}  // namespace zumbrelo
