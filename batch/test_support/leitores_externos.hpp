#pragma once

#include <filesystem>
#include <string>

namespace zumbrelo::teste {

// Has the archive tested by unzip, 7-Zip, libarchive (bsdtar) and Python's zipfile, each
// decompressing every entry and checking its CRC. Returns "" when all four accept it,
// otherwise what each reader that refused it printed. An archive whose very bytes were
// accepted before, in this build folder, is not tested again.
[[nodiscard]] std::string recusas_dos_leitores_externos(const std::filesystem::path& zip);

}  // namespace zumbrelo::teste
