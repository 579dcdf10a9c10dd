#pragma once

#include <string>

namespace zumbrelo {

enum class tipo_caixa { informacao, aviso, erro };

// The one message box a run ends with: its icon, title and text.
struct caixa_mensagem {
    tipo_caixa tipo;
    std::string titulo;
    std::string texto;

    bool operator==(const caixa_mensagem&) const = default;
};

}  // namespace zumbrelo
