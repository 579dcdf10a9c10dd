#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace zumbrelo {

// A failure of the run. Its text is the whole description shown to the user: what was being
// done, the path involved and, where there is one, the system's own message, in the user's
// language.
class erro_lote : public std::runtime_error {
public:
    explicit erro_lote(const std::string& texto) : std::runtime_error(texto) {}
};

// A failure of one file being stored (its status, time stamp or name, opening or reading it),
// and not of the archive or the run: the part being written is then closed valid, with the
// files stored before it. Every other failure gives that part up.
class erro_arquivo : public erro_lote {
public:
    explicit erro_arquivo(const erro_lote& falha) : erro_lote(falha) {}
};

// "<descricao>: "<caminho>""
[[nodiscard]] erro_lote erro_caminho(std::string_view descricao, std::string_view caminho);

}  // namespace zumbrelo
