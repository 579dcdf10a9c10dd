#pragma once

#include <filesystem>

#include "leitor_zip.hpp"

namespace zumbrelo::teste {

// Reads the archive with our strict parser and has it tested by the independent readers
// (on Linux);
// each refusal is a test failure. Returns what the parser read (nothing if it refused).
zip_lido validar_zip(const std::filesystem::path& zip);

}  // namespace zumbrelo::teste
