#include "utf8.hpp"

#include <gtest/gtest.h>

namespace zumbrelo {
namespace {

TEST(wtf8, nomes_do_windows_vao_e_voltam_iguais)
{
    struct caso {
        std::u16string utf16;
        std::string wtf8;
        bool utf8_valido;
    };
    const caso casos[] = {
        {u"fotos", "fotos", true},
        {u"açúcar", "açúcar", true},
        {u"日本語", "日本語", true},
        {u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt", true},  // a surrogate pair is one code point
        {u"a\xD800" u"b", "a\xED\xA0\x80" "b", false},       // unpaired high surrogate
        {u"\xDC00", "\xED\xB0\x80", false},                   // unpaired low surrogate
        {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80", false}, // reversed pair: two lone halves
    };
    for (const caso& c : casos) {
        EXPECT_EQ(wtf8_de_utf16(c.utf16), c.wtf8);
        EXPECT_EQ(utf16_de_wtf8(c.wtf8), c.utf16);
        EXPECT_EQ(eh_utf8_valido(c.wtf8), c.utf8_valido);
    }
    EXPECT_EQ(utf16_de_wtf8("\xFF"), std::nullopt);
    EXPECT_EQ(utf16_de_wtf8("\xC0\x80"), std::nullopt);  // overlong
    // A pair spelled as two three-byte halves: U+1F600 has one spelling, the four-byte one.
    EXPECT_EQ(utf16_de_wtf8("\xED\xA0\xBD\xED\xB8\x80"), std::nullopt);
}

}  // namespace
}  // namespace zumbrelo
