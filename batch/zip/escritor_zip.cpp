#include "escritor_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "erro_lote.hpp"
#include "plataforma.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

// An entry's headers as they are once its data is written.
struct dados_entrada {
    const descricao_entrada& d;
    std::uint32_t crc = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
};

// Where a central record keeps its local header's offset: after the signature, the two
// versions, the flags, the method, the time and date, the CRC, the two sizes, the lengths of the
// name, the extra field and the comment, the disk number and the two attributes.
constexpr std::size_t deslocamento_no_registro = 42;
// A central record's fixed part, before its name.
constexpr std::size_t tamanho_fixo_registro = 46;

// What the local header and the central record share, in the same order: from "version needed
// to extract" to the extra field's length. A size moved to the ZIP64 field reads all ones.
void put_campos_comuns(bytes& b, std::uint16_t versao, const dados_entrada& e, bool tamanhos_zip64,
                       std::uint16_t tamanho_extra)
{
    const descricao_entrada& d = e.d;
    put_le16(b, versao);
    put_le16(b, d.flags);
    put_le16(b, metodo_deflate);
    put_le16(b, d.quando.hora);
    put_le16(b, d.quando.data);
    put_le32(b, e.crc);
    put_le32(b, tamanhos_zip64 ? marca_zip64_32 : static_cast<std::uint32_t>(e.comprimido));
    put_le32(b, tamanhos_zip64 ? marca_zip64_32 : static_cast<std::uint32_t>(e.original));
    put_le16(b, static_cast<std::uint16_t>(d.nome.size()));
    put_le16(b, tamanho_extra);
}

void acrescentar_cabecalho_local(bytes& b, const dados_entrada& e)
{
    const descricao_entrada& d = e.d;
    put_le32(b, cabecalho_local::assinatura);
    put_campos_comuns(b, d.zip64_local ? versao_zip64 : versao_padrao, e, d.zip64_local,
                      d.zip64_local ? 4 + tamanho_extra_zip64_local : 0);
    b.insert(b.end(), d.nome.begin(), d.nome.end());
    if (d.zip64_local) {
        put_le16(b, tag_extra_zip64);
        put_le16(b, tamanho_extra_zip64_local);
        put_le64(b, e.original);
        put_le64(b, e.comprimido);
    }
}

void acrescentar_registro_central(bytes& b, const dados_entrada& e, std::uint64_t deslocamento)
{
    const descricao_entrada& d = e.d;
    const bool zip64_tamanhos = central_precisa_zip64_tamanhos(e.original, e.comprimido);
    const bool zip64_deslocamento = central_precisa_zip64_deslocamento(deslocamento);
    const std::uint16_t tamanho_extra = 8 * (2 * zip64_tamanhos + zip64_deslocamento);
    const std::uint16_t versao =
        d.zip64_local || tamanho_extra > 0 ? versao_zip64 : versao_padrao;

    put_le32(b, registro_central::assinatura);
    put_le16(b, static_cast<std::uint16_t>(sistema_anfitriao << 8 | versao));
    put_campos_comuns(b, versao, e, zip64_tamanhos, tamanho_extra > 0 ? 4 + tamanho_extra : 0);
    put_le16(b, 0);  // comment
    put_le16(b, 0);  // disk number start
    put_le16(b, 0);  // internal attributes
    put_le32(b, d.modo << 16);
    put_le32(b, zip64_deslocamento ? marca_zip64_32 : static_cast<std::uint32_t>(deslocamento));
    b.insert(b.end(), d.nome.begin(), d.nome.end());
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

// Adds to `diretorio` the central record of the entry whose local header is at `local`, laid out
// in `registro` first, as its length is only known then.
void registrar(diretorio_em_blocos& diretorio, bytes& registro, const dados_entrada& e, std::uint64_t local)
{
    registro.clear();
    acrescentar_registro_central(registro, e, local);
    bytes& destino = diretorio.com_espaco(registro.size());
    destino.insert(destino.end(), registro.begin(), registro.end());
}

// A central record's fields by where they begin: the version needed 6, the flags 8, the time 12
// and the date 14, the CRC 16, the compressed and original sizes 20 and 24, the lengths of the
// name, the extra field and the comment 28, 30 and 32, the external attributes 38.

// The length of the central record at `em`, its name and extra field included.
std::size_t tamanho_do_registro(const bytes& registros, std::size_t em)
{
    return tamanho_fixo_registro + ler_le(registros, em + 28, 2) + ler_le(registros, em + 30, 2) +
           ler_le(registros, em + 32, 2);
}

// What a record laid out by montar_entrada says of its entry. Such a record has no extra field:
// a piece whole in one block has 32-bit sizes, and its offset within the laid-out run is small.
struct entrada_registrada {
    descricao_entrada descricao;
    std::uint32_t crc = 0;
    std::uint64_t comprimido = 0;
    std::uint64_t original = 0;
};

entrada_registrada ler_registro(const bytes& registros, std::size_t em)
{
    const auto campo = [&](std::size_t deslocamento, std::size_t tamanho) {
        return ler_le(registros, em + deslocamento, tamanho);
    };
    const auto campo16 = [&](std::size_t deslocamento) { return static_cast<std::uint16_t>(campo(deslocamento, 2)); };
    if (campo16(30) != 0) throw std::logic_error("escritor_zip: registro montado com campo extra");
    const auto nome = registros.begin() + static_cast<std::ptrdiff_t>(em + tamanho_fixo_registro);
    return {{std::string(nome, nome + campo16(28)), campo16(8), {campo16(12), campo16(14)}, campo(38, 4) >> 16,
             campo16(6) == versao_zip64},
            campo(16, 4),
            campo(20, 4),
            campo(24, 4)};
}

}  // namespace

