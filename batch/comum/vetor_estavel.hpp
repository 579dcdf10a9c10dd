#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <memory>

namespace zumbrelo {

// A vector that never moves what it holds: elements live in chunks of 1,024, 2,048, 4,096, …
// made as they are needed and never grown. So another thread may read an element while more
// are added, as long as it learnt of that element through a lock (or another release) taken
// after it was added; only size() and back() are the adding thread's alone.
template <class T>
class vetor_estavel {
public:
    void push_back(T valor)
    {
        const lugar l = lugar_de(tamanho_);
        if (!pedacos_[l.pedaco]) pedacos_[l.pedaco] = std::make_unique<T[]>(std::size_t{primeiro} << l.pedaco);
        pedacos_[l.pedaco][l.indice] = std::move(valor);
        ++tamanho_;
    }

    [[nodiscard]] std::size_t size() const { return tamanho_; }
    [[nodiscard]] bool empty() const { return tamanho_ == 0; }
    [[nodiscard]] const T& operator[](std::size_t i) const
    {
        const lugar l = lugar_de(i);
        return pedacos_[l.pedaco][l.indice];
    }
    [[nodiscard]] T& operator[](std::size_t i)
    {
        const lugar l = lugar_de(i);
        return pedacos_[l.pedaco][l.indice];
    }
    [[nodiscard]] T& back() { return (*this)[tamanho_ - 1]; }

private:
    static constexpr unsigned bits_primeiro = 10;
    static constexpr std::size_t primeiro = std::size_t{1} << bits_primeiro;

    struct lugar {
        unsigned pedaco;
        std::size_t indice;
    };
    // Chunk p holds the elements from primeiro × (2^p − 1) on.
    static lugar lugar_de(std::size_t i)
    {
        const std::size_t deslocado = i + primeiro;
        const unsigned pedaco = static_cast<unsigned>(std::bit_width(deslocado)) - 1 - bits_primeiro;
        return {pedaco, deslocado - (primeiro << pedaco)};
    }

    std::array<std::unique_ptr<T[]>, 8 * sizeof(std::size_t) - bits_primeiro> pedacos_;
    std::size_t tamanho_ = 0;
};

}  // namespace zumbrelo
