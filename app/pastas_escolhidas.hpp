#pragma once

#include <string>

namespace zumbrelo {

// The origin and destination folders, exactly as the folder chooser returned them; empty
// while not chosen. They live as long as the program.
extern std::string pasta_origem_selecionada;
extern std::string pasta_destino_selecionada;

}  // namespace zumbrelo
