#pragma once

// The little the run needs from the file system, with one implementation per platform.
// Every handle is closed by its destructor; every failure is an erro_lote naming the path.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alca.hpp"
#include "data_hora.hpp"
#include "entradas_pasta.hpp"
#include "erro_lote.hpp"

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

// How an entry of a Windows listing counts for the walk, from what the listing gives: its
// attributes (FILE_ATTRIBUTE_*) and, when it is a reparse point, its tag (IO_REPARSE_TAG_*).
// Only symbolic links and junctions are links, counted by what they lead to, which
// `alvo_eh_pasta` is asked then and only then (false when it can't be reached); any other
// reparse point (a cloud placeholder, a deduplicated file, an execution alias, a WSL link) is
// what its own attributes say. Platform-neutral, so that its rules are tested everywhere.
[[nodiscard]] tipo_entrada classificar_entrada_windows(std::uint32_t atributos, std::uint32_t etiqueta,
                                                       const std::function<bool()>& alvo_eh_pasta);

// Which file a path leads to: the device (volume) and the file's number on it, which on
// Windows may take 128 bits. Where the system can't tell, there is no identity (nullopt), which
// equals nothing: two files of unknown identity are never taken for one.
struct identidade_arquivo {
    std::uint64_t dispositivo = 0;
    std::uint64_t numero = 0;
    std::uint64_t numero_alto = 0;
    bool operator==(const identidade_arquivo&) const = default;
};

// A folder the walk has listed, kept open while its subfolders wait their turn: each is opened
// through it by its name, never by its path, so that a folder swapped for a link after it was
// listed is seen as the link it has become. On Windows it holds nothing and paths are used.
struct pasta_aberta {
    alca_arquivo alca;
};

// The entries of a folder in the order the file system gives them, without "." and "..";
// or, when the folder can't be listed (also when the listing breaks off part way), the
// system's message saying why, and no entries.
struct listagem {
    entradas_pasta entradas;
    std::optional<std::string> falha;
    std::shared_ptr<const pasta_aberta> pasta;  // for opening its subfolders, when it has one
    bool esperou = false;  // whether listing it waited for the device
    std::optional<identidade_arquivo> identidade = std::nullopt;  // which folder was listed, where known
    // The failure is the run's own and no fault of the folder's: the process, or the system,
    // has as many files open as it may (falta_de_descritores).
    bool sem_descritores = false;
};

// A folder opened again by its path for listing its subfolders (`pasta`), or why it could not
// be (`falha`): also when it is no longer the folder the walk listed there.
struct pasta_reaberta {
    std::shared_ptr<const pasta_aberta> pasta;
    std::optional<std::string> falha;
    bool sem_descritores = false;  // as in a listing
};

// The identity of a file numbered (numero_alto, numero) on `dispositivo`; none for the number
// 0, which is what a file system without file numbers answers (Windows' FILE_ID_INFO on FAT or
// some shares).
[[nodiscard]] std::optional<identidade_arquivo> identidade_se_conhecida(std::uint64_t dispositivo,
                                                                       std::uint64_t numero,
                                                                       std::uint64_t numero_alto = 0);

struct estado_arquivo {
    std::uint64_t tamanho = 0;
    std::int64_t modificado_em = 0;  // seconds since the epoch, fraction dropped
    std::uint32_t modo = 0;          // type and permission bits, as the platform reports them
};

// The folder of the file last opened for reading, kept so that the next file of the same
// folder is opened by its name alone: the system then doesn't walk the whole path again for
// every file (POSIX: the folder held open), nor is the path's long form built again (Windows:
// the folder's \\?\ form). One for each thread that reads.
struct pasta_recente {
    std::string caminho;
    alca_arquivo alca;
    std::optional<identidade_arquivo> identidade;  // the folder it was checked to be, if any
    std::wstring longo;
};

// A regular file open for reading; its status is taken from the open handle, so it
// describes exactly the file that is read. Anything else (FIFO, device, socket) is refused
// when opened, as reading it might never end.
class arquivo_leitura {
public:
    virtual ~arquivo_leitura() = default;

