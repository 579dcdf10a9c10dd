/*
 * Writes a ZIP archive one file at a time. adicionar_arquivo writes a local header with zeros for
 * what isn't known yet, streams the compressed data after it, then rewrites the header in place
 * with the real CRC and sizes. Each completed entry also adds a record to diretorio_, held in
 * memory until fechar writes it after the last entry, followed by the end records. A file that
 * fails is cut off the archive before its record is added, so the directory lists only completed
 * entries.
 */
#include "escritor_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "erro_lote.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

// What one entry's two headers say about it.
struct dados_entrada {
    // A reference: the name must outlive this struct.
    const std::string& nome;
    std::uint16_t flags;
    data_hora_dos quando;
    // Decided from the file's size before reading and not changed afterwards, as it sets the local
    // header's length.
    bool zip64_local;
    std::uint32_t crc = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
};

// Called twice for an entry, and both results must have the same length, since the second
// overwrites the first with the data already behind it. The length depends only on the name and
// zip64_local, never on the CRC or sizes.
bytes montar_cabecalho_local(const dados_entrada& e)
{
    bytes b;
    b.reserve(cabecalho_local::tamanho_fixo + e.nome.size() + 4 + tamanho_extra_zip64_local);
    put_le32(b, cabecalho_local::assinatura);
    put_le16(b, e.zip64_local ? versao_zip64 : versao_padrao);
    put_le16(b, e.flags);
    put_le16(b, metodo_deflate);
    put_le16(b, e.quando.hora);
    put_le16(b, e.quando.data);
    put_le32(b, e.crc);
    put_le32(b, e.zip64_local ? marca_zip64_32 : static_cast<std::uint32_t>(e.comprimido));
    put_le32(b, e.zip64_local ? marca_zip64_32 : static_cast<std::uint32_t>(e.original));
    put_le16(b, static_cast<std::uint16_t>(e.nome.size()));
    // The 4 is the extra field's own tag and length, which the length written inside it leaves
    // out.
    put_le16(b, e.zip64_local ? 4 + tamanho_extra_zip64_local : 0);
    b.insert(b.end(), e.nome.begin(), e.nome.end());
    if (e.zip64_local) {
        put_le16(b, tag_extra_zip64);
        put_le16(b, tamanho_extra_zip64_local);
        // ZIP64 puts the original size before the compressed one, the reverse of the 32-bit fields
        // above.
        put_le64(b, e.original);
        put_le64(b, e.comprimido);
    }
    return b;
}

void acrescentar_registro_central(bytes& b, const dados_entrada& e, std::uint32_t modo, std::uint64_t deslocamento)
{
    // Judged from the final sizes and the offset, so this may differ from zip64_local: an entry
    // with small sizes that starts far into a large archive needs only the offset here.
    const bool zip64_tamanhos = central_precisa_zip64_tamanhos(e.original, e.comprimido);
    const bool zip64_deslocamento = central_precisa_zip64_deslocamento(deslocamento);
    // 8 bytes for each value present: 16 for the two sizes, 8 for the offset alone, 24 for all
    // three, 0 for none.
    const std::uint16_t tamanho_extra = 8 * (2 * zip64_tamanhos + zip64_deslocamento);
    const std::uint16_t versao =
        e.zip64_local || tamanho_extra > 0 ? versao_zip64 : versao_padrao;

    put_le32(b, registro_central::assinatura);
    put_le16(b, static_cast<std::uint16_t>(sistema_anfitriao << 8 | versao));
    put_le16(b, versao);
    put_le16(b, e.flags);
    put_le16(b, metodo_deflate);
    put_le16(b, e.quando.hora);
    put_le16(b, e.quando.data);
    put_le32(b, e.crc);
    put_le32(b, zip64_tamanhos ? marca_zip64_32 : static_cast<std::uint32_t>(e.comprimido));
    put_le32(b, zip64_tamanhos ? marca_zip64_32 : static_cast<std::uint32_t>(e.original));
    put_le16(b, static_cast<std::uint16_t>(e.nome.size()));
    put_le16(b, tamanho_extra > 0 ? 4 + tamanho_extra : 0);
    put_le16(b, 0);  // comment
    put_le16(b, 0);  // disk number start
    put_le16(b, 0);  // internal attributes
    // The mode goes in the upper half of the external attributes, where Unix keeps it: 0x81A4 (a
    // regular file, 0644) becomes 0x81A40000. The lower half, for DOS attributes, stays zero.
    put_le32(b, modo << 16);
    put_le32(b, zip64_deslocamento ? marca_zip64_32 : static_cast<std::uint32_t>(deslocamento));
    b.insert(b.end(), e.nome.begin(), e.nome.end());
    if (tamanho_extra > 0) {
        put_le16(b, tag_extra_zip64);
        put_le16(b, tamanho_extra);
        if (zip64_tamanhos) {
            put_le64(b, e.original);
            put_le64(b, e.comprimido);
        }
        if (zip64_deslocamento) put_le64(b, deslocamento);
    }
}

