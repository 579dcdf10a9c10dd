#pragma once

#include <string>
#include <string_view>

#include "plataforma.hpp"

namespace zumbrelo {

enum class estilo_caminho { posix, windows };

inline constexpr estilo_caminho estilo_nativo = em_windows ? estilo_caminho::windows : estilo_caminho::posix;

// The text after the path's last separator: "" for a root or a path ending in a separator.
// In the Windows style both "\" and "/" separate, and a leading drive ("C:") or network
// share ("\\servidor\share") is set aside first, so its root also gives "".
[[nodiscard]] std::string ultimo_componente(std::string_view caminho, estilo_caminho estilo = estilo_nativo);

}  // namespace zumbrelo
