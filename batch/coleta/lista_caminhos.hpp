#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "caminhos.hpp"

namespace zumbrelo {

// An append-only list of paths kept in a few large buffers, so that a million gathered files
// cost their characters and one number each rather than a string object apiece. A buffer is
// never grown once made: a path that doesn't fit begins the next one, so nothing is copied
// again and every page is touched once.
class lista_caminhos {
public:
    // Adds juntar_caminho(pasta, nome), written straight into the list's buffer.
    void adicionar(std::string_view pasta, std::string_view nome)
    {
        std::string& bloco = bloco_com_espaco(tamanho_juntado(pasta, nome));
        acrescentar_juntado(bloco, pasta, nome);
        fins_.push_back((std::uint64_t{blocos_.size() - 1} << 32) | bloco.size());
    }

    [[nodiscard]] std::size_t tamanho() const { return fins_.size(); }

    [[nodiscard]] std::string_view operator[](std::size_t i) const
    {
        const std::uint64_t bloco = fins_[i] >> 32;
        const std::size_t fim = fins_[i] & 0xFFFFFFFF;
        const std::size_t inicio = i > 0 && fins_[i - 1] >> 32 == bloco ? fins_[i - 1] & 0xFFFFFFFF : 0;
        return std::string_view(blocos_[bloco]).substr(inicio, fim - inicio);
    }

private:
    static constexpr std::size_t tamanho_bloco = 1 << 20;

    std::string& bloco_com_espaco(std::size_t tamanho)
    {
        if (blocos_.empty() || blocos_.back().capacity() - blocos_.back().size() < tamanho) {
            blocos_.emplace_back().reserve(std::max(tamanho_bloco, tamanho));
        }
        return blocos_.back();
    }

    std::vector<std::string> blocos_;
    std::vector<std::uint64_t> fins_;  // each path's buffer (high 32 bits) and where it ends there
};

}  // namespace zumbrelo