std::uint16_t flags_do_nome(const std::string& nome, const std::string& caminho)
{
    // ASCII reads the same with or without the UTF-8 flag, so it is left clear.
    if (eh_ascii(nome)) return 0;
    if (!eh_utf8_valido(nome))
        throw erro_caminho("O nome do arquivo não é UTF-8 válido e não pode ser gravado no ZIP:", caminho);
    return flag_nome_utf8;
}

data_hora_dos data_hora_da_entrada(const estado_arquivo& estado, const std::string& caminho)
{
    // Two steps can fail, the conversion to local time and then to the DOS form; both end in the
    // same error.
    const std::optional<data_hora> local = hora_local(estado.modificado_em);
    const std::optional<data_hora_dos> dos = local ? para_data_hora_dos(*local) : std::nullopt;
    if (!dos)
        throw erro_caminho("A data de modificação está fora do intervalo que o ZIP aceita (1980 a 2107):", caminho);
    return *dos;
}

}  // namespace

// identidade_ is read from the file saida_ has just opened, so saida_ must stay declared before
// it.
escritor_zip::escritor_zip(std::string caminho)
    : saida_(std::move(caminho)), identidade_(saida_.arquivo().identidade())
{
}

escritor_zip::~escritor_zip()
{
    // After a failed write to the archive itself, a directory can't be added; after fechar, even
    // one that threw, there is no second try.
    if (fechado_ || saida_.falhou()) return;
    try {
        fechar();
    } catch (...) {
        // The failure that brought us here is the one reported.
    }
}

// Returns false, with nothing written or counted, when the file is the archive itself. The name,
// date and identity checks all come before the first write, so a refusal there leaves nothing to
// undo.
bool escritor_zip::adicionar_arquivo(const std::string& caminho, const std::string& nome)
{
    if (nome.size() > 0xFFFF) throw erro_caminho("O caminho é longo demais para um nome de entrada ZIP:", caminho);
    const std::uint16_t flags = flags_do_nome(nome, caminho);
    arquivo_leitura arquivo(caminho);
    const estado_arquivo& estado = arquivo.estado();
    if (estado.identidade == identidade_) return false;

    dados_entrada entrada{nome, flags, data_hora_da_entrada(estado, caminho), local_precisa_zip64(estado.tamanho)};
    // Taken before the header is written: it is where a failed entry is cut, where the header is
    // rewritten and the offset the central record holds.
    const std::uint64_t inicio = saida_.posicao();
    saida_.escrever(montar_cabecalho_local(entrada));

    // The compressor serves every entry, so whatever the last one left in it, perhaps midway
    // through a failed file, must go first.
    compressor_.reiniciar();
    entrada.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    try {
        for (;;) {
            const std::size_t lidos = arquivo.ler(leitura_.data(), leitura_.size());
            // A file that exactly fills its last buffer needs one more read, of 0 bytes, to finish
            // the Deflate stream; an empty file takes the same path on its first read.
            const bool final = lidos < leitura_.size();  // a short read is the end of the file
            entrada.crc = static_cast<std::uint32_t>(crc32(entrada.crc, leitura_.data(), static_cast<uInt>(lidos)));
            entrada.original += lidos;
            // One piece of input may yield no output or several pieces, so the compressed size is
            // counted here as they are written.
            compressor_.comprimir(leitura_.data(), lidos, final, [&](const std::uint8_t* dados, std::size_t n) {
                saida_.escrever(dados, n);
                entrada.comprimido += n;
            });
            if (final) break;
        }
        // The headers were laid out when the file was smaller; they can't describe it now.
        if (!entrada.zip64_local && central_precisa_zip64_tamanhos(entrada.original, entrada.comprimido))
            throw erro_caminho("O arquivo cresceu durante a leitura além do que seu cabeçalho ZIP comporta:", caminho);
    } catch (...) {
        // A shortened entry must never look whole: drop it, leaving the archive as it was
        // before this file.
        if (!saida_.falhou()) {
            try {
                // Removes the header and the partial data; diretorio_ and entradas_ were not
                // touched yet and still match the file.
                saida_.truncar(inicio);
            } catch (...) {
                // Now the archive file itself has failed; the file's failure is still the cause.
            }
        }
        // Rethrows the first failure, even when truncar threw too: that one's handler has already
        // ended.
        throw;
    }

    // Comes before the central record, so that if it throws, the directory doesn't list an entry
    // whose header is still provisional.
    saida_.reescrever(inicio, montar_cabecalho_local(entrada));
    acrescentar_registro_central(diretorio_, entrada, estado.modo, inicio);
    ++entradas_;
    return true;
}

