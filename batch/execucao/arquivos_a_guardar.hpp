#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "divisao_em_partes.hpp"
#include "lista_caminhos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// A gathered file named as one of the parts, and that part's number.
struct parte_na_lista {
    std::uint64_t indice = 0;  // in the gathered list
    std::uint64_t numero = 0;
};

// The gathered files whose names are parts' names, found as the walk adds them: only those can
// be an earlier run's part, so only they can leave the list and move the files after them.
class partes_na_lista {
public:
    // Looks at the files added to `arquivos` since the last call.
    void ver(const lista_caminhos& arquivos);
    // The files before this one keep their places in the run whatever the rest of the list holds.
    [[nodiscard]] std::uint64_t lugares_certos() const { return achadas_.empty() ? vistos_ : achadas_.front().indice; }
    [[nodiscard]] const std::vector<parte_na_lista>& achadas() const { return achadas_; }

private:
    std::uint64_t vistos_ = 0;
    std::vector<parte_na_lista> achadas_;
};

// The gathered files that the run stores, in order, cut into batches: all of them but an
// earlier run's part that would fall in the batch that replaces it (the destination lies inside
// the origin), which is left out rather than stored inside its own replacement. Once such files
// are left out, the rest is cut anew, until no batch holds the part it replaces; so no part is
// made empty in the place of a good one. Name and identity must both agree, as file numbers are
// not unique on every file system. Decided once, before anything is written, from what stands
// under the parts' names then; only the files `partes` found are looked at.
class arquivos_a_guardar {
public:
    arquivos_a_guardar(sistema_arquivos& sistema, const lista_caminhos& arquivos, const partes_na_lista& partes,
                       divisao_em_partes divisao, const std::string& origem, const std::string& destino);

    [[nodiscard]] std::uint64_t tamanho() const { return total_ - deixados_.size(); }
    // The place in the gathered list of the j-th file stored.
    [[nodiscard]] std::uint64_t original(std::uint64_t j) const;
    // Whether part n holds the part n - 1 replaces.
    [[nodiscard]] bool espera_a_anterior(std::uint64_t n) const;

private:
    // The place among the files stored of file i of the gathered list, which is not left out.
    [[nodiscard]] std::uint64_t guardado(std::uint64_t i) const;
    void deixar_de_fora(std::uint64_t i);

    std::uint64_t total_;
    std::vector<std::uint64_t> deixados_;  // places in the gathered list, in order
    std::vector<std::uint64_t> antes_;     // for each, how many files stored come before it
    std::vector<std::uint64_t> esperam_;   // parts, in order
};

}  // namespace zumbrelo
