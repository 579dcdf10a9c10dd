#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zumbrelo {

enum class tipo_entrada {
    arquivo,          // anything that is not a folder, dangling links included
    pasta,            // a real folder, to be entered
    link_para_pasta,  // a symbolic link to a folder: neither a file nor entered
    juncao,           // a Windows directory junction: entered like a folder, unless it leads
                      // back to a folder that is being visited
};

// One entry of a listing; its name is the listing's, valid for as long as the listing is.
struct entrada_pasta {
    std::string_view nome;
    tipo_entrada tipo;
};

// A folder's entries in the order listed, their names one after another in one buffer: a folder
// of thousands costs a few allocations, not one a name, and the thread that lists it ahead frees
// nothing of it into another thread's heap name by name.
class entradas_pasta {
    struct fim_da_entrada {
        std::size_t fim;  // where its name ends in nomes_
        tipo_entrada tipo;
    };

public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = entrada_pasta;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = entrada_pasta;

        iterator(const entradas_pasta* de, std::size_t i) : de_(de), i_(i) {}
        entrada_pasta operator*() const { return (*de_)[i_]; }
        iterator& operator++()
        {
            ++i_;
            return *this;
        }
        iterator operator++(int)
        {
            const iterator antes = *this;
            ++i_;
            return antes;
        }
        bool operator==(const iterator& outro) const { return i_ == outro.i_; }

    private:
        const entradas_pasta* de_ = nullptr;
        std::size_t i_ = 0;
    };

    entradas_pasta() = default;
    entradas_pasta(std::initializer_list<entrada_pasta> entradas)
    {
        for (const entrada_pasta& e : entradas) adicionar(e.nome, e.tipo);
    }

    void adicionar(std::string_view nome, tipo_entrada tipo)
    {
        nomes_ += nome;
        fins_.push_back({nomes_.size(), tipo});
    }

    [[nodiscard]] std::size_t size() const { return fins_.size(); }
    [[nodiscard]] entrada_pasta operator[](std::size_t i) const
    {
        const std::size_t inicio = i == 0 ? 0 : fins_[i - 1].fim;
        return {std::string_view(nomes_).substr(inicio, fins_[i].fim - inicio), fins_[i].tipo};
    }
    [[nodiscard]] iterator begin() const { return {this, 0}; }
    [[nodiscard]] iterator end() const { return {this, fins_.size()}; }

private:
    std::string nomes_;
    std::vector<fim_da_entrada> fins_;
};

}  // namespace zumbrelo
