#pragma once

#include <utility>

namespace zumbrelo {

// Owns one system handle (a file descriptor, a HANDLE, a directory stream) and closes it when
// it goes, on every path; move-only. `Politica` gives the handle's type, its empty value
// (`vazia()`) and how one is closed (`fechar(h)`, true when the system reports no failure).
template <class Politica>
class alca {
public:
    using tipo = typename Politica::tipo;

    alca() = default;
    explicit alca(tipo h) : h_(h) {}
    ~alca()
    {
        if (valida()) Politica::fechar(h_);
    }
    alca(alca&& outra) noexcept : h_(std::exchange(outra.h_, Politica::vazia())) {}
    alca& operator=(alca&& outra) noexcept
    {
        alca(std::move(outra)).trocar(*this);
        return *this;
    }

    [[nodiscard]] bool valida() const { return h_ != Politica::vazia(); }
    [[nodiscard]] tipo get() const { return h_; }

    // Closes now and says whether the system reported a failure in closing, which for a file
    // being written can be the first word of a write that failed.
    [[nodiscard]] bool fechar() { return Politica::fechar(std::exchange(h_, Politica::vazia())); }

    // Gives the handle up to another owner, without closing it.
    [[nodiscard]] tipo soltar() { return std::exchange(h_, Politica::vazia()); }

private:
    void trocar(alca& outra) noexcept { std::swap(h_, outra.h_); }

    tipo h_ = Politica::vazia();
};

}  // namespace zumbrelo
