#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zumbrelo {

// A failure of the run. Its text is the whole description shown to the user:
// what was being done, the path involved and, where there is one, the system's own message.
class erro_lote : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<acao> "<caminho>": <system message for codigo>"
[[nodiscard]] erro_lote erro_sistema(std::string_view acao, std::string_view caminho, int codigo);

// "<descricao>: "<caminho>""
[[nodiscard]] erro_lote erro_caminho(std::string_view descricao, std::string_view caminho);

}  // namespace zumbrelo
