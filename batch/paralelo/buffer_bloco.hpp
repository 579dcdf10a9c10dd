#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zumbrelo {

// Leaves the elements that resize() adds uninitialised: a block's buffer is filled by a read or
// by Deflate right after it grows, and zeroing it first would cost as much as filling it.
template <class T>
struct alocador_sem_zeros : std::allocator<T> {
    using std::allocator<T>::allocator;

    template <class U, class... Argumentos>
    void construct(U* p, Argumentos&&... argumentos)
    {
        if constexpr (sizeof...(Argumentos) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Argumentos>(argumentos)...);
    }
};

// The input or the Deflate output of one block.
using buffer_bloco = std::vector<std::uint8_t, alocador_sem_zeros<std::uint8_t>>;

// A file's input is cut into blocks of this size; each is compressed on its own, so that
// blocks of one file go to different threads while the archive's bytes stay the same
// whatever the number of threads.
inline constexpr std::size_t tamanho_bloco = 1 << 20;
// What Deflate can look back at: the input before a block that primes its stream.
inline constexpr std::size_t tamanho_dicionario = 32 * 1024;

}  // namespace zumbrelo
