#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lista_caminhos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// A folder the walk could not list: its path and the system's message.
struct pasta_nao_lida {
    std::string caminho;
    std::string motivo;
};

struct coletados {
    lista_caminhos arquivos;  // each with the folder it was listed in
    std::vector<pasta_nao_lida> nao_lidas;  // in the order the walk met them
};

// Whether the file `nome` in the folder at `pasta` is left out of the list.
using filtro_arquivos = std::function<bool(const std::string& pasta, std::string_view nome)>;
// Told on the walk's thread each time a folder's files have been added to the list.
using aviso_de_pasta = std::function<void(const coletados&)>;

// Every file below `origem`, at any depth, as paths relative to it (platform separator), but
// those that `deixar_de_fora` (when given) leaves out; folders are listed through `sistema`,
// several at once while listings wait for the device (listagens_adiante), with the same result.
//
// Depth first, each folder before its subfolders: a folder's files in listing order,
// then each subfolder in listing order, completely before the next. Links to folders
// are not entered, nor is a folder that has become one by the time it is opened; everything
// that is not a folder counts as a file. A folder that can't
// be listed is skipped with everything below it, the origin too: that is no failure, but it
// is told in `nao_lidas`.
// Each folder waiting its turn holds its parent open, but only so many at any depth: the rest
// open their parent again by its path, checked to be the folder listed there.
// A junction is entered like a folder, except when it leads back to the folder holding it
// or to one above it, the origin's own parents included: that would gather the same files
// again and again.
//
// The full path of an entry is juntar_caminho(origem, relativo), which is exactly the
// folder's path joined with the entry's name; and since the walk only goes down, the
// relative part is also the path left after taking the normalised origin off the
// normalised full path.
//
// The list is gathered into `coleta` as the walk goes, so that others may read it meanwhile
// (`a_cada_pasta` says how far it has come).
void coletar_arquivos(sistema_arquivos& sistema, const std::string& origem, coletados& coleta,
                      const filtro_arquivos& deixar_de_fora, const aviso_de_pasta& a_cada_pasta);
[[nodiscard]] coletados coletar_arquivos(sistema_arquivos& sistema, const std::string& origem,
                                        const filtro_arquivos& deixar_de_fora = nullptr);

}  // namespace zumbrelo
