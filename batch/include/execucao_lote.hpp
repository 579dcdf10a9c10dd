#pragma once

#include <string>

#include "caixa_mensagem.hpp"

namespace zumbrelo {

class sistema_arquivos;

// The whole run behind "2. INICIAR Compactação em LOTE": checks the two folders and the typed
// number, gathers every file below `origem`, writes "arquivos_compactados_parte_N.zip" into
// `destino` with at most that many files each, and returns the one box that tells the outcome.
// Nothing escapes it: every failure ends up as the box's text.
//
// The files are compressed on `trabalhadores` threads besides the caller's (all the cores
// unless told), and more read while reads wait for the device; the archives are the same
// whatever those numbers.
[[nodiscard]] caixa_mensagem executar_lote(const std::string& origem, const std::string& destino,
                                           const std::string& texto_limite, unsigned trabalhadores = 0);

// The same run with the file system reached through `sistema`, which a test may stand between.
[[nodiscard]] caixa_mensagem executar_lote(sistema_arquivos& sistema, const std::string& origem,
                                           const std::string& destino, const std::string& texto_limite,
                                           unsigned trabalhadores = 0);

}  // namespace zumbrelo
