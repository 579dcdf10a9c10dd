// How a batch is stored on every core.
//
// Roles. N worker threads and the caller's thread. Any worker may read, but one at a time:
// the one that sets `lendo_` takes the next run of files or the current file's next block,
// so items enter `fila_` in list order and the order of the archive comes from that alone.
// Any worker compresses any item waiting in `a_comprimir_`, several at once. The caller,
// in guardar(), is the one writer: it takes items from the front of `fila_` only, so it
// writes strictly in list order.
//
// An item's way: read (ler_item, outside the lock) → pushed to `fila_` and, unless it holds
// no block, to `a_comprimir_` → taken by a worker and compressed (outside the lock) →
// marked `pronto` → written and freed by the caller. An item is freed only once `pronto`, and
// a worker compressing one holds no lock, so the raw pointers in `a_comprimir_` stay valid:
// only the caller frees, and only what no worker still points at.
//
// Memory. Two rules bound what waits: reading stops while `em_uso_` (the capacity of every
// buffer an item holds, its paths and names, and a fixed charge per item and per block) is
// at the budget, unless `fila_` is empty, when the item read is the one the writer waits for,
// so a full budget never stalls; and a worker reads only while fewer items wait to be
// compressed than there are workers, which keeps read-ahead to about one item per worker.
// Left uncounted: the block pool (reserva_blocos, at most 2 × workers + 4 spare buffers),
// each worker's zlib state, the item a worker is reading into, and the archive's own buffers.
//
// How a batch ends. `fim_do_lote` or `falha` in the last item read sets
// `leitura_terminada_`: no worker reads again. The caller returns on `fim_do_lote`, or
// rethrows `falha` when it reaches that item, after writing everything before it. Either
// way encerrar_lote() clears `lote_aberto_`, drops what no worker has taken and waits until
// no worker reads or compresses; a worker finding `lote_aberto_` cleared drops what it read.
// `parar_` ends the workers themselves, when the object goes.

#include "compactacao_paralela.hpp"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace zumbrelo {
namespace {

// The bookkeeping of an item and of each of its blocks, so that empty files are bounded too
// (their paths and names are counted as they are).
constexpr std::size_t custo_fixo_item = 256;
constexpr std::size_t custo_fixo_parte = 1024;

// How many small files travel together: enough that meeting costs little beside them, few
// enough that the workers share the batch evenly.
constexpr std::size_t partes_por_item = 64;
constexpr std::size_t bytes_por_item = 256 * 1024;

}  // namespace

unsigned trabalhadores_padrao()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

compactacao_paralela::compactacao_paralela(unsigned trabalhadores, std::size_t orcamento)
    : numero_trabalhadores_(std::max(1u, trabalhadores)),
      orcamento_(orcamento),
      reserva_(2 * std::size_t{numero_trabalhadores_} + 4)  // enough for the blocks in the workers' hands
{
    try {
        for (unsigned i = 0; i < numero_trabalhadores_; ++i) trabalhadores_.emplace_back([this] { trabalhar(); });
    } catch (...) {
        parar_trabalhadores();
        throw;
    }
}

compactacao_paralela::~compactacao_paralela() { parar_trabalhadores(); }

void compactacao_paralela::parar_trabalhadores()
{
    {
        const std::lock_guard trava(mutex_);
        parar_ = true;
    }
    ha_trabalho_.notify_all();
    for (std::thread& t : trabalhadores_) t.join();
}

bool compactacao_paralela::pode_ler() const
{
    return lote_aberto_ && !leitura_terminada_ && !lendo_ && (fila_.empty() || em_uso_ < orcamento_);
}

// The caller waits only for the item at the front, or, giving up on a batch, for the workers
// to let go of it: waking it for anything else would cost a switch per item for nothing.
void compactacao_paralela::avisar_se_na_frente(const item& t)
{
    if (!lote_aberto_ || fila_.front().get() == &t) ha_progresso_.notify_one();
}

void compactacao_paralela::trabalhar()
{
    std::optional<compressor_deflate> compressor;  // made on first use, so its failure is a block's
    std::unique_lock trava(mutex_);
    for (;;) {
        ha_trabalho_.wait(trava, [&] { return parar_ || !a_comprimir_.empty() || pode_ler(); });
        if (parar_) return;
        // Reading comes first while fewer items wait than there are workers to take them.
        if (pode_ler() && a_comprimir_.size() < numero_trabalhadores_) {
            lendo_ = true;
            trava.unlock();
            std::unique_ptr<item> novo = ler_item();
            trava.lock();
            lendo_ = false;
            if (!lote_aberto_) {  // the caller gave up on the batch meanwhile
                ha_progresso_.notify_one();
                continue;
            }
            item& t = *novo;
            em_uso_ += t.custo;
            fila_.push_back(std::move(novo));
            if (t.falha || t.fim_do_lote) leitura_terminada_ = true;
            if (t.pronto) {
                avisar_se_na_frente(t);
            } else {
                a_comprimir_.push_back(&t);
                ha_trabalho_.notify_one();
            }
        } else {
            item& t = *a_comprimir_.front();
            a_comprimir_.pop_front();
            ++comprimindo_;
            trava.unlock();
            comprimir(t, compressor);
            trava.lock();
            --comprimindo_;
            const std::size_t custo = custo_de(t);
            em_uso_ = em_uso_ - t.custo + custo;
            t.custo = custo;
            t.pronto = true;
            avisar_se_na_frente(t);
        }
    }
}

