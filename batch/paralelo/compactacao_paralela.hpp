#pragma once

#include <atomic>
#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compressor_deflate.hpp"
#include "divisao_em_partes.hpp"
#include "escritor_zip.hpp"
#include "espera_do_dispositivo.hpp"
#include "leitor_blocos.hpp"
#include "reserva_blocos.hpp"
#include "trava.hpp"

namespace zumbrelo {

// One file of a batch: where it is and the name of its entry.
struct arquivo_lote {
    std::string caminho;
    std::string nome;
    std::optional<identidade_arquivo> pasta = std::nullopt;  // the folder the walk listed it in, when known
};

// A run's files in archive order, cut into parts.
struct lote_partes {
    std::uint64_t quantidade = 0;
    divisao_em_partes divisao{1};
    // File i of the run; called from several threads at once.
    std::function<arquivo_lote(std::uint64_t)> arquivo;
    // Whether part n holds a file that part n - 1 replaces: then its files are read only once
    // part n - 1 is in place. None does when empty.
    std::function<bool(std::uint64_t)> espera_a_anterior = {};
};

// Stores a run's files into its archives, part after part, with the reading and the Deflate
// work on threads of their own while the calling thread writes. The archives' bytes are those
// of storing the files one by one: each file is cut into blocks (see compressor_deflate), the
// threads read and compress different runs of files and different blocks at once, and the
// caller writes what they make strictly in list order. While the caller closes a part, the
// next part's files are read and compressed.
//
// What is read and not yet written is held to about `orcamento` bytes, given in archive order:
// a piece is taken only while all that is charged stays under 1¼ times that, but the piece the
// writer waits for is taken whatever is charged, and what a piece turns out to hold once opened
// or compressed is charged on top. The pieces the writer needs next are never kept waiting by
// pieces further on.
class compactacao_paralela {
public:
    // The budget unless told: 32 MiB, or three blocks for each worker where that is more (past
    // ten workers), so that the readers' half of it still holds more than a block ahead of each
    // worker while reads wait for the device.
    static constexpr std::size_t orcamento_minimo = 32 << 20;
    [[nodiscard]] static std::size_t orcamento_para(unsigned trabalhadores);

    // The files are opened through `sistema`; `trabalhadores` compress at once.
    compactacao_paralela(sistema_arquivos& sistema, unsigned trabalhadores)
        : compactacao_paralela(sistema, trabalhadores, orcamento_para(trabalhadores))
    {
    }
    compactacao_paralela(sistema_arquivos& sistema, unsigned trabalhadores, std::size_t orcamento);
    ~compactacao_paralela();
    compactacao_paralela(const compactacao_paralela&) = delete;
    compactacao_paralela& operator=(const compactacao_paralela&) = delete;

    // Begins the run: from now on its first part's files are read ahead of the writing.
    void comecar(lote_partes lote);
    // Begins a run whose list is still being gathered, to be cut as `divisao` says: its files
    // are read ahead only as far as liberar() lets them, and until completar() only a part
    // whose files are all let go of may be stored.
    void comecar_sem_fim(divisao_em_partes divisao, std::function<arquivo_lote(std::uint64_t)> arquivo);
    // The files before `n` keep their places whatever the rest of the list: they may be read
    // ahead, up to the end of the part after the one being stored.
    void liberar(std::uint64_t n);
    // How far the list is sure: the files before this one keep their places. The run's one
    // account of it, which the writer of the parts reads too.
    [[nodiscard]] std::uint64_t certos();
    // The list is complete, with `quantidade` files; `espera_a_anterior` as in lote_partes.
    // Called on the thread that calls guardar_parte(), between two parts.
    void completar(std::uint64_t quantidade, std::function<bool(std::uint64_t)> espera_a_anterior);
    // Stores the next part's files into `zip`, in order, and returns how many were stored: all
    // of them. On the first failure in list order, throws it: the archive then holds exactly the
    // files before that one, and no thread touches the run any more. Nothing is read after the
    // last part is stored. Before completar(), the part must be whole among the files let go of
    // (a logic_error otherwise).
    std::uint64_t guardar_parte(escritor_zip& zip);
    // The run failed elsewhere: nothing more is read, and guardar_parte(), now or next, throws
    // at the next piece it waits for. Called from any thread.
    void interromper();

private:
    // Where a piece of the run begins: a file, and a block of it. The order of these is the
    // order of the archives, and the numbers that put the threads' items in sequence.
    struct posicao {
        std::uint64_t arquivo = 0;
        std::uint64_t bloco = 0;
        auto operator<=>(const posicao&) const = default;
    };

