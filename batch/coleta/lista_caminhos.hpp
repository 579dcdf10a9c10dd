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
// Texts may come in groups, one after another (a folder's files): a text may begin one. Each
// text keeps where it ends in its buffer, whether it begins a buffer and whether it begins a
// group; every 16th text, its buffer and its group. Any text's are then those plus the ones
// begun since, counted over at most 15 texts, all added before it.
class textos_em_blocos {
public:
    void adicionar(std::string_view texto, bool comeca_grupo = false)
    {
        if (texto.size() > mascara_fim) throw std::length_error("textos_em_blocos: um texto longo demais");
        const bool comeca = blocos_.empty() || blocos_.back().capacidade - blocos_.back().usado < texto.size();
        if (comeca) {
            const std::size_t capacidade = std::max(tamanho_bloco, texto.size());
            // Not zeroed: each page is touched once, by the texts written into it.
            blocos_.push_back({std::make_unique_for_overwrite<char[]>(capacidade), capacidade});
        }
        grupos_ += comeca_grupo ? 1 : 0;
        if (fins_.size() % por_ancora == 0)
            ancoras_.push_back({static_cast<std::uint32_t>(blocos_.size() - 1), static_cast<std::uint32_t>(grupos_)});
        bloco& b = blocos_.back();
        b.usado = static_cast<std::size_t>(std::copy(texto.begin(), texto.end(), b.dados.get() + b.usado) - b.dados.get());
        fins_.push_back(static_cast<std::uint32_t>(b.usado) | (comeca ? comeca_bloco : 0) |
                        (comeca_grupo ? comeca_grupo_ : 0));
    }

    [[nodiscard]] std::size_t tamanho() const { return fins_.size(); }

    // Text `i`, and how many groups were begun up to it, its own included.
    struct texto_no_grupo {
        std::string_view texto;
        std::size_t grupos;
    };
    [[nodiscard]] texto_no_grupo com_grupo(std::size_t i) const
    {
        const ancora& a = ancoras_[i / por_ancora];
        std::size_t bloco = a.bloco;
        std::size_t grupos = a.grupos;
        for (std::size_t j = i / por_ancora * por_ancora + 1; j <= i; ++j) {
            if (fins_[j] & comeca_bloco) ++bloco;
            if (fins_[j] & comeca_grupo_) ++grupos;
        }
        const std::size_t fim = fins_[i] & mascara_fim;
        const std::size_t inicio = (fins_[i] & comeca_bloco) != 0 ? 0 : fins_[i - 1] & mascara_fim;
        return {{blocos_[bloco].dados.get() + inicio, fim - inicio}, grupos};
    }
    [[nodiscard]] std::string_view operator[](std::size_t i) const { return com_grupo(i).texto; }

private:
    static constexpr std::size_t tamanho_bloco = 1 << 20;
    static constexpr std::size_t por_ancora = 16;
    static constexpr std::uint32_t comeca_bloco = 1u << 31;
    static constexpr std::uint32_t comeca_grupo_ = 1u << 30;
    static constexpr std::uint32_t mascara_fim = comeca_grupo_ - 1;

    struct bloco {
        std::unique_ptr<char[]> dados;
        std::size_t capacidade = 0;
        std::size_t usado = 0;  // the adding thread's alone: readers go by fins_
    };
    struct ancora {
        std::uint32_t bloco;
        std::uint32_t grupos;  // begun up to its text, that one included
    };

    vetor_estavel<bloco> blocos_;
    vetor_estavel<std::uint32_t> fins_;  // each text's end in its buffer, and its two flags
    vetor_estavel<ancora> ancoras_;      // for every por_ancora-th text
    std::size_t grupos_ = 0;             // the adding thread's alone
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
// its path, written once, and are a group among the names: a file costs its name and a little
// over four bytes however deep it lies.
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
    void adicionar(std::string_view nome) { nomes_.adicionar(nome, std::exchange(primeiro_da_pasta_, false)); }

    [[nodiscard]] std::size_t tamanho() const { return nomes_.tamanho(); }

    [[nodiscard]] caminho_relativo operator[](std::size_t i) const
    {
        const auto [nome, pastas] = nomes_.com_grupo(i);
        return {caminhos_das_pastas_[pastas - 1], nome};
    }
    [[nodiscard]] std::string_view nome(std::size_t i) const { return nomes_[i]; }
    // The folder file `i` was listed in, as it was then.
    [[nodiscard]] const std::optional<identidade_arquivo>& pasta_listada(std::size_t i) const
    {
        return identidades_[nomes_.com_grupo(i).grupos - 1];
    }

private:
    textos_em_blocos caminhos_das_pastas_;  // one for each folder with files
    vetor_estavel<std::optional<identidade_arquivo>> identidades_;  // the same
    textos_em_blocos nomes_;                // each folder's files a group
    bool primeiro_da_pasta_ = false;        // the adding thread's alone
};

}  // namespace zumbrelo