std::uint16_t flags_do_nome(const std::string& nome, const std::string& caminho)
{
    if (nome.size() > 0xFFFF) throw erro_caminho("O caminho é longo demais para um nome de entrada ZIP:", caminho);
    if (eh_ascii(nome)) return 0;
    if (eh_utf8_valido(nome)) return flag_nome_utf8;
    // A Windows name with an unpaired surrogate has no UTF-8 form at all.
    if constexpr (em_windows)
        throw erro_caminho("O nome do arquivo não é UTF-8 válido e não pode ser gravado no ZIP:", caminho);
    // A Unix name in a legacy encoding: its own bytes with bit 11 clear, as Unix archivers
    // store it, and unzip gives the same name back.
    return 0;
}

descricao_entrada descrever_entrada(std::string nome, std::uint16_t flags, const estado_arquivo& estado,
                                    std::string_view caminho)
{
    // The files of a folder mostly share their time stamp to the second, and each conversion
    // takes the C library's time-zone lock: one conversion serves a thread's run of them.
    thread_local std::int64_t ultimo_instante = 0;
    thread_local std::optional<std::optional<data_hora_dos>> ultima_conversao;
    if (!ultima_conversao || ultimo_instante != estado.modificado_em) {
        const std::optional<data_hora> local = hora_local(estado.modificado_em);
        ultima_conversao = local ? para_data_hora_dos(*local) : std::nullopt;
        ultimo_instante = estado.modificado_em;
    }
    const std::optional<data_hora_dos>& dos = *ultima_conversao;
    if (!dos)
        throw erro_caminho("A data de modificação está fora do intervalo que o ZIP aceita (1980 a 2107):", caminho);
    return {std::move(nome), flags, *dos, estado.modo, local_precisa_zip64(estado.tamanho)};
}

void montar_entrada(entradas_montadas& montadas, const descricao_entrada& entrada, std::uint32_t crc,
                    std::span<const std::uint8_t> comprimido, std::uint64_t original)
{
    const dados_entrada dados{entrada, crc, comprimido.size(), original};
    const std::size_t inicio = montadas.dados.size();
    const std::size_t registros = montadas.registros.size();
    try {
        acrescentar_cabecalho_local(montadas.dados, dados);
        montadas.dados.insert(montadas.dados.end(), comprimido.begin(), comprimido.end());
        acrescentar_registro_central(montadas.registros, dados, inicio);
    } catch (...) {
        // All or nothing: what was laid out before stays whole.
        montadas.dados.resize(inicio);
        montadas.registros.resize(registros);
        throw;
    }
    ++montadas.quantas;
}

escritor_zip::escritor_zip(const posse_destino& destino, std::string nome) : saida_(destino, std::move(nome)) {}

void escritor_zip::exigir(bool permitido, const char* chamada) const
{
    if (!permitido) throw std::logic_error(std::string("escritor_zip::") + chamada + " chamado fora de ordem");
}

// Runs a write to the archive file: if it fails, the archive can only be discarded.
template <class F> void escritor_zip::gravando(F&& operacao)
{
    try {
        operacao();
    } catch (...) {
        estado_ = estado::falhou;
        throw;
    }
}

void escritor_zip::descartar_entrada_aberta()
{
    // A shortened entry must never look whole: the archive goes back to where it began.
    if (!aberta_) return;
    gravando([&] { saida_.truncar(aberta_->inicio); });
    aberta_.reset();
    estado_ = estado::entre_entradas;
}

