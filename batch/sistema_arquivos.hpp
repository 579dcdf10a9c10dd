#pragma once

// The little the run needs from the file system, with one implementation per platform.
// Every handle is closed by its destructor; every failure is an erro_lote naming the path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alca.hpp"
#include "data_hora.hpp"

namespace zumbrelo {

// An open file: a HANDLE closed by CloseHandle on Windows, a descriptor closed by close elsewhere.
struct politica_arquivo {
#ifdef _WIN32
    using tipo = void*;
    static tipo vazia() { return reinterpret_cast<tipo>(static_cast<long long>(-1)); }  // INVALID_HANDLE_VALUE
#else
    using tipo = int;
    static tipo vazia() { return -1; }
#endif
    static bool fechar(tipo h);
};
using alca_arquivo = alca<politica_arquivo>;

enum class tipo_entrada {
    arquivo,          // anything that is not a folder, dangling links included
    pasta,            // a real folder, to be entered
    link_para_pasta,  // a symbolic link to a folder: neither a file nor entered
    juncao,           // a Windows directory junction: entered like a folder, unless it leads
                      // back to a folder that is being visited
};

struct entrada_pasta {
    std::string nome;
    tipo_entrada tipo;
};

// The entries of a folder in the order the file system gives them, without "." and "..";
// or, when the folder can't be listed (also when the listing breaks off part way), the
// system's message saying why, and no entries.
struct listagem {
    std::vector<entrada_pasta> entradas;
    std::optional<std::string> falha;
};
[[nodiscard]] listagem listar_pasta(const std::string& caminho);

// Which file a path leads to: the device (volume) and the file's number on it, which on
// Windows may take 128 bits.
struct identidade_arquivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t numero = 0;
    std::uint64_t numero_alto = 0;
    bool operator==(const identidade_arquivo&) const = default;
};

// Which folder a path leads to, following links and junctions; nullopt when it can't be told.
[[nodiscard]] std::optional<identidade_arquivo> identidade_pasta(const std::string& caminho);

struct estado_arquivo {
    std::uint64_t tamanho = 0;
    std::int64_t modificado_em = 0;  // seconds since the epoch, fraction dropped
    std::uint32_t modo = 0;          // type and permission bits, as the platform reports them
};

// The folder of the file last opened for reading, kept open so that the next file of the same
// folder is opened by its name alone: the system then doesn't walk the whole path again for
// every file. One for each thread that reads; on Windows it holds nothing.
struct pasta_recente {
    std::string caminho;
    alca_arquivo alca;
};

// A regular file open for reading; its status is taken from the open handle, so it
// describes exactly the file that is read. Anything else (FIFO, device, socket) is refused
// when opened, as reading it might never end.
class arquivo_leitura {
public:
    arquivo_leitura(std::string caminho, pasta_recente& pasta);

    [[nodiscard]] const estado_arquivo& estado() const { return estado_; }
    // Which file is open. Asked only when a name calls for it: on Windows it costs a call.
    [[nodiscard]] identidade_arquivo identidade() const;
    // Fills up to `tamanho` bytes, fewer only at the end of the file: where a read stops short
    // at the size the status gave, that is the end, without a further read to find nothing.
    [[nodiscard]] std::size_t ler(unsigned char* destino, std::size_t tamanho);

private:
    std::string caminho_;
    alca_arquivo alca_;
    estado_arquivo estado_;
    std::uint64_t lidos_ = 0;
};

// The file that stood under a part's name when the part was begun: the one it replaces.
struct arquivo_substituido {
    std::optional<identidade_arquivo> identidade;  // nullopt when nothing stood there
    std::string nome;                              // the part's file name

    // Whether the gathered file found at `caminho`, open as `arquivo`, is that one. Name and
    // identity must both agree: file IDs are not unique on every file system.
    [[nodiscard]] bool eh(std::string_view caminho, const arquivo_leitura& arquivo) const;
};

// A part written aside: created exclusively under nome_inacabado() of its name, in the same
// folder, and put under `caminho` by confirmar() only once it is complete and on the disk.
// Until then whatever stands at `caminho` stays as it was; a part given up (destroyed without
// confirmar(), or confirmar() failing) takes its temporary file with it.
class arquivo_escrita {
public:
    explicit arquivo_escrita(std::string caminho);
    ~arquivo_escrita();
    arquivo_escrita(const arquivo_escrita&) = delete;
    arquivo_escrita& operator=(const arquivo_escrita&) = delete;

    [[nodiscard]] const arquivo_substituido& substituido() const { return substituido_; }
    // Appends at the current end.
    void escrever(const unsigned char* dados, std::size_t tamanho);
    // Overwrites bytes already written, leaving the end where it is.
    void escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho);
    // Cuts the file to `tamanho` bytes and carries on writing from there.
    void truncar(std::uint64_t tamanho);
    // Flushes the file to the disk, closes it (reporting what closing reports) and renames it
    // over its final name, which replaces a link or a FIFO standing there as itself.
    void confirmar();

private:
    void iniciar_gravacao();

    std::string caminho_;
    std::string temporario_;  // empty once confirmed
    alca_arquivo alca_;
    arquivo_substituido substituido_;
    std::uint64_t fim_ = 0;                // where the next bytes go
    std::uint64_t gravacao_iniciada_ = 0;  // the disk has been asked for everything before this
};

// The name under which the part `nome` is written until it is complete: hidden from a plain
// listing on Unix, and telling a user what it is.
[[nodiscard]] std::string nome_inacabado(std::string_view nome);

// Removes a part's temporary file left behind by a run that was stopped, unless a run is still
// writing it. Nothing is said when it can't be removed.
void remover_se_abandonado(const std::string& caminho);

// Makes the renames done in a folder last through a power cut. On Windows each rename is
// written through already, and this does nothing.
void sincronizar_pasta(const std::string& caminho);

// The calendar time of `segundos` in the local time zone; nullopt when it has none.
[[nodiscard]] std::optional<data_hora> hora_local(std::int64_t segundos);

}  // namespace zumbrelo
