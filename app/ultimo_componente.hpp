#pragma once

#include <string>
#include <string_view>

namespace zumbrelo {

enum class estilo_caminho { posix, windows };

#ifdef _WIN32
inline constexpr estilo_caminho estilo_nativo = estilo_caminho::windows;
#else
inline constexpr estilo_caminho estilo_nativo = estilo_caminho::posix;
#endif

// The text after the path's last separator: "" for a root or a path ending in a separator.
// In the Windows style both "\" and "/" separate, and a leading drive ("C:") or network
// share ("\\servidor\share") is set aside first, so its root also gives "".
[[nodiscard]] std::string ultimo_componente(std::string_view caminho, estilo_caminho estilo = estilo_nativo);

}  // namespace zumbrelo