void escritor_zip::fechar()
{
    // Set before writing, so that the destructor doesn't write a second directory if this fails
    // halfway.
    fechado_ = true;
    gravar_diretorio_e_fim();
    saida_.fechar();
}

void escritor_zip::gravar_diretorio_e_fim()
{
    // Both values describe the directory itself and must be taken before the writes that follow
    // move the position.
    const std::uint64_t deslocamento_diretorio = saida_.posicao();
    const std::uint64_t tamanho_diretorio = diretorio_.size();
    saida_.escrever(diretorio_);

    // Gathers the ZIP64 end record, its locator and the plain end record, in that order: readers
    // look for the locator right before the plain record.
    bytes fim;
    if (fim_precisa_zip64(entradas_, deslocamento_diretorio, tamanho_diretorio)) {
        // The ZIP64 record is first in fim, so it will start at the current position.
        const std::uint64_t deslocamento_fim_zip64 = saida_.posicao();
        put_le32(fim, fim_diretorio_zip64::assinatura);
        // This size leaves out the signature and the size field itself, 4 + 8 bytes: 44 for the
        // standard 56-byte record.
        put_le64(fim, fim_diretorio_zip64::tamanho_fixo - 12);
        put_le16(fim, static_cast<std::uint16_t>(sistema_anfitriao << 8 | versao_zip64));
        put_le16(fim, versao_zip64);
        put_le32(fim, 0);  // this disk
        put_le32(fim, 0);  // disk of the central directory
        // Written twice, as entries on this disk and in total, which are equal in an archive of
        // one disk.
        put_le64(fim, entradas_);
        put_le64(fim, entradas_);
        put_le64(fim, tamanho_diretorio);
        put_le64(fim, deslocamento_diretorio);

        put_le32(fim, localizador_zip64::assinatura);
        put_le32(fim, 0);  // disk of the ZIP64 end record
        put_le64(fim, deslocamento_fim_zip64);
        put_le32(fim, 1);  // total disks
    }
    // A value too large for its field reads as all ones; the ZIP64 end record holds it.
    const auto entradas16 = static_cast<std::uint16_t>(std::min<std::uint64_t>(entradas_, marca_zip64_16));
    put_le32(fim, fim_diretorio::assinatura);
    put_le16(fim, 0);  // this disk
    put_le16(fim, 0);  // disk of the central directory
    put_le16(fim, entradas16);
    put_le16(fim, entradas16);
    put_le32(fim, static_cast<std::uint32_t>(std::min<std::uint64_t>(tamanho_diretorio, marca_zip64_32)));
    put_le32(fim, static_cast<std::uint32_t>(std::min<std::uint64_t>(deslocamento_diretorio, marca_zip64_32)));
    put_le16(fim, 0);  // comment
    saida_.escrever(fim);
}

}  // namespace zumbrelo
