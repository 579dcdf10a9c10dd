/*
 * Reports both checks as non-fatal gtest failures, so the test carries on after a refusal, with a
 * default zip_lido if our own parser threw.
 */
#include "validar_zip.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#ifndef _WIN32
#include "leitores_externos.hpp"
#endif

namespace zumbrelo::teste {

zip_lido validar_zip(const std::filesystem::path& zip)
{
#ifndef _WIN32  // the independent readers are Linux programs
    EXPECT_EQ(recusas_dos_leitores_externos(zip), "") << zip;
#endif
    try {
        return ler_zip(zip);
    } catch (const std::exception& e) {
        ADD_FAILURE() << zip << ": " << e.what();
        return {};
    }
}

}  // namespace zumbrelo::teste
