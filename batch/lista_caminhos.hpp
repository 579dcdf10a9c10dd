#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zumbrelo {

// An append-only list of paths kept in one buffer, so that a million gathered files
// cost their characters and one offset each rather than a string object apiece.
class lista_caminhos {
public:
    void adicionar(std::string_view caminho)
    {
        dados_ += caminho;
        fins_.push_back(dados_.size());
    }

    [[nodiscard]] std::size_t tamanho() const { return fins_.size(); }

    [[nodiscard]] std::string_view operator[](std::size_t i) const
    {
        const std::size_t inicio = i == 0 ? 0 : fins_[i - 1];
        return std::string_view(dados_).substr(inicio, fins_[i] - inicio);
    }

private:
    std::string dados_;
    std::vector<std::size_t> fins_;
};

}  // namespace zumbrelo
