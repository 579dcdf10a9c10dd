#pragma once

#include <filesystem>

#include "leitor_zip.hpp"

namespace zumbrelo::teste {

// Reads the archive with our strict parser and, on Linux, has the independent readers test
// it too; each refusal is a test failure. Returns what the parser read (nothing if it refused).
zip_lido validar_zip(const std::filesystem::path& zip);

}  // namespace zumbrelo::teste
