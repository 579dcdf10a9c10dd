#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "buffer_bloco.hpp"
#include "reserva_blocos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// One block of a file's input, with what its compression needs to know.
struct bloco_lido {
    buffer_bloco dados;        // [i × tamanho_bloco, (i + 1) × tamanho_bloco) of the file, or what is left
    buffer_bloco dicionario;   // the tamanho_dicionario bytes before it; empty for the first block
    bool final = false; // holds the file's last byte (or is the only block of an empty file)
};

// Reads an open file block by block, in order, from its first byte to the end, as it is at
// the time of reading: the bytes actually read decide the blocks, whatever size the file
// had when it was opened. A full block is known to be the last only once a read finds
// nothing after it, so one block is read ahead.
class leitor_blocos {
public:
    // Reads the open `arquivo`; whole blocks are read into buffers from `reserva`.
    leitor_blocos(std::unique_ptr<arquivo_leitura> arquivo, reserva_blocos& reserva)
        : arquivo_(std::move(arquivo)), reserva_(&reserva)
    {
    }

    [[nodiscard]] const estado_arquivo& estado() const { return arquivo_->estado(); }
    // Whether a read of the file since the last time this was asked had to wait for the device.
    [[nodiscard]] bool esperou() { return arquivo_->esperou_pelo_dispositivo(); }
    // The next block; call only until one comes back final. The final one comes only when the
    // file's status is still the one it had when opened.
    [[nodiscard]] bloco_lido proximo();
    // Lets go of the file between two blocks, and opens it again through the calling thread's
    // `pasta` (see arquivo_leitura::soltar): its next block may be read on another thread.
    void soltar() { arquivo_->soltar(); }
    void retomar(pasta_recente& pasta) { arquivo_->retomar(pasta); }
    // The memory its first block will hold once read, with the one read ahead and the
    // dictionary kept for the next, as the file's status when opened gives its size.
    [[nodiscard]] std::size_t memoria_do_primeiro_bloco() const
    {
        if (estado().tamanho < tamanho_bloco) return static_cast<std::size_t>(estado().tamanho) + 1;
        return 2 * reserva_blocos::capacidade + tamanho_dicionario;
    }
    // The memory it holds between two blocks: the one read ahead, and the dictionary.
    [[nodiscard]] std::size_t retido() const
    {
        return (adiante_ ? adiante_->capacity() : 0) + dicionario_.capacity();
    }

private:
    buffer_bloco ler_bloco();

    std::unique_ptr<arquivo_leitura> arquivo_;
    reserva_blocos* reserva_;
    std::uint64_t lidos_ = 0;
    std::optional<buffer_bloco> adiante_;  // the block after the one last returned, when already read
    buffer_bloco dicionario_;              // the end of the block last returned
};

}  // namespace zumbrelo
