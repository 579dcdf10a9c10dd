/*
 * Appends go to memory first and reach the file in large writes. The buffer holds the bytes that
 * follow the first `gravados_` of the archive, so comparing a position with `gravados_` tells
 * whether a rewrite or a cut concerns the file, the buffer or both.
 */
#include "saida_bufferizada.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace zumbrelo {
namespace {
constexpr std::size_t capacidade_buffer = 1 << 20;
}

saida_bufferizada::saida_bufferizada(const posse_destino& destino, std::string nome)
    : arquivo_(destino.criar_parte(std::move(nome)))
{
    buffer_.reserve(capacidade_buffer);
}

void saida_bufferizada::descarregar()
{
    arquivo_->escrever(buffer_.data(), buffer_.size());
    gravados_ += buffer_.size();
    buffer_.clear();
}

void saida_bufferizada::escrever(const std::uint8_t* dados, std::size_t tamanho)
{
    if (buffer_.size() + tamanho > capacidade_buffer) {
        // Earlier bytes must reach the file first, or a large block written directly would land
        // ahead of them.
        descarregar();
        if (tamanho >= capacidade_buffer) {
            arquivo_->escrever(dados, tamanho);
            gravados_ += tamanho;
            return;
        }
    }
    buffer_.insert(buffer_.end(), dados, dados + tamanho);
}

void saida_bufferizada::reescrever(std::uint64_t posicao, const bytes& dados)
{
    // The part before the buffer goes to the file, the rest into the buffer.
    const std::size_t no_arquivo =
        posicao >= gravados_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(gravados_ - posicao, dados.size()));
    // With 100 bytes in the file, 26 bytes at 90 split into 10 for the file and 16 from the
    // buffer's index 0.
    if (no_arquivo > 0) arquivo_->escrever_em(posicao, dados.data(), no_arquivo);
    if (no_arquivo < dados.size())
        std::copy(dados.begin() + static_cast<std::ptrdiff_t>(no_arquivo), dados.end(),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(posicao + no_arquivo - gravados_));
}

void saida_bufferizada::truncar(std::uint64_t posicao)
{
    if (posicao >= gravados_) {
        buffer_.resize(static_cast<std::size_t>(posicao - gravados_));
        return;
    }
    // The cut falls inside the file, so everything buffered lies past it.
    buffer_.clear();
    arquivo_->truncar(posicao);
    gravados_ = posicao;
}

void saida_bufferizada::concluir()
{
    descarregar();
    // Swapping with an empty vector gives up the capacity, which clear() would keep.
    bytes().swap(buffer_);
    arquivo_->gravar_no_disco();
}

void saida_bufferizada::confirmar()
{
    arquivo_->confirmar();
}

}  // namespace zumbrelo