    // A piece nobody has taken yet: the files from its key up to `fim`, not yet opened, or the
    // rest of a file begun, from its next block on.
    struct trecho {
        std::uint64_t fim = 0;
        std::optional<leitor_blocos> aberto{};
    };

    // One block on its way to the archive.
    struct parte {
        std::optional<descricao_entrada> entrada;  // on a file's first block
        std::string caminho;         // the file's path, on its first block, for a failure's text
        bloco_lido bloco;            // its input, given back once compressed
        buffer_bloco comprimido;     // its Deflate data
        std::uint32_t crc = 0;       // of the input
        std::uint64_t original = 0;  // the input's size
    };

    // What a thread makes of one trecho it read: consecutive blocks in list order (many small
    // files, or one block of a large one), then possibly the failure that stopped it.
    struct item {
        // Once compressed, the files whole in one block are laid out here, headers and all,
        // rather than by the one writer, and leave `partes`; they come before what is left there.
        entradas_montadas montadas;
        std::vector<parte> partes;
        std::exception_ptr falha;
        posicao seguinte;  // where the next item begins
    };

    using trecho_em = std::pair<posicao, trecho>;

    // One piece of the run, from the moment its beginning is known to its writing, with what it
    // holds charged to the budget.
    struct trabalho {
        enum class estado {
            a_ler,    // nobody took it: `a_ler` says what it is
            em_maos,  // a thread reads or compresses it outside the lock
            lido,     // read by a reader, waiting for a worker: `feito`
            pronto,   // compressed, waiting for the writer: `feito`
        };
        estado em = estado::a_ler;
        std::size_t carga = 0;
        trecho a_ler{};
        item feito{};
    };
    using tabela = std::map<posicao, trabalho>;

    // What one thread read, and what it gives back of the trecho it took.
    struct leitura {
        item feito;
        std::uint64_t arquivos = 0;       // files it read of, whole or a block
        std::uint64_t esperaram = 0;      // of those, the ones whose reads waited for the device
        std::optional<trecho_em> resto;   // the files of the trecho it did not reach
        std::optional<trecho_em> aberto;  // the file it left part-read
    };

    // The roles; each waits on one condition variable of its own.
    enum class papel { trabalhador, leitor };
    void em_turnos(papel quem);
    // A thread that must wait first lets go of the folder it keeps (`pasta`): where the threads
    // share one descriptor table, the folders of idle threads would otherwise hold descriptors
    // that a reader waits for.
    void esperar_a_vez(papel quem, trava& travada, pasta_recente& pasta) ZUMBRELO_EXIGE(mutex_);
    item proximo_a_escrever();
    // Wakes whichever role can go on now; called at the end of every locked section that
    // changes what they wait for.
    void acordar() ZUMBRELO_EXIGE(mutex_);
    // Moves `liberado_` on as far as the places known and the parts begun let the reading go.
    void estender_leitura() ZUMBRELO_EXIGE(mutex_);

    // What each role waits for: acordar() wakes it for exactly that.
    [[nodiscard]] bool trabalhador_pode_seguir() const ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool leitor_pode_seguir() const ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool leitores_leem() const ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool pode_comprimir() const ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool pode_escrever() const ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool pode_tomar() const ZUMBRELO_EXIGE(mutex_);

    trecho_em tomar() ZUMBRELO_EXIGE(mutex_);
    std::pair<posicao, item> tomar_lido() ZUMBRELO_EXIGE(mutex_);
    leitura ler(posicao inicio, trecho tomado, pasta_recente& pasta);
    std::optional<std::pair<posicao, item>> registrar(posicao inicio, leitura lida) ZUMBRELO_EXIGE(mutex_);
    void devolver(std::optional<trecho_em>& t) ZUMBRELO_EXIGE(mutex_);
    // The piece a thread took at `inicio`, which it brings back.
    tabela::iterator tomado_em(posicao inicio) ZUMBRELO_EXIGE(mutex_);
    // What a thread brings back for the piece it took: `lido` from a reader, `pronto` from a worker.
    void entregar(posicao inicio, item t, trabalho::estado como) ZUMBRELO_EXIGE(mutex_);
    // The first failure in list order: nothing after it is read any more.
    void marcar_falha(posicao inicio) ZUMBRELO_EXIGE(mutex_);
    // With the thread's own compressor, made on its first block so that its failure is a block's;
    // a file whole in one block is compressed into `saida`, the thread's too, and laid out.
    void comprimir(item& t, std::optional<compressor_deflate>& compressor, buffer_bloco& saida);
    // `caminho` is the path of the file whose entry is open in `zip`, kept from item to item.
    void escrever(escritor_zip& zip, item& t, std::string& caminho, std::uint64_t& guardados);
    // Counts the files of an item read and those whose reads waited for the device; makes the
    // readers the first time reads are judged to wait.
    void contar_leitura(std::uint64_t arquivos, std::uint64_t esperaram) ZUMBRELO_EXIGE(mutex_);

