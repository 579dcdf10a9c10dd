#include "validar_zip.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "leitores_externos.hpp"

namespace zumbrelo::teste {

zip_lido validar_zip(const std::filesystem::path& zip)
{
    EXPECT_EQ(recusas_dos_leitores_externos(zip), "") << zip;
    try {
        return ler_zip(zip);
    } catch (const std::exception& e) {
        ADD_FAILURE() << zip << ": " << e.what();
        return {};
    }
}

}  // namespace zumbrelo::teste
