#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "erro_lote.hpp"

namespace zumbrelo {

// One raw Deflate stream (RFC 1951, no zlib header) at level 6, reset for each entry.
class compressor_deflate {
public:
    compressor_deflate()
    {
        if (deflateInit2(&fluxo_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw erro_lote("Não foi possível iniciar o compressor Deflate (zlib)");
    }
    ~compressor_deflate() { deflateEnd(&fluxo_); }
    compressor_deflate(const compressor_deflate&) = delete;
    compressor_deflate& operator=(const compressor_deflate&) = delete;

    void reiniciar() { deflateReset(&fluxo_); }

    // Compresses `tamanho` bytes and hands each piece of output to destino(dados, tamanho).
    // With `final`, also ends the stream; an empty input then yields the 2-byte empty stream.
    template <class Destino>
    void comprimir(const std::uint8_t* dados, std::size_t tamanho, bool final, Destino&& destino)
    {
        fluxo_.next_in = const_cast<Bytef*>(dados);
        fluxo_.avail_in = static_cast<uInt>(tamanho);
        const int modo = final ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            fluxo_.next_out = saida_.data();
            fluxo_.avail_out = static_cast<uInt>(saida_.size());
            const int resultado = deflate(&fluxo_, modo);
            if (resultado == Z_STREAM_ERROR) throw erro_lote("Falha interna do compressor Deflate (zlib)");
            destino(saida_.data(), saida_.size() - fluxo_.avail_out);
            if (final ? resultado == Z_STREAM_END : fluxo_.avail_out != 0) return;
        }
    }

private:
    z_stream fluxo_{};
    std::vector<std::uint8_t> saida_ = std::vector<std::uint8_t>(256 * 1024);
};

}  // namespace zumbrelo
