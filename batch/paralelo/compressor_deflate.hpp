#pragma once

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <span>

#include "buffer_bloco.hpp"
#include "erro_lote.hpp"

namespace zumbrelo {

// Raw Deflate (RFC 1951, no zlib header) at level 6, memory level 8, default strategy;
// one zlib stream, reset for each block. Not shared between threads.
class compressor_deflate {
public:
    compressor_deflate()
    {
        const int resultado = deflateInit2(&fluxo_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        if (resultado == Z_MEM_ERROR) throw std::bad_alloc();
        if (resultado != Z_OK) throw erro_lote("Não foi possível iniciar o compressor Deflate (zlib)");
    }
    ~compressor_deflate() { deflateEnd(&fluxo_); }
    compressor_deflate(const compressor_deflate&) = delete;
    compressor_deflate& operator=(const compressor_deflate&) = delete;

    // Compresses one block (at most tamanho_bloco bytes) into `saida`, replacing its contents,
    // as a fresh stream primed with `dicionario` (the input just before the block; empty for a
    // file's first block). A block that is not the file's last ends with a sync flush, the
    // last one ends the stream, so a file's blocks in order are one valid Deflate stream. A
    // file of one block is exactly zlib's single-stream output; an empty one is the 2-byte
    // empty stream.
    //
    // The input goes in by pieces of `pedaco_de_entrada` bytes, which changes no byte of the
    // output (zlib decides nothing at the end of an input short of its lookahead), so that a
    // block of a run that has failed stops within one piece when `parar` is set: then erro_lote
    // is thrown.
    void comprimir_bloco(std::span<const std::uint8_t> bloco, std::span<const std::uint8_t> dicionario, bool final,
                         buffer_bloco& saida, const std::atomic<bool>* parar = nullptr)
    {
        if (deflateReset(&fluxo_) != Z_OK ||
            (!dicionario.empty() &&
             deflateSetDictionary(&fluxo_, dicionario.data(), static_cast<uInt>(dicionario.size())) != Z_OK))
            throw erro_lote("Falha interna do compressor Deflate (zlib)");
        saida.resize(limite_saida(bloco.size()));
        escritos_ = 0;
        for (std::size_t inicio = 0; inicio < bloco.size(); inicio += pedaco_de_entrada) {
            if (parar && parar->load(std::memory_order_relaxed)) throw erro_lote("A compactação foi interrompida.");
            fluxo_.next_in = const_cast<Bytef*>(bloco.data() + inicio);
            fluxo_.avail_in = static_cast<uInt>(std::min(pedaco_de_entrada, bloco.size() - inicio));
            (void)chamar(Z_NO_FLUSH, saida);
        }
        fluxo_.avail_in = 0;
        (void)chamar(final ? Z_FINISH : Z_SYNC_FLUSH, saida);
        saida.resize(escritos_);
    }

    // Room for the worst case of `tamanho` bytes of input and the flush marker, so that one
    // call almost always does.
    [[nodiscard]] std::size_t limite_saida(std::size_t tamanho)
    {
        return deflateBound(&fluxo_, static_cast<uLong>(tamanho)) + 16;
    }

private:
    static constexpr std::size_t pedaco_de_entrada = 64 * 1024;

    // One deflate() with `flush` until it has taken all the input given (Z_NO_FLUSH) or done its
    // flush, growing `saida` when it fills.
    int chamar(int flush, buffer_bloco& saida)
    {
        for (;;) {
            fluxo_.next_out = saida.data() + escritos_;
            fluxo_.avail_out = static_cast<uInt>(saida.size() - escritos_);
            const int resultado = deflate(&fluxo_, flush);
            if (resultado == Z_STREAM_ERROR) throw erro_lote("Falha interna do compressor Deflate (zlib)");
            escritos_ = saida.size() - fluxo_.avail_out;
            const bool feito = flush == Z_NO_FLUSH ? fluxo_.avail_in == 0
                               : flush == Z_FINISH ? resultado == Z_STREAM_END
                                                   : fluxo_.avail_out != 0;
            if (feito) return resultado;
            if (fluxo_.avail_out == 0) saida.resize(saida.size() * 2);
        }
    }

    z_stream fluxo_{};
    std::size_t escritos_ = 0;  // of the block being compressed
};

}  // namespace zumbrelo
