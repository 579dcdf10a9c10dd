#pragma once

// The two dialogs the handlers open, as replaceable functions: each front end installs its
// own at start-up, and tests put scripted ones in their place.

#include <functional>
#include <optional>
#include <string>

#include "caixa_mensagem.hpp"

namespace zumbrelo {

// A modal folder chooser with this title; nullopt when the user cancels.
extern std::function<std::optional<std::string>(const std::string& titulo)> escolher_pasta;

// A modal message box with one OK button; returns when the user closes it.
extern std::function<void(const caixa_mensagem&)> mostrar_caixa;

}  // namespace zumbrelo
