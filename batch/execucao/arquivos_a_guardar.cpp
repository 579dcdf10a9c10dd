#include "arquivos_a_guardar.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "caminhos.hpp"
#include "nomes_do_destino.hpp"

namespace zumbrelo {

void partes_na_lista::ver(const lista_caminhos& arquivos)
{
    for (; vistos_ < arquivos.tamanho(); ++vistos_)
        if (const auto numero = numero_da_parte(arquivos.nome(vistos_))) achadas_.push_back({vistos_, *numero});
}

arquivos_a_guardar::arquivos_a_guardar(sistema_arquivos& sistema, const lista_caminhos& arquivos,
                                       const partes_na_lista& partes, divisao_em_partes divisao,
                                       const std::string& origem, const std::string& destino)
    : total_(arquivos.tamanho())
{
    std::map<std::uint64_t, std::optional<identidade_arquivo>> no_destino;  // what stands under each part's name
    // Whether the file found as part `p` is what stands under that name in the destination.
    const auto eh_a_parte = [&](const parte_na_lista& p) {
        auto [parte, nova] = no_destino.try_emplace(p.numero);
        if (nova) parte->second = sistema.identidade_de_caminho(juntar_caminho(destino, nome_zip(p.numero)));
        return parte->second && sistema.identidade_de_caminho(juntar_caminho(origem, arquivos[p.indice].juntado())) == parte->second;
    };
    // Each pass takes the files found in list order, each in the batch it falls in as the list
    // is cut now. A batch that holds its own part leaves the first such file out, and the rest of
    // that batch waits for the next pass, as the files after it have moved. The last pass, where
    // nothing is left out, also finds each batch that holds the part the batch before it
    // replaces: it stores it as that one leaves it.
    for (bool mudou = true; mudou;) {
        mudou = false;
        esperam_.clear();
        std::uint64_t ja_deixou = 0;  // the batch (from 1) that left a file out in this pass
        for (const parte_na_lista& p : partes.achadas()) {
            if (std::binary_search(deixados_.begin(), deixados_.end(), p.indice)) continue;
            const std::uint64_t lote = divisao.parte_de(guardado(p.indice));
            if (lote == ja_deixou) continue;
            if (p.numero == lote && eh_a_parte(p)) {
                deixar_de_fora(p.indice);
                mudou = true;
                ja_deixou = lote;
            } else if (p.numero + 1 == lote && (esperam_.empty() || esperam_.back() != lote) && eh_a_parte(p)) {
                esperam_.push_back(lote);
            }
        }
    }
}

std::uint64_t arquivos_a_guardar::original(std::uint64_t j) const
{
    return j + static_cast<std::uint64_t>(std::upper_bound(antes_.begin(), antes_.end(), j) - antes_.begin());
}

std::uint64_t arquivos_a_guardar::guardado(std::uint64_t i) const
{
    return i - static_cast<std::uint64_t>(std::lower_bound(deixados_.begin(), deixados_.end(), i) - deixados_.begin());
}

bool arquivos_a_guardar::espera_a_anterior(std::uint64_t n) const
{
    return std::binary_search(esperam_.begin(), esperam_.end(), n);
}

void arquivos_a_guardar::deixar_de_fora(std::uint64_t i)
{
    deixados_.insert(std::upper_bound(deixados_.begin(), deixados_.end(), i), i);
    antes_.clear();
    for (std::size_t r = 0; r < deixados_.size(); ++r) antes_.push_back(deixados_[r] - r);
}

}  // namespace zumbrelo
