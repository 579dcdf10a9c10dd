#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formato_zip.hpp"
#include "saida_bufferizada.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// What an entry's headers say about it before its data is compressed.
struct descricao_entrada {
    std::string caminho;  // the file's path, for a failure's text
    std::string nome;     // slash-separated, UTF-8
    std::uint16_t flags = 0;
    data_hora_dos quando;
    std::uint32_t modo = 0;
    bool zip64_local = false;  // sizes in the local header's ZIP64 field
};

// The general-purpose flags for an entry named `nome`; throws erro_lote naming `caminho`
// when no entry can have that name (too long, or not UTF-8).
[[nodiscard]] std::uint16_t flags_do_nome(const std::string& nome, const std::string& caminho);

// Describes the open file at `caminho` as an entry named `nome`; throws erro_lote naming
// `caminho` when its time stamp has no MS-DOS form.
[[nodiscard]] descricao_entrada descrever_entrada(std::string caminho, std::string nome, std::uint16_t flags,
                                                  const estado_arquivo& estado);

// Writes one ZIP archive: each entry's local header and Deflate data in the order given,
// then the central directory and the end record on fechar().
//
// The destructor closes an archive left open by a failure, writing its central directory,
// so it stays a valid archive of the entries completed until then, unless writing the archive file itself is what failed: then the
// file is left as far as it got.
class escritor_zip {
public:
    // Creates the archive file, replacing any file of that name.
    explicit escritor_zip(std::string caminho);
    ~escritor_zip();
    escritor_zip(const escritor_zip&) = delete;
    escritor_zip& operator=(const escritor_zip&) = delete;

    // The archive file itself, so that it is never read as one of its own entries.
    [[nodiscard]] const identidade_arquivo& identidade() const { return identidade_; }

    // An entry: iniciar_entrada, then its Deflate data in order, piece by piece, each with
    // the CRC-32 and the size of the input it came from, then concluir_entrada. An entry
    // begun and never completed (its file failed) is dropped by the next iniciar_entrada or
    // by fechar, leaving no trace.
    void iniciar_entrada(descricao_entrada entrada);
    void acrescentar(std::span<const std::uint8_t> comprimido, std::uint32_t crc, std::uint64_t original);
    void concluir_entrada();

    // Writes the central directory and the end record and closes the file.
    void fechar();

private:
    struct entrada_aberta {
        descricao_entrada descricao;
        std::uint64_t inicio;  // where its local header is
        std::uint32_t crc = 0;
        std::uint64_t comprimido = 0;
        std::uint64_t original = 0;
    };

    void descartar_entrada_aberta();
    void gravar_diretorio_e_fim();

    saida_bufferizada saida_;
    identidade_arquivo identidade_;
    std::optional<entrada_aberta> aberta_;
    bytes diretorio_;  // the central directory, built as entries are completed
    std::uint64_t entradas_ = 0;
    bool fechado_ = false;
};

}  // namespace zumbrelo
