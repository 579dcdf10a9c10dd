#include "coleta.hpp"

#include <vector>

#include "caminhos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

lista_caminhos coletar_arquivos(const std::string& origem)
{
    lista_caminhos arquivos;
    // Folders still to visit, relative to the origin ("" is the origin itself), kept
    // in reverse so that the back is the next one in depth-first order.
    std::vector<std::string> pendentes{""};
    std::vector<std::string> subpastas;
    while (!pendentes.empty()) {
        const std::string relativo = std::move(pendentes.back());
        pendentes.pop_back();

        const auto entradas = listar_pasta(relativo.empty() ? origem : juntar_caminho(origem, relativo));
        if (!entradas) continue;

        subpastas.clear();
        for (const entrada_pasta& entrada : *entradas) {
            switch (entrada.tipo) {
            case tipo_entrada::arquivo: arquivos.adicionar(juntar_caminho(relativo, entrada.nome)); break;
            case tipo_entrada::pasta: subpastas.push_back(juntar_caminho(relativo, entrada.nome)); break;
            case tipo_entrada::link_para_pasta: break;
            }
        }
        pendentes.insert(pendentes.end(), std::make_move_iterator(subpastas.rbegin()),
                         std::make_move_iterator(subpastas.rend()));
    }
    return arquivos;
}

}  // namespace zumbrelo
