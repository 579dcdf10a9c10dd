#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "caminhos.hpp"
#include "sistema_arquivos.hpp"
#include "vetor_estavel.hpp"

namespace zumbrelo {

// Append-only texts kept in a few large buffers, so that a million of them cost their
// characters and four bytes each rather than a string object apiece. A buffer is never grown
// once made: a text that doesn't fit begins the next one, so nothing is copied again and every
// page is touched once. Nothing moves once added, so other threads may read the texts added
// before they were told of them (see vetor_estavel) while more are added.
//
// Each text keeps where it ends in its buffer, whether it begins one, and a mark of the caller's;
// every 16th text, which buffer it is in. A text's buffer is then that one plus the buffers
// begun since, counted over at most 15 texts, all added before it.
class textos_em_blocos {
public:
    void adicionar(std::string_view texto, bool marcado = false)
    {
        if (texto.size() > mascara_fim) throw std::length_error("textos_em_blocos: um texto longo demais");
        const bool comeca = blocos_.empty() || blocos_.back().capacidade - blocos_.back().usado < texto.size();
        if (comeca) {
            const std::size_t capacidade = std::max(tamanho_bloco, texto.size());
            // Not zeroed: each page is touched once, by the texts written into it.
            blocos_.push_back({std::make_unique_for_overwrite<char[]>(capacidade), capacidade});
        }
        bloco& b = blocos_.back();
        if (fins_.size() % por_ancora == 0) ancoras_.push_back(static_cast<std::uint32_t>(blocos_.size() - 1));
        b.usado = static_cast<std::size_t>(std::copy(texto.begin(), texto.end(), b.dados.get() + b.usado) - b.dados.get());
        fins_.push_back(static_cast<std::uint32_t>(b.usado) | (comeca ? comeca_bloco : 0) | (marcado ? marca : 0));
    }

    [[nodiscard]] std::size_t tamanho() const { return fins_.size(); }

    [[nodiscard]] std::string_view operator[](std::size_t i) const
    {
        std::size_t bloco = ancoras_[i / por_ancora];
        for (std::size_t j = i / por_ancora * por_ancora + 1; j <= i; ++j)
            if (fins_[j] & comeca_bloco) ++bloco;
        const std::size_t fim = fins_[i] & mascara_fim;
        const std::size_t inicio = (fins_[i] & comeca_bloco) != 0 ? 0 : fins_[i - 1] & mascara_fim;
        return {blocos_[bloco].dados.get() + inicio, fim - inicio};
    }
    [[nodiscard]] bool marcado(std::size_t i) const { return (fins_[i] & marca) != 0; }

    static constexpr std::size_t por_ancora = 16;

private:
    static constexpr std::size_t tamanho_bloco = 1 << 20;
    static constexpr std::uint32_t comeca_bloco = 1u << 31;
    static constexpr std::uint32_t marca = 1u << 30;
    static constexpr std::uint32_t mascara_fim = marca - 1;

    struct bloco {
        std::unique_ptr<char[]> dados;
        std::size_t capacidade = 0;
        std::size_t usado = 0;  // the adding thread's alone: readers go by fins_
    };

    vetor_estavel<bloco> blocos_;
    vetor_estavel<std::uint32_t> fins_;     // each text's end in its buffer, and its two flags
    vetor_estavel<std::uint32_t> ancoras_;  // the buffer of every por_ancora-th text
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
// its path, written once, so that a file costs its name and a little over four bytes however deep
// it lies: a folder's first file is marked among the names, and every 16th file keeps its
// folder's place, as textos_em_blocos keeps its buffers.
class lista_caminhos {
public:
    // The files added from now on are those of the folder at `pasta` (relative to the origin),
    // as it was when listed: `identidade`, where known. A folder is begun with its first file
    // (a logic_error otherwise): its files count the folders.
    void nova_pasta(std::string_view pasta, const std::optional<identidade_arquivo>& identidade = std::nullopt)
    {
        if (primeiro_da_pasta_) throw std::logic_error("lista_caminhos: uma pasta sem arquivos");
        caminhos_das_pastas_.adicionar(pasta);
        identidades_.push_back(identidade);
        primeiro_da_pasta_ = true;
    }
    // One more file, of the folder begun last.
    void adicionar(std::string_view nome)
    {
        if (nomes_.tamanho() % textos_em_blocos::por_ancora == 0)
            pastas_das_ancoras_.push_back(static_cast<std::uint32_t>(caminhos_das_pastas_.tamanho() - 1));
        nomes_.adicionar(nome, std::exchange(primeiro_da_pasta_, false));
    }

    [[nodiscard]] std::size_t tamanho() const { return nomes_.tamanho(); }

    [[nodiscard]] caminho_relativo operator[](std::size_t i) const { return {caminhos_das_pastas_[pasta_de(i)], nomes_[i]}; }
    // The folder file `i` was listed in, as it was then.
    [[nodiscard]] const std::optional<identidade_arquivo>& pasta_listada(std::size_t i) const
    {
        return identidades_[pasta_de(i)];
    }

private:
    [[nodiscard]] std::size_t pasta_de(std::size_t i) const
    {
        std::size_t pasta = pastas_das_ancoras_[i / textos_em_blocos::por_ancora];
        for (std::size_t j = i / textos_em_blocos::por_ancora * textos_em_blocos::por_ancora + 1; j <= i; ++j)
            if (nomes_.marcado(j)) ++pasta;
        return pasta;
    }

    textos_em_blocos caminhos_das_pastas_;  // one for each folder with files
    vetor_estavel<std::optional<identidade_arquivo>> identidades_;  // the same
    textos_em_blocos nomes_;                // a folder's first file marked
    vetor_estavel<std::uint32_t> pastas_das_ancoras_;  // the folder of every por_ancora-th file
    bool primeiro_da_pasta_ = false;        // the adding thread's alone
};

}  // namespace zumbrelo
