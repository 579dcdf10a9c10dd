#include "numero_limite.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace zumbrelo {
namespace {

struct caso {
    std::string texto;
    std::optional<std::uint64_t> esperado;
};

constexpr auto maximo = std::numeric_limits<std::uint64_t>::max();

TEST(interpretar_limite, aceita_e_recusa_como_a_janela_exige)
{
    const caso casos[] = {
        // accepted
        {"20000", 20000},
        {"1", 1},
        {"  2\t", 2},
        {"\n\r\v\f 7 \n", 7},
        {"+5", 5},
        {"007", 7},
        {"1_000", 1000},
        {"1_2_3", 123},
        {"\u00A0" "3" "\u3000", 3},                      // no-break space, ideographic space
        {"\u2003" "4" "\u2028", 4},                      // em space, line separator
        {"\uFF11\uFF12", 12},                            // full-width digits
        {"\u0661\u0660", 10},                            // Arabic-Indic digits
        {"\U0001D7CF", 1},                               // mathematical bold digit one
        {"1\u0662", 12},                                 // scripts may mix
        {"\U00011F53\U0001E4F9", 39},                    // Kawi three, Nag Mundari nine (Unicode 15)
        {"18446744073709551615", maximo},                // 2^64 - 1
        {"18446744073709551616", maximo},                // past 64 bits: simply larger than any count
        {std::string(4299, '0') + "1", 1},               // 4300 digits, leading zeros included
        {"+" + std::string(4300, '9'), maximo},
        // refused
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"-0", std::nullopt},
        {"+0", std::nullopt},
        {"-3", std::nullopt},
        {"-" + std::string(30, '9'), std::nullopt},
        {"10.5", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1 000", std::nullopt},
        {"1,000", std::nullopt},
        {"12a", std::nullopt},
        {"abc", std::nullopt},
        {"+-1", std::nullopt},
        {"++1", std::nullopt},
        {"+", std::nullopt},
        {"_1", std::nullopt},
        {"1_", std::nullopt},
        {"1__0", std::nullopt},
        {"+_1", std::nullopt},
        {"\u00B2", std::nullopt},                        // superscript two: a digit, not decimal (No)
        {"\u2167", std::nullopt},                        // Roman numeral eight (Nl)
        {"\u200B" "5", std::nullopt},                    // zero-width space is no white space
        {"1\u00A02", std::nullopt},                      // inner blank
        {std::string(4300, '0') + "1", std::nullopt},    // 4301 digits
        {std::string("5\0", 2), std::nullopt},
        {"\xFF" "5", std::nullopt},                      // not UTF-8
        {"\xC2" "5", std::nullopt},                      // truncated sequence
        {"\xEF\xBC", std::nullopt},                      // truncated full-width digit
    };
    for (const caso& c : casos)
        EXPECT_EQ(interpretar_limite(c.texto), c.esperado) << "texto: \"" << c.texto.substr(0, 40) << '"';
}

}  // namespace
}  // namespace zumbrelo