    [[nodiscard]] virtual const estado_arquivo& estado() const = 0;
    // Fills up to `tamanho` bytes, fewer only at the end of the file: where a read stops short
    // at the size the status gave, that is the end, without a further read to find nothing.
    [[nodiscard]] virtual std::size_t ler(unsigned char* destino, std::size_t tamanho) = 0;
    // Asks the system to start reading the next `tamanho` bytes from where reading stands, so
    // that they are on their way while what was read is worked on; it doesn't wait for them.
    virtual void pedir_adiante(std::size_t tamanho) = 0;
    // Whether a read since the last time this was asked had to wait for the device, its data
    // not in memory yet; always where the file system can't tell (a network file system), as
    // its reads may always wait.
    [[nodiscard]] virtual bool esperou_pelo_dispositivo() = 0;
    // Throws, naming the file, when it may have changed while it was read, so that what was read
    // may be partly old and partly new: when its status now differs from the one taken when it
    // was opened (its size, modification or change time), and, where its times prove nothing
    // (too recent, tempos_recentes, or no change time of its own, sem_alteracao_propria), when
    // reading it again from its start gives other bytes; that second reading begins only once
    // the clock has passed the file's times by a tick (esperar_que_os_tempos_provem), and the
    // status is taken again after it. Call it once the end was read.
    virtual void conferir_inalterado() = 0;
    // Lets go of the file while its reading waits to go on, perhaps on another thread, whose
    // descriptor table need not be this one's (tabela_de_descritores_propria): POSIX closes the
    // descriptor. retomar() opens it again by its path, through `pasta` (the calling thread's),
    // and goes on where reading stood, once it is the same file with the same status as when it
    // was first opened; otherwise it throws, naming it, as conferir_inalterado would. Nothing
    // else may be asked of it in between.
    virtual void soltar() = 0;
    virtual void retomar(pasta_recente& pasta) = 0;
};

// Gives the calling thread a descriptor table of its own, holding only the standard three,
// where the system can (Linux): the files it opens are then opened and closed without the lock
// that the process's threads otherwise all take for it, which on many cores and small files is
// a good part of the run. A descriptor must then never pass to another thread: a file whose
// reading goes on elsewhere is let go of first (arquivo_leitura::soltar).
void tabela_de_descritores_propria();
// The cores this process may run on (taskset, a container's cpuset), not all the machine's:
// more threads than those at work on the processor only take turns. At least one.
[[nodiscard]] unsigned nucleos_do_processo();
// ThreadSanitizer takes a descriptor's number to name one file for the whole process: the same
// number in two threads' tables would look to it like one file closed under another thread.
// Under it, tabela_de_descritores_propria() does nothing.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool sob_thread_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool sob_thread_sanitizer = true;
#else
inline constexpr bool sob_thread_sanitizer = false;
#endif
#else
inline constexpr bool sob_thread_sanitizer = false;
#endif

// A time as a file system keeps it: seconds since the epoch, and the nanoseconds past them.
struct instante {
    std::int64_t segundos = 0;
    std::uint32_t nanos = 0;
};

// The system's clock now, as an instante.
[[nodiscard]] instante instante_atual();

// Whether a file whose modification and change times were `modificado` and `alterado` when its
// status was taken, after `antes` on the system's clock, may still be written without either
// time moving. A write within the same tick of the file system's clock leaves them as they were
// (whole seconds on ext4 with small inodes and on SFTP shares, two on FAT), so only a time at
// least a tick older than the status proves that any later write moves it. The tick is taken
// as 2 s where neither time has nanoseconds (the file system keeps none, or says nothing
// finer), and as 1 s where one has, with a quarter of a second more for the lag of the file
// system's clock behind the system's.
[[nodiscard]] bool tempos_recentes(instante modificado, instante alterado, instante antes);

// Sleeps until the system's clock has passed the times by a tick as tempos_recentes takes it,
// so that any write from then on moves one of them: a second reading begun only then proves
// that the bytes it gives were the file's. At once for times more than a few seconds ahead of
// the clock (a file dated in the future, a server's clock ahead), which waiting would not pass.
void esperar_que_os_tempos_provem(instante modificado, instante alterado);

// What a file system's type tells of its change time.
enum class alteracao_no_sistema {
    propria,         // its own, moved by every write even when the modification time is put back
    nenhuma,         // none kept at all (FAT, exFAT)
    talvez_copiada,  // FUSE: each says what it likes; sshfs gives the modification time again
};

// Whether a file's change time tells nothing its modification time doesn't, so that a writer
// who puts the modification time back leaves no trace in the status: the file system keeps
// none, or gives it equal to the modification time in whole seconds (an SFTP share, which
// keeps only those) or, on FUSE, to the nanosecond. A file just written on ext4 also has both
// equal to the nanosecond, and a change time of its own nonetheless: equality alone tells
// nothing there.
[[nodiscard]] bool sem_alteracao_propria(instante modificado, instante alterado, alteracao_no_sistema sistema);

