#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "formato_zip.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// The archive file (a part written aside until confirmed) behind a write buffer. A header rewrite lands in the buffer while its
// bytes are still there, so a small entry costs no seek; only a large one is patched on disk.
class saida_bufferizada {
public:
    saida_bufferizada(const posse_destino& destino, std::string nome);

    [[nodiscard]] std::uint64_t posicao() const { return gravados_ + buffer_.size(); }

    void escrever(const std::uint8_t* dados, std::size_t tamanho);
    void escrever(const bytes& dados) { escrever(dados.data(), dados.size()); }
    // Overwrites bytes already written at `posicao` (they must lie before posicao()).
    void reescrever(std::uint64_t posicao, const bytes& dados);
    // Drops everything from `posicao` on.
    void truncar(std::uint64_t posicao);
    // Writes out the buffer, lets go of it and flushes the file to the disk: nothing more is
    // written, only confirmar() is left.
    void concluir();
    // Puts the file, complete and on the disk, under its name.
    void confirmar();

private:
    void descarregar();

    std::unique_ptr<arquivo_escrita> arquivo_;
    bytes buffer_;
    std::uint64_t gravados_ = 0;  // bytes already handed to the file
};

}  // namespace zumbrelo
