#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compressor_deflate.hpp"
#include "formato_zip.hpp"
#include "saida_bufferizada.hpp"

namespace zumbrelo {

// Writes one ZIP archive: each entry's local header and Deflate data in the order added,
// then the central directory and the end record on fechar().
//
// The destructor closes an archive left open by a failure, writing its central directory,
// so it stays a valid archive of the entries stored until then, unless writing the archive
// file itself is what failed: then the file is left as far as it got.
class escritor_zip {
public:
    // Creates the archive file, replacing any file of that name.
    explicit escritor_zip(std::string caminho);
    ~escritor_zip();
    escritor_zip(const escritor_zip&) = delete;
    escritor_zip& operator=(const escritor_zip&) = delete;

    // Stores the file at `caminho` under `nome` (slash-separated, UTF-8). Returns false and
    // stores nothing when `caminho` is this very archive (a destination inside the origin):
    // reading it while writing it would never end. On a failure of the file being stored,
    // nothing of its entry remains and the archive can still be closed whole.
    bool adicionar_arquivo(const std::string& caminho, const std::string& nome);

    // Writes the central directory and the end record and closes the file.
    void fechar();

private:
    void gravar_diretorio_e_fim();

    saida_bufferizada saida_;
    identidade_arquivo identidade_;
    compressor_deflate compressor_;
    bytes diretorio_;  // the central directory, built as entries are added
    std::uint64_t entradas_ = 0;
    bool fechado_ = false;
    std::vector<std::uint8_t> leitura_ = std::vector<std::uint8_t>(256 * 1024);
};

}  // namespace zumbrelo
