#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formato_zip.hpp"
#include "saida_bufferizada.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

// What an entry's headers say about it before its data is compressed.
struct descricao_entrada {
    std::string nome;  // slash-separated, UTF-8
    std::uint16_t flags = 0;
    data_hora_dos quando;
    std::uint32_t modo = 0;
    bool zip64_local = false;  // sizes in the local header's ZIP64 field
};

// The general-purpose flags for an entry named `nome`: bit 11 for UTF-8 beyond ASCII, none
// for ASCII or (on Unix) for a name that is no UTF-8, stored as its bytes. Throws erro_lote
// naming `caminho` when no entry can have that name (too long, or a Windows name with an
// unpaired surrogate).
[[nodiscard]] std::uint16_t flags_do_nome(const std::string& nome, const std::string& caminho);

// Describes the open file at `caminho` as an entry named `nome`; throws erro_lote naming
// `caminho` when its time stamp has no MS-DOS form.
[[nodiscard]] descricao_entrada descrever_entrada(std::string nome, std::uint16_t flags, const estado_arquivo& estado,
                                                  std::string_view caminho);

// Whole entries laid out one after another by the thread that compressed them, so that the one
// writer copies them as they stand: each entry's local header, with its CRC and sizes, then its
// data, in `dados`; their central records in `registros`, each with its local header's offset
// counted from the start of `dados`, which only the writer can move to where they land.
struct entradas_montadas {
    bytes dados;
    bytes registros;
    std::uint64_t quantas = 0;
};

// Lays out, after those in `montadas`, the entry described by `entrada` whose data, all of it,
// is `comprimido`, Deflate from `original` bytes with that CRC-32. The bytes are those
// iniciar_entrada, acrescentar and concluir_entrada write for it.
void montar_entrada(entradas_montadas& montadas, const descricao_entrada& entrada, std::uint32_t crc,
                    std::span<const std::uint8_t> comprimido, std::uint64_t original);

// The entry's file grew while it was read past what its headers, laid out without ZIP64 from
// the size it had, can describe: a failure of that file, which the caller names. Its text
// waits for the file's path after it.
class erro_entrada_cresceu : public std::runtime_error {
public:
    erro_entrada_cresceu() : std::runtime_error("O arquivo cresceu durante a leitura além do que seu cabeçalho ZIP comporta:") {}
};

// The central directory as entries are completed, in buffers of 1 MiB that are never grown: a
// part of thousands of entries never copies it into a larger buffer, and the buffers one part
// frees are the size the next takes again.
class diretorio_em_blocos {
public:
    // A buffer with room for `tamanho` more bytes at its end, for one record.
    [[nodiscard]] bytes& com_espaco(std::size_t tamanho)
    {
        if (blocos_.empty() || blocos_.back().capacity() - blocos_.back().size() < tamanho)
            blocos_.emplace_back().reserve(std::max(tamanho_buffer, tamanho));
        return blocos_.back();
    }
    [[nodiscard]] std::uint64_t tamanho() const
    {
        std::uint64_t soma = 0;
        for (const bytes& b : blocos_) soma += b.size();
        return soma;
    }
    [[nodiscard]] const std::vector<bytes>& blocos() const { return blocos_; }
    void liberar() { std::vector<bytes>().swap(blocos_); }

private:
    static constexpr std::size_t tamanho_buffer = 1 << 20;
    std::vector<bytes> blocos_;
};

// Writes one ZIP archive: each entry's local header and Deflate data in the order given,
// then the central directory and the end record on fechar().
//
// The archive is written aside and appears under its name only when fechar() succeeds; an
// archive destroyed before that is discarded, and whatever stood under the name stays. After a
// file's failure the caller may still close it, valid, with the entries completed until then;
// after a failure of the archive file itself only discarding is left.
//
// States, checked at every call (a call out of turn is a logic_error): between entries, inside
// an entry, concluded, closed, and failed (the archive file failed under a write).
class escritor_zip {
public:
    // Begins the archive that will replace any file named `nome` in the held destination.
    escritor_zip(const posse_destino& destino, std::string nome);
    escritor_zip(const escritor_zip&) = delete;
    escritor_zip& operator=(const escritor_zip&) = delete;


    // An entry: iniciar_entrada, then its Deflate data in order, piece by piece, each with
    // the CRC-32 and the size of the input it came from, then concluir_entrada. An entry
    // begun and never completed (its file failed) is dropped by the next iniciar_entrada or
    // by fechar, leaving no trace.
    void iniciar_entrada(descricao_entrada entrada);
    void acrescentar(std::span<const std::uint8_t> comprimido, std::uint32_t crc, std::uint64_t original);
    // Throws erro_entrada_cresceu, the entry left open, when its file grew past its headers.
    void concluir_entrada();
    // Whole entries at once, laid out by montar_entrada: the same bytes as the three calls above
    // for each. Drops an entry left incomplete first, as iniciar_entrada does.
    void gravar_entradas(const entradas_montadas& montadas);

    // Drops an entry left incomplete, writes the central directory and the end record and
    // flushes the archive to the disk: it is complete aside, and holds no buffer any more; only
    // fechar() is left.
    void concluir();
    // Concludes the archive, unless it was, and puts it, complete and on the disk, under its name.
    void fechar();

private:
    struct entrada_aberta {
        descricao_entrada descricao;
        std::uint64_t inicio;  // where its local header is
        std::uint32_t crc = 0;
        std::uint64_t comprimido = 0;
        std::uint64_t original = 0;
    };

    enum class estado { entre_entradas, em_entrada, concluido, fechado, falhou };

    void exigir(bool permitido, const char* chamada) const;
    template <class F> void gravando(F&& operacao);
    void descartar_entrada_aberta();
    void gravar_diretorio_e_fim();

    saida_bufferizada saida_;
    std::optional<entrada_aberta> aberta_;
    bytes cabecalho_;  // the local header being written
    diretorio_em_blocos diretorio_;
    bytes registro_;  // the central record being laid out
    std::uint64_t entradas_ = 0;
    estado estado_ = estado::entre_entradas;
};

}  // namespace zumbrelo
