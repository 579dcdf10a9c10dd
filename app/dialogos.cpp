#include "dialogos.hpp"

namespace zumbrelo {

std::function<std::optional<std::string>(const std::string& titulo)> escolher_pasta;
std::function<void(const caixa_mensagem&)> mostrar_caixa;

}  // namespace zumbrelo