    // The budget: what a piece holds, from its taking to its writing.
    void cobrar(trabalho& t, std::size_t custo) ZUMBRELO_EXIGE(mutex_);
    // More for the piece a thread holds at `inicio`, before it reads what that is for; takes the lock.
    void cobrar_mais(posicao inicio, std::size_t mais);
    [[nodiscard]] std::size_t carga_antes(posicao em) const ZUMBRELO_EXIGE(mutex_);
    static std::size_t custo_de(const item& t);
    // What changes the table: a new piece `a_ler`, a piece's state, a piece dropped with its
    // charge (returning the one after it). The indexes follow in the same step.
    trabalho& acrescentar(posicao em, trecho t) ZUMBRELO_EXIGE(mutex_);
    void passar(tabela::iterator no, trabalho::estado para) ZUMBRELO_EXIGE(mutex_);
    tabela::iterator apagar(tabela::iterator no) ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] std::set<posicao>* indice(trabalho::estado e) ZUMBRELO_EXIGE(mutex_);
    // Drops every piece after `depois` (all of them without it) that no thread holds.
    void apagar_soltos(std::optional<posicao> depois) ZUMBRELO_EXIGE(mutex_);

    // Starts up to `quantos` more threads of the role `quem`, fewer where the system refuses one;
    // returns how many it started.
    unsigned iniciar_threads(unsigned quantos, papel quem) ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool ha_memoria_para(std::size_t threads) const;
    void encerrar_lote();

    sistema_arquivos& sistema_;
    const std::size_t orcamento_;
    const std::size_t teto_;  // what all that is charged stays under
    unsigned trabalhadores_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // as many as asked for, or as the system let be made
    unsigned leitores_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;       // made the first time reads waited
    reserva_blocos reserva_;

    mutex_anotado mutex_;
    std::condition_variable ha_trabalho_;
    std::condition_variable ha_o_que_ler_;
    std::condition_variable ha_o_que_escrever_;
    // Those waiting on each, so that nobody is woken for nothing.
    unsigned trabalhadores_parados_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    unsigned leitores_parados_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    bool escritor_parado_ ZUMBRELO_GUARDADO_POR(mutex_) = false;

    // The run, set by comecar_sem_fim() under the lock before any thread can take part in it,
    // its file function read by the readers without it while the run is open; its count and
    // espera_a_anterior are set by completar(), under the lock, and read by the writer.
    lote_partes lote_;
    bool lote_aberto_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    std::uint64_t comecadas_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;   // the parts guardar_parte began
    bool completa_ ZUMBRELO_GUARDADO_POR(mutex_) = false;         // completar() gave the count
    std::uint64_t certos_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;      // files before this one keep their places
    std::uint64_t liberado_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;    // files before this one may be read
    // Every piece of the run not yet written, in archive order: their keys cut the rest of the
    // run into consecutive pieces, and the first is the one the writer waits for.
    tabela trabalhos_ ZUMBRELO_GUARDADO_POR(mutex_);
    // Indexes into it: the keys of the pieces `a_ler`, and of those `lido`, lowest first.
    std::set<posicao> a_ler_ ZUMBRELO_GUARDADO_POR(mutex_);
    std::set<posicao> lidos_ ZUMBRELO_GUARDADO_POR(mutex_);
    std::size_t em_uso_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // the charges' sum
    std::optional<posicao> falha_ ZUMBRELO_GUARDADO_POR(mutex_);
    // What broke a thread outside any file (no memory left).
    std::exception_ptr falha_geral_ ZUMBRELO_GUARDADO_POR(mutex_);
    // Set with interromper()'s failure, read by the compressors without the lock.
    std::atomic<bool> interrompida_{false};
    // The reads finished, each closing or letting go of its files: what a thread waiting for a
    // descriptor waits to see move (com_descritor).
    std::atomic<std::uint64_t> devolvidos_{0};
    unsigned ocupados_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;                  // threads holding a piece or an item
    espera_do_dispositivo leituras_ ZUMBRELO_GUARDADO_POR(mutex_);  // whether reads wait, by the files read
    bool leitores_feitos_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    bool parar_ ZUMBRELO_GUARDADO_POR(mutex_) = false;

    // Added to under the lock until parar_ is set; joined after.
    std::vector<std::thread> threads_;
};

}  // namespace zumbrelo
