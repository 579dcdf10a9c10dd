/*
 * Joins a description and a quoted path; a colon between them is the caller's to supply.
 */
#include "erro_lote.hpp"

namespace zumbrelo {

erro_lote erro_caminho(std::string_view descricao, std::string_view caminho)
{
    std::string texto(descricao);
    texto += " \"";
    texto += caminho;
    texto += '"';
    return erro_lote(texto);
}

}  // namespace zumbrelo
