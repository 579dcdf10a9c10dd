#include "vetor_estavel.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace zumbrelo {
namespace {

TEST(vetor_estavel, guarda_cada_valor_e_nao_o_move_ao_crescer)
{
    // Across the first chunks' ends (1,024, 3,072, 7,168, …): each value where it was put, read
    // through the same address as before the rest was added.
    vetor_estavel<std::size_t> v;
    std::vector<const std::size_t*> enderecos;
    for (std::size_t i = 0; i < 20'000; ++i) {
        v.push_back(i * 7);
        enderecos.push_back(&v[i]);
        EXPECT_EQ(v.back(), i * 7);
    }
    ASSERT_EQ(v.size(), 20'000u);
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i], i * 7) << i;
        EXPECT_EQ(&v[i], enderecos[i]) << i;
    }
}

}  // namespace
}  // namespace zumbrelo