// The next blocks of the batch in list order: the current file's next block, or the first
// blocks of the next files, leaving out the file that the archive replaces. A failure ends the batch's reading.
std::unique_ptr<compactacao_paralela::item> compactacao_paralela::ler_item()
{
    auto t = std::make_unique<item>();
    leitura& l = leitura_;
    std::size_t lidos = 0;
    try {
        while (t->partes.size() < partes_por_item && lidos < bytes_por_item) {
            if (!l.atual) {
                if (l.proximo == l.quantidade) {
                    t->fim_do_lote = true;
                    break;
                }
                arquivo_lote a = (*l.arquivo)(l.proximo++);
                const std::uint16_t flags = flags_do_nome(a.nome, a.caminho);
                leitor_blocos leitor(a.caminho, reserva_);
                if (l.substituido->eh(a.caminho, leitor.arquivo())) continue;
                l.entrada = descrever_entrada(std::move(a.caminho), std::move(a.nome), flags, leitor.estado());
                l.atual.emplace(std::move(leitor));
            }
            bloco_lido bloco = l.atual->proximo();
            const parte& p = t->partes.emplace_back(parte{std::exchange(l.entrada, std::nullopt), std::move(bloco), {}});
            lidos += p.bloco.dados.size();
            if (!p.bloco.final) break;
            l.atual.reset();
        }
    } catch (...) {
        l.atual.reset();
        t->falha = std::current_exception();
    }
    t->pronto = t->partes.empty();
    t->custo = custo_de(*t);
    return t;
}

std::size_t compactacao_paralela::custo_de(const item& t)
{
    std::size_t custo = custo_fixo_item;
    for (const parte& p : t.partes) {
        custo += custo_fixo_parte + p.bloco.dados.capacity() + p.bloco.dicionario.capacity() + p.comprimido.capacity();
        // A file's path and entry name, which may run to many kilobytes each.
        if (p.entrada) custo += p.entrada->caminho.capacity() + p.entrada->nome.capacity();
    }
    return custo;
}

void compactacao_paralela::comprimir(item& t, std::optional<compressor_deflate>& compressor)
{
    for (std::size_t i = 0; i < t.partes.size(); ++i) {
        try {
            if (!compressor) compressor.emplace();
            parte& p = t.partes[i];
            bloco_lido& b = p.bloco;
            p.original = b.dados.size();
            p.crc = static_cast<std::uint32_t>(crc32(0, b.dados.data(), static_cast<uInt>(b.dados.size())));
            if (b.dados.size() == tamanho_bloco) p.comprimido = reserva_.tomar();
            compressor->comprimir_bloco(b.dados, b.dicionario, b.final, p.comprimido);
            reserva_.devolver(std::move(b.dados));
            b.dados = buffer_bloco();
            b.dicionario = buffer_bloco();
        } catch (...) {
            // This block fails before anything after it, the reading's own failure included.
            t.partes.resize(i);
            t.falha = std::current_exception();
            return;
        }
    }
}

std::uint64_t compactacao_paralela::guardar(escritor_zip& zip, std::uint64_t quantidade,
                                            const std::function<arquivo_lote(std::uint64_t)>& arquivo)
{
    {
        const std::lock_guard trava(mutex_);
        leitura_ = leitura{.arquivo = &arquivo, .quantidade = quantidade, .substituido = &zip.substituido()};
        lote_aberto_ = true;
        leitura_terminada_ = false;
    }
    ha_trabalho_.notify_all();
    // However this ends, the workers let go of the batch before the archive is closed.
    struct encerramento {
        compactacao_paralela& c;
        ~encerramento() { c.encerrar_lote(); }
    } encerrar{*this};

    std::uint64_t guardados = 0;
    for (;;) {
        std::unique_ptr<item> t;
        bool liberou_leitura = false;
        {
            std::unique_lock trava(mutex_);
            ha_progresso_.wait(trava, [&] { return !fila_.empty() && fila_.front()->pronto; });
            t = std::move(fila_.front());
            fila_.pop_front();
            const bool estava_cheio = em_uso_ >= orcamento_;
            em_uso_ -= t->custo;
            liberou_leitura = estava_cheio && (em_uso_ < orcamento_ || fila_.empty());
        }
        if (liberou_leitura) ha_trabalho_.notify_one();
        for (parte& p : t->partes) {
            if (p.entrada) zip.iniciar_entrada(std::move(*p.entrada));
            zip.acrescentar(p.comprimido, p.crc, p.original);
            reserva_.devolver(std::move(p.comprimido));
            if (p.bloco.final) {
                zip.concluir_entrada();
                ++guardados;
            }
        }
        if (t->falha) std::rethrow_exception(t->falha);
        if (t->fim_do_lote) return guardados;
    }
}

void compactacao_paralela::encerrar_lote()
{
    std::unique_lock trava(mutex_);
    lote_aberto_ = false;
    a_comprimir_.clear();
    ha_progresso_.wait(trava, [&] { return !lendo_ && comprimindo_ == 0; });
    fila_.clear();
    em_uso_ = 0;
    leitura_ = leitura{};  // closes a file left part-read
}

}  // namespace zumbrelo
