#include "pastas_escolhidas.hpp"

namespace zumbrelo {

std::string pasta_origem_selecionada;
std::string pasta_destino_selecionada;

}  // namespace zumbrelo
