#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "caminhos.hpp"
#include "vetor_estavel.hpp"

namespace zumbrelo {

// An append-only list of paths kept in a few large buffers, so that a million gathered files
// cost their characters and one number each rather than a string object apiece. A buffer is
// never grown once made: a path that doesn't fit begins the next one, so nothing is copied
// again and every page is touched once. Nothing moves once added, so other threads may read
// the paths added before they were told of them (see vetor_estavel) while the list grows.
class lista_caminhos {
public:
    // Adds juntar_caminho(pasta, nome), written straight into the list's buffer.
    void adicionar(std::string_view pasta, std::string_view nome)
    {
        bloco& b = bloco_com_espaco(tamanho_juntado(pasta, nome));
        b.usado = static_cast<std::size_t>(escrever_juntado(b.dados.get() + b.usado, pasta, nome) - b.dados.get());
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
            // Not zeroed: each page is touched once, by the paths written into it.
            blocos_.push_back({std::make_unique_for_overwrite<char[]>(capacidade), capacidade});
        }
        return blocos_.back();
    }

    vetor_estavel<bloco> blocos_;
    vetor_estavel<std::uint64_t> fins_;  // each path's buffer (high 32 bits) and where it ends there
};

}  // namespace zumbrelo