// What was read of a file, summed as it went (CRC-32 and length), so that a second reading from
// its start can tell whether it gave the same bytes.
class soma_lida {
public:
    void somar(const unsigned char* dados, std::size_t tamanho);
    // Whether reading the file again through `ler_em` (up to `tamanho` bytes at `posicao`, fewer
    // only at its end) gives exactly the bytes summed, and nothing after them.
    [[nodiscard]] bool mesma_leitura(
        const std::function<std::size_t(std::uint64_t posicao, unsigned char* destino, std::size_t tamanho)>& ler_em) const;

private:
    std::uint32_t crc_ = 0;
    std::uint64_t tamanho_ = 0;
};

// A part written aside, in the held destination, under a temporary name of its own that no
// other run can pick (nome_inacabado), and put under its name by confirmar() only once it is
// complete and on the disk, while it is still open. Until then whatever stands under the name
// stays as it was; a part given up (destroyed without confirmar(), or confirmar() failing)
// takes its temporary file with it. The part is the user's, and nobody may read it who could
// not read the regular file it replaces; one that the user or the folder's owner left keeps its
// owner (where the run may set it) and its bits.
class arquivo_escrita {
public:
    virtual ~arquivo_escrita() = default;

    // Appends at the current end.
    virtual void escrever(const unsigned char* dados, std::size_t tamanho) = 0;
    // Overwrites bytes already written, leaving the end where it is.
    virtual void escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho) = 0;
    // Cuts the file to `tamanho` bytes and carries on writing from there.
    virtual void truncar(std::uint64_t tamanho) = 0;
    // Flushes the file to the disk, reporting what closing it would report: nothing more is
    // written to it.
    virtual void gravar_no_disco() = 0;
    // Then renames it over its final name (which replaces a link or a FIFO standing there as
    // itself) and closes it.
    virtual void confirmar() = 0;
};

// The destination, held by one run from before it touches anything until it ends, so that a
// second run into the same folder (another window, another user, another machine on a share
// whose file system carries locks) is refused at once. The hold is a lock on a mark file in
// the folder, `nome_marca`, which the system lets go when the run ends however it ends, kill
// and power cut included; the mark is removed when the run lets go.
class posse_destino {
public:
    virtual ~posse_destino() = default;

    [[nodiscard]] virtual const std::string& caminho() const = 0;
    // Whether the file `nome` in the folder `pasta`, met by the walk when the destination lies
    // inside the origin, is the destination's own and no file to store: the mark that holds it
    // (this run's, told by its text, which holds through any other mount of the folder, or a
    // killed run's that this run holds as it is), or a part that a killed run left unfinished
    // there and nobody may remove.
    [[nodiscard]] virtual bool eh_do_destino(const std::string& pasta, std::string_view nome) const = 0;
    // Removes the unfinished parts that killed runs left in the folder: a run writing one holds
    // a lock on it besides the folder's. Nothing is said when the folder can't be listed (a drop
    // box): a leftover stays, and as every part has a name of its own, it is in nobody's way.
    virtual void remover_partes_abandonadas() const = 0;
    // Throws, before anything is written, when the file under the part's name `nome` can't be
    // replaced by this user: a folder with the sticky bit (a shared folder) keeps another
    // user's file from being renamed over.
    virtual void verificar_substituivel(std::string_view nome) const = 0;
    // Begins the part that will stand under `nome` in the folder once confirmed.
    [[nodiscard]] virtual std::unique_ptr<arquivo_escrita> criar_parte(std::string nome) const = 0;
    // Makes the renames done in the folder last through a power cut, also where the folder
    // may be written but not read. Windows flushes each part after its rename instead.
    virtual void sincronizar() const = 0;
};

class erro_destino_ocupado : public erro_lote {
public:
    using erro_lote::erro_lote;
};

// The destination at `caminho` is held through a mark that names a run this machine can't
// check (one on another machine or in a container, or one that was killed there while someone
// holds a lock on its mark): waiting may never end it, so the box names the mark to remove.
[[nodiscard]] erro_lote erro_marca_desconhecida(std::string_view caminho);

// Everything the run asks of the file system, handed to the walk, the pipeline and the run, so
// that a test can stand between them and the system (see sistema_envolto in the tests).
class sistema_arquivos {
public:
    virtual ~sistema_arquivos() = default;

