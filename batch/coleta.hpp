#pragma once

#include <string>

#include "lista_caminhos.hpp"

namespace zumbrelo {

// Every file below `origem`, at any depth, as paths relative to it (platform separator).
//
// Depth first, each folder before its subfolders: a folder's files in listing order,
// then each subfolder in listing order, completely before the next. Links to folders
// are not entered; everything that is not a folder counts as a file. A folder that can't
// be listed is skipped with everything below it, the origin too: that is no failure.
//
// The full path of an entry is juntar_caminho(origem, relativo), which is exactly the
// folder's path joined with the entry's name; and since the walk only goes down, the
// relative part is also the path left after taking the normalised origin off the
// normalised full path.
[[nodiscard]] lista_caminhos coletar_arquivos(const std::string& origem);

}  // namespace zumbrelo
