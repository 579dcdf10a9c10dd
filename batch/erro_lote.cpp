/*
 * Builds error texts: erro_caminho quotes the path after the description, and erro_sistema extends
 * that same text with the system's message.
 */
#include "erro_lote.hpp"

#include <system_error>

namespace zumbrelo {

erro_lote erro_caminho(std::string_view descricao, std::string_view caminho)
{
    std::string texto(descricao);
    texto += " \"";
    texto += caminho;
    texto += '"';
    return erro_lote(texto);
}

erro_lote erro_sistema(std::string_view acao, std::string_view caminho, int codigo)
{
    std::string texto = erro_caminho(acao, caminho).what();
    texto += ": ";
    // generic_category reads codigo as an errno value.
    texto += std::generic_category().message(codigo);
    return erro_lote(texto, codigo);
}

}  // namespace zumbrelo
