#include "leitor_blocos.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zumbrelo {

buffer_bloco leitor_blocos::ler_bloco()
{
    // Sized from what the file held when opened, plus one byte to see its end in the same
    // read; grown when the file turns out longer.
    const std::uint64_t previsto = estado().tamanho > lidos_ ? estado().tamanho - lidos_ : 0;
    // A file of more than a block: its first two are read as one stretch, the device given
    // both at once rather than a block and then the next.
    if (lidos_ == 0 && previsto > tamanho_bloco) arquivo_->pedir_adiante(2 * tamanho_bloco);
    buffer_bloco bloco = previsto >= tamanho_bloco ? reserva_->tomar() : buffer_bloco();
    std::size_t cheio = 0;
    if (previsto == 0) {
        // A status of no bytes more may still hide some (/proc, some FUSE file systems), and
        // some such files give their content only to a first read large enough for all of it;
        // an empty file costs no buffer.
        std::array<std::uint8_t, 16 * 1024> inicio;
        cheio = arquivo_->ler(inicio.data(), inicio.size());
        bloco.assign(inicio.begin(), inicio.begin() + static_cast<std::ptrdiff_t>(cheio));
        if (cheio < inicio.size()) {
            lidos_ += cheio;
            return bloco;
        }
    } else {
        bloco.resize(static_cast<std::size_t>(std::min<std::uint64_t>(tamanho_bloco, previsto + 1)));
        cheio = arquivo_->ler(bloco.data(), bloco.size());
    }
    while (cheio == bloco.size() && bloco.size() < tamanho_bloco) {
        bloco.resize(std::min(tamanho_bloco, bloco.size() * 2));
        cheio += arquivo_->ler(bloco.data() + cheio, bloco.size() - cheio);
    }
    bloco.resize(cheio);
    lidos_ += cheio;
    return bloco;
}

bloco_lido leitor_blocos::proximo()
{
    bloco_lido b;
    b.dados = adiante_ ? std::move(*adiante_) : ler_bloco();
    adiante_.reset();
    if (b.dados.size() == tamanho_bloco) {
        buffer_bloco seguinte = ler_bloco();
        if (!seguinte.empty()) adiante_ = std::move(seguinte);
        // The block after that is read by whichever worker takes this file's next piece: it is
        // on its way meanwhile, while this block and the next are compressed.
        if (adiante_ && adiante_->size() == tamanho_bloco) arquivo_->pedir_adiante(tamanho_bloco);
    }
    b.final = !adiante_;
    // A file that changed while it was read may be stored partly old and partly new.
    if (b.final) arquivo_->conferir_inalterado();
    b.dicionario = std::move(dicionario_);
    dicionario_.clear();
    if (!b.final) dicionario_.assign(b.dados.end() - tamanho_dicionario, b.dados.end());
    return b;
}

}  // namespace zumbrelo
