#pragma once

#include <compare>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compressor_deflate.hpp"
#include "escritor_zip.hpp"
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

// All the cores, or one where the system can't tell.
[[nodiscard]] unsigned trabalhadores_padrao();

// Stores a batch of files into an archive with its reading and its Deflate work spread over
// worker threads, while the calling thread writes. The archive's bytes are those of storing
// the files one by one: each file is cut into blocks (see compressor_deflate), several workers
// read and compress different runs of files at once, and the caller writes what they make
// strictly in list order.
//
// What waits for its turn is held to `orcamento` bytes, whatever the files' sizes; the work
// the caller waits for is always taken, so a full budget never stalls the batch.
class compactacao_paralela {
public:
    static constexpr std::size_t orcamento_padrao = 32 << 20;

    // The files are opened through `sistema`.
    compactacao_paralela(sistema_arquivos& sistema, unsigned trabalhadores, std::size_t orcamento = orcamento_padrao);
    ~compactacao_paralela();
    compactacao_paralela(const compactacao_paralela&) = delete;
    compactacao_paralela& operator=(const compactacao_paralela&) = delete;

    // Stores the files arquivo(0) … arquivo(quantidade - 1) into `zip`, in that order, and
    // returns how many were stored: all of them. `arquivo` is called from several threads at once. On the first failure in list
    // order, throws it: the archive then holds exactly the files before that one, and no thread
    // touches the batch any more. Nothing is read before the call or after it returns.
    std::uint64_t guardar(escritor_zip& zip, std::uint64_t quantidade,
                          const std::function<arquivo_lote(std::uint64_t)>& arquivo);

private:
    // Where a piece of the batch begins: a file, and a block of it. The order of these is the
    // order of the archive, and the numbers that put the workers' items in sequence.
    struct posicao {
        std::uint64_t arquivo = 0;
        std::uint64_t bloco = 0;
        auto operator<=>(const posicao&) const = default;
    };

    // What no worker has taken yet, starting at its key in `a_ler_`: the files up to `fim`,
    // not yet opened, or the rest of a file begun, from its next block on.
    struct trecho {
        std::uint64_t fim = 0;
        std::optional<leitor_blocos> aberto{};
        std::size_t custo = 0;  // its read-ahead, counted against the budget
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

    // What a worker makes of one trecho it took: consecutive blocks in list order (many small
    // files, or one block of a large one), then possibly the failure that stopped it.
    struct item {
        std::vector<parte> partes;
        std::exception_ptr falha;
        posicao seguinte;        // where the next item begins
        std::size_t custo = 0;   // counted against the budget from its reading to its writing
    };

    using trecho_em = std::pair<posicao, trecho>;

    // What one worker read, and what it gives back of the trecho it took.
    struct leitura {
        item feito;
        std::uint64_t arquivos = 0;       // files it read of, whole or a block
        std::uint64_t esperaram = 0;      // of those, the ones whose reads waited for the device
        std::optional<trecho_em> resto;   // the files of the trecho it did not reach
        std::optional<trecho_em> aberto;  // the file it left part-read
    };

    // Worker number `indice`: those past numero_trabalhadores_ read only while reads wait.
    void trabalhar(unsigned indice);
    // Counts the files of an item read and those whose reads waited for the device, which
    // decides whether reads wait (leituras_esperam_).
    void contar_leitura(std::uint64_t arquivos, std::uint64_t esperaram) ZUMBRELO_EXIGE(mutex_);
    // Whether the workers that only read are wanted now.
    [[nodiscard]] bool falta_leitura() const ZUMBRELO_EXIGE(mutex_);
    // Wakes whom a change of falta_leitura() from `faltava` concerns.
    void avisar_se_mudou(bool faltava) ZUMBRELO_EXIGE(mutex_);
    void avisar_que_ha_trecho() ZUMBRELO_EXIGE(mutex_);
    // Starts up to `quantos` more workers, fewer where the system refuses a thread; returns how
    // many it started.
    unsigned iniciar_trabalhadores(unsigned quantos) ZUMBRELO_EXIGE(mutex_);
    [[nodiscard]] bool ha_memoria_para(std::size_t trabalhadores) const;
    void parar_trabalhadores();
    [[nodiscard]] bool pode_tomar() const ZUMBRELO_EXIGE(mutex_);
    trecho_em tomar() ZUMBRELO_EXIGE(mutex_);
    leitura ler(posicao inicio, trecho tomado, pasta_recente& pasta);
    void devolver(std::optional<trecho_em>& t) ZUMBRELO_EXIGE(mutex_);
    // With the worker's own compressor, made on its first block so that its failure is a block's.
    void comprimir(item& t, std::optional<compressor_deflate>& compressor);
    void entregar(posicao inicio, item t) ZUMBRELO_EXIGE(mutex_);
    item proximo_a_escrever();
    // `caminho` is the path of the file whose entry is open in `zip`, kept from item to item.
    void escrever(escritor_zip& zip, item& t, std::string& caminho, std::uint64_t& guardados);
    static std::size_t custo_de(const item& t);
    void contar(std::size_t entra, std::size_t sai) ZUMBRELO_EXIGE(mutex_);
    void encerrar_lote();

    sistema_arquivos& sistema_;
    // That compress at once: as many as asked for, or as the system let be made. Set before
    // any worker looks at it, under the lock.
    unsigned numero_trabalhadores_ ZUMBRELO_GUARDADO_POR(mutex_);
    const unsigned numero_leitores_;  // that may read at once: all the workers
    const std::size_t orcamento_;
    reserva_blocos reserva_;

    // The batch, set by guardar() under the lock before any worker can take part in it, and
    // read by the workers without it while the batch is open.
    const std::function<arquivo_lote(std::uint64_t)>* arquivo_ = nullptr;

    mutex_anotado mutex_;
    std::condition_variable ha_trabalho_;   // for the workers that compress
    std::condition_variable ha_progresso_;  // for the caller
    std::condition_variable ha_espera_;     // for the workers that only read
    std::map<posicao, trecho> a_ler_ ZUMBRELO_GUARDADO_POR(mutex_);  // taken lowest first
    std::map<posicao, item> lidos_ ZUMBRELO_GUARDADO_POR(mutex_);    // read by those that only read, to compress
    std::map<posicao, item> prontos_ ZUMBRELO_GUARDADO_POR(mutex_);  // compressed, waiting for the writer
    posicao a_escrever_ ZUMBRELO_GUARDADO_POR(mutex_);  // where the item the writer waits for begins
    // The earliest item known to fail: nothing after it is read.
    std::optional<posicao> falha_ ZUMBRELO_GUARDADO_POR(mutex_);
    // What broke a worker outside any file (no memory left).
    std::exception_ptr falha_geral_ ZUMBRELO_GUARDADO_POR(mutex_);
    std::size_t em_uso_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;  // the budget taken by what is read and not written
    unsigned ocupados_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;   // workers holding an item of the batch
    // Whether reads wait for the device, judged over windows of items read (contar_leitura).
    bool leituras_esperam_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    std::uint64_t arquivos_na_janela_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    std::uint64_t esperas_na_janela_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    bool lote_aberto_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    bool parar_ ZUMBRELO_GUARDADO_POR(mutex_) = false;
    // The workers that only read are made the first time reads wait; these many were.
    unsigned so_leem_ ZUMBRELO_GUARDADO_POR(mutex_) = 0;
    bool so_leem_feitos_ ZUMBRELO_GUARDADO_POR(mutex_) = false;

    // Added to under the lock until parar_ is set; joined after.
    std::vector<std::thread> trabalhadores_;
};

}  // namespace zumbrelo