    // Lists the folder named `nome` in the open folder `pai`, or the folder at `caminho` when
    // there is no `pai` (the origin). `caminho` is its whole path, for the messages. A folder
    // that turns out to be a symbolic link when it is opened is not entered and lists as empty.
    [[nodiscard]] virtual listagem listar_pasta(const pasta_aberta* pai, std::string_view nome,
                                                const std::string& caminho) = 0;
    // Which file or folder a path leads to, following links and junctions; nullopt when it
    // can't be told.
    [[nodiscard]] virtual std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) = 0;
    // Opens again the folder at `caminho` that a listing found to be `identidade`, for listing
    // its subfolders through it; refused when the path now leads to another folder.
    [[nodiscard]] virtual pasta_reaberta reabrir_pasta(const std::string& caminho,
                                                       const identidade_arquivo& identidade) = 0;
    // Opens the regular file at `caminho` from its folder, held in `pasta` for the files after
    // it. When `pasta_listada` is given, that folder must be the one the walk listed: a folder
    // on the way swapped since for a link, a junction or another folder is refused, so nothing
    // outside what the walk entered is read. The file itself may be a link to a file.
    [[nodiscard]] virtual std::unique_ptr<arquivo_leitura> abrir_para_ler(
        const std::string& caminho, const std::optional<identidade_arquivo>& pasta_listada, pasta_recente& pasta) = 0;
    // Takes hold of the destination folder. Throws erro_destino_ocupado when another run holds
    // it, and erro_lote with the system's message when the folder can't be written.
    [[nodiscard]] virtual std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) = 0;
};

// The platform's own file system.
[[nodiscard]] sistema_arquivos& sistema_nativo();

// What a system call's failure code is: errno, or a Windows error (GetLastError()).
using codigo_sistema = std::uint32_t;

// Why the system said no, as UTF-8: the run's own Portuguese words for every code it can
// meet, whatever the desktop's language; the system's message only for a code it doesn't know.
[[nodiscard]] std::string mensagem_do_sistema(codigo_sistema codigo);
// Whether the code says that the process, or the whole system, has as many files open as it
// may (EMFILE, ENFILE; ERROR_TOO_MANY_OPEN_FILES): the run's own limit, no file's or folder's.
[[nodiscard]] bool falta_de_descritores(codigo_sistema codigo);

// What the run was doing when the system said no. Those that throw come first, each with the
// words that begin its message; listing and identifying answer their failures instead.
enum class operacao {
    abrir,            // a file opened for reading
    obter_estado,     // its status taken
    ler,
    tomar_destino,
    criar_parte,
    gravar,           // a part's bytes written, or cut back
    gravar_no_disco,  // a part flushed to the disk
    fechar,           // a part closed
    dar_nome,         // a part put under its name
    sincronizar,      // the destination folder made to last
    listar,           // a folder listed: the listing says why not
    identificar,      // which file a path leads to: unknown when it can't be told
};

// A file refused because its folder is no longer the one the walk listed, and the reason a
// folder below such a one is skipped.
[[nodiscard]] erro_lote erro_pasta_trocada(std::string_view caminho);
[[nodiscard]] erro_lote erro_arquivo_alterado(std::string_view caminho);
// The folder at `caminho` could not be listed, for `motivo`, and that stops the run: the run
// itself, not the folder, is at a limit of the system's.
[[nodiscard]] erro_lote erro_listagem(std::string_view caminho, std::string_view motivo);
// A file whose change time moved while it was read, and neither its size nor its modification
// time: its attributes changed (mode, owner, links, extended attributes), and maybe its bytes.
[[nodiscard]] erro_lote erro_arquivo_alterado_talvez_so_atributos(std::string_view caminho);
inline constexpr std::string_view motivo_pasta_trocada =
    "a pasta foi trocada por outra (ou por um link) durante a compactação";

// "<what was being done> "<caminho>": <the system's message for codigo>", for an operation that
// throws.
[[nodiscard]] erro_lote erro_sistema(operacao feita, std::string_view caminho, codigo_sistema codigo);

// The file at `caminho` could not be opened because the process, or the system, has as many
// files open as it may (falta_de_descritores): the run's own limit, no fault of the file's, and
// told so. The run waits for a descriptor that another of its threads gives back before it
// stops for it.
class erro_sem_descritores : public erro_lote {
public:
    erro_sem_descritores(std::string_view caminho, codigo_sistema codigo);
};
// Throws erro_sistema(feita, caminho, codigo), as erro_sem_descritores where it is one.
[[noreturn]] void lancar_erro_sistema(operacao feita, std::string_view caminho, codigo_sistema codigo);

// Whether the file at `caminho` holds exactly `texto`; false also when it can't be read.
[[nodiscard]] bool arquivo_tem_o_texto(const std::string& caminho, std::string_view texto);
// A few random letters and digits, new at every call.
[[nodiscard]] std::string texto_aleatorio();

// The calendar time of `segundos` in the local time zone; nullopt when it has none.
[[nodiscard]] std::optional<data_hora> hora_local(std::int64_t segundos);

}  // namespace zumbrelo