void escritor_zip::iniciar_entrada(descricao_entrada entrada)
{
    exigir(estado_ == estado::entre_entradas || estado_ == estado::em_entrada, "iniciar_entrada");
    descartar_entrada_aberta();
    aberta_.emplace(entrada_aberta{std::move(entrada), saida_.posicao()});
    estado_ = estado::em_entrada;
    cabecalho_.clear();
    acrescentar_cabecalho_local(cabecalho_, {aberta_->descricao});
    gravando([&] { saida_.escrever(cabecalho_); });
}

void escritor_zip::acrescentar(std::span<const std::uint8_t> comprimido, std::uint32_t crc, std::uint64_t original)
{
    exigir(estado_ == estado::em_entrada, "acrescentar");
    gravando([&] { saida_.escrever(comprimido.data(), comprimido.size()); });
    // Combining costs a few thousand instructions, too much to spend on every small file.
    aberta_->crc = aberta_->original == 0
                       ? crc
                       : static_cast<std::uint32_t>(crc32_combine(aberta_->crc, crc, static_cast<z_off_t>(original)));
    aberta_->comprimido += comprimido.size();
    aberta_->original += original;
}

void escritor_zip::concluir_entrada()
{
    exigir(estado_ == estado::em_entrada, "concluir_entrada");
    const entrada_aberta& a = *aberta_;
    // The headers were laid out when the file was smaller; they can't describe it now.
    if (!a.descricao.zip64_local && central_precisa_zip64_tamanhos(a.original, a.comprimido))
        throw erro_entrada_cresceu();
    const dados_entrada dados{a.descricao, a.crc, a.comprimido, a.original};
    cabecalho_.clear();
    acrescentar_cabecalho_local(cabecalho_, dados);
    gravando([&] { saida_.reescrever(a.inicio, cabecalho_); });
    registrar(diretorio_, registro_, dados, a.inicio);
    ++entradas_;
    aberta_.reset();
    estado_ = estado::entre_entradas;
}

void escritor_zip::gravar_entradas(const entradas_montadas& montadas)
{
    exigir(estado_ == estado::entre_entradas || estado_ == estado::em_entrada, "gravar_entradas");
    descartar_entrada_aberta();
    const std::uint64_t inicio = saida_.posicao();
    gravando([&] { saida_.escrever(montadas.dados); });
    const bytes& registros = montadas.registros;
    for (std::size_t r = 0; r < registros.size();) {
        const std::size_t tamanho = tamanho_do_registro(registros, r);
        const std::uint64_t local = inicio + ler_le(registros, r + deslocamento_no_registro, 4);
        if (central_precisa_zip64_deslocamento(local)) {
            // The offset moves to a ZIP64 field, which the record laid out without one lacks.
            const entrada_registrada e = ler_registro(registros, r);
            registrar(diretorio_, registro_, {e.descricao, e.crc, e.comprimido, e.original}, local);
        } else {
            bytes& destino = diretorio_.com_espaco(tamanho);
            const std::size_t campo = destino.size() + deslocamento_no_registro;
            const auto de = registros.begin() + static_cast<std::ptrdiff_t>(r);
            destino.insert(destino.end(), de, de + static_cast<std::ptrdiff_t>(tamanho));
            put_le32_em(destino, campo, static_cast<std::uint32_t>(local));
        }
        r += tamanho;
    }
    entradas_ += montadas.quantas;
}

void escritor_zip::concluir()
{
    exigir(estado_ == estado::entre_entradas || estado_ == estado::em_entrada, "concluir");
    descartar_entrada_aberta();
    gravando([&] {
        gravar_diretorio_e_fim();
        saida_.concluir();
    });
    diretorio_.liberar();
    bytes().swap(registro_);
    estado_ = estado::concluido;
}

void escritor_zip::fechar()
{
    exigir(estado_ == estado::entre_entradas || estado_ == estado::em_entrada || estado_ == estado::concluido, "fechar");
    if (estado_ != estado::concluido) concluir();
    gravando([&] { saida_.confirmar(); });
    estado_ = estado::fechado;
}

void escritor_zip::gravar_diretorio_e_fim()
{
    const std::uint64_t deslocamento_diretorio = saida_.posicao();
    const std::uint64_t tamanho_diretorio = diretorio_.tamanho();
    for (const bytes& b : diretorio_.blocos()) saida_.escrever(b);

    bytes fim;
    if (fim_precisa_zip64(entradas_, deslocamento_diretorio, tamanho_diretorio)) {
        const std::uint64_t deslocamento_fim_zip64 = saida_.posicao();
        put_le32(fim, fim_diretorio_zip64::assinatura);
        put_le64(fim, fim_diretorio_zip64::tamanho_fixo - 12);
        put_le16(fim, static_cast<std::uint16_t>(sistema_anfitriao << 8 | versao_zip64));
        put_le16(fim, versao_zip64);
        put_le32(fim, 0);  // this disk
        put_le32(fim, 0);  // disk of the central directory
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
