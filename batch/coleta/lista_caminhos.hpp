#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "caminhos.hpp"
#include "sistema_arquivos.hpp"
#include "vetor_estavel.hpp"

namespace zumbrelo {

// Append-only texts kept in a few large buffers, so that a million of them cost their
// characters and one number each rather than a string object apiece. A buffer is never grown
// once made: a text that doesn't fit begins the next one, so nothing is copied again and every
// page is touched once. Nothing moves once added, so other threads may read the texts added
// before they were told of them (see vetor_estavel) while more are added.
class textos_em_blocos {
public:
    void adicionar(std::string_view texto)
    {
        bloco& b = bloco_com_espaco(texto.size());
        b.usado = static_cast<std::size_t>(std::copy(texto.begin(), texto.end(), b.dados.get() + b.usado) - b.dados.get());
        fins_.push_back((std::uint64_t{blocos_.size() - 1} << 32) | b.usado);
    }

    [[nodiscard]] std::size_t tamanho() const { return fins_.size(); }

    [[nodiscard]] std::string_view operator[](std::size_t i) const
    {
        const std::uint64_t bloco = fins_[i] >> 32;
        const std::size_t fim = fins_[i] & 0xFFFFFFFF;
        const std::size_t inicio = i > 0 && fins_[i - 1] >> 32 == bloco ? fins_[i - 1] & 0xFFFFFFFF : 0;
        return {blocos_[bloco].dados.get() + inicio, fim - inicio};
    }

private:
    static constexpr std::size_t tamanho_bloco = 1 << 20;

    struct bloco {
        std::unique_ptr<char[]> dados;
        std::size_t capacidade = 0;
        std::size_t usado = 0;  // the adding thread's alone: readers go by fins_
    };

    bloco& bloco_com_espaco(std::size_t tamanho)
    {
        if (blocos_.empty() || blocos_.back().capacidade - blocos_.back().usado < tamanho) {
            const std::size_t capacidade = std::max(tamanho_bloco, tamanho);
            // Not zeroed: each page is touched once, by the texts written into it.
            blocos_.push_back({std::make_unique_for_overwrite<char[]>(capacidade), capacidade});
        }
        return blocos_.back();
    }

    vetor_estavel<bloco> blocos_;
    vetor_estavel<std::uint64_t> fins_;  // each text's buffer (high 32 bits) and where it ends there
};

// A gathered file's path relative to the origin, as its folder's path ("" for the origin itself)
// and its name.
struct caminho_relativo {
    std::string_view pasta;
    std::string_view nome;

    [[nodiscard]] std::string juntado() const { return juntar_caminho(pasta, nome); }
};

// The gathered files, in the order added, each with the folder it was listed in: readable while
// the list grows, as textos_em_blocos is. The files of a folder, added one after another, share
// its path, written once, so that a file costs its name and two numbers however deep it lies.
class lista_caminhos {
public:
    // The files added from now on are those of the folder at `pasta` (relative to the origin),
    // as it was when listed: `identidade`, where known.
    void nova_pasta(std::string_view pasta, const std::optional<identidade_arquivo>& identidade = std::nullopt)
    {
        caminhos_das_pastas_.adicionar(pasta);
        identidades_.push_back(identidade);
    }
    // One more file, of the folder begun last.
    void adicionar(std::string_view nome)
    {
        nomes_.adicionar(nome);
        pasta_de_.push_back(static_cast<std::uint32_t>(caminhos_das_pastas_.tamanho() - 1));
    }

    [[nodiscard]] std::size_t tamanho() const { return nomes_.tamanho(); }

    [[nodiscard]] caminho_relativo operator[](std::size_t i) const
    {
        return {caminhos_das_pastas_[pasta_de_[i]], nomes_[i]};
    }
    // The folder file `i` was listed in, as it was then.
    [[nodiscard]] const std::optional<identidade_arquivo>& pasta_listada(std::size_t i) const
    {
        return identidades_[pasta_de_[i]];
    }

private:
    textos_em_blocos caminhos_das_pastas_;  // one for each folder with files
    vetor_estavel<std::optional<identidade_arquivo>> identidades_;  // the same
    textos_em_blocos nomes_;
    vetor_estavel<std::uint32_t> pasta_de_;  // for each file, its folder's place in those
};

}  // namespace zumbrelo
