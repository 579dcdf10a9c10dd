#include "leitor_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace zumbrelo::teste {
namespace {

constexpr std::uint32_t todos_uns = 0xFFFFFFFF;

[[noreturn]] void falha(const std::string& texto) { throw std::runtime_error("ZIP inválido: " + texto); }

class cursor {
public:
    cursor(const std::vector<std::uint8_t>& dados, std::uint64_t posicao, std::uint64_t fim)
        : dados_(dados), posicao_(posicao), fim_(fim)
    {
        if (fim_ > dados_.size() || posicao_ > fim_) falha("record out of bounds");
    }
    std::uint64_t le(int bytes)
    {
        if (posicao_ + static_cast<std::uint64_t>(bytes) > fim_) falha("record truncated");
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) v |= std::uint64_t{dados_[posicao_ + i]} << (8 * i);
        posicao_ += static_cast<std::uint64_t>(bytes);
        return v;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
    std::uint64_t u64() { return le(8); }
    std::string texto(std::size_t n)
    {
        if (posicao_ + n > fim_) falha("name truncated");
        std::string s(dados_.begin() + static_cast<std::ptrdiff_t>(posicao_),
                      dados_.begin() + static_cast<std::ptrdiff_t>(posicao_ + n));
        posicao_ += n;
        return s;
    }
    std::uint64_t posicao() const { return posicao_; }

private:
    const std::vector<std::uint8_t>& dados_;
    std::uint64_t posicao_;
    std::uint64_t fim_;
};

// The ZIP64 field of an extra block (tag 1); nothing else may be there.
struct extra_zip64 {
    bool presente = false;
    std::vector<std::uint64_t> valores;
};

extra_zip64 ler_extra(cursor& c, std::uint16_t tamanho, const std::string& onde)
{
    extra_zip64 extra;
    if (tamanho == 0) return extra;
    const std::uint16_t tag = c.u16();
    const std::uint16_t tamanho_dados = c.u16();
    if (tag != 1 || tamanho_dados + 4u != tamanho || tamanho_dados % 8 != 0)
        falha(onde + ": extra field other than one ZIP64 field");
    extra.presente = true;
    for (int i = 0; i < tamanho_dados / 8; ++i) extra.valores.push_back(c.u64());
    return extra;
}

// Inflates the entry in pieces, checking that the data ends exactly at its stated sizes and
// CRC; the content is kept only up to a size a test can compare.
std::string inflar(const std::vector<std::uint8_t>& comprimido, std::uint64_t esperado, std::uint32_t crc_esperado,
                   const std::string& nome)
{
    constexpr std::uint64_t maximo_guardado = 64 << 20;
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) falha("inflateInit2");
    std::string conteudo;
    // No larger than the entry needs (one byte over shows data running past its size): an
    // archive of many small entries must not zero a megabyte for each.
    std::vector<std::uint8_t> pedaco(static_cast<std::size_t>(std::min<std::uint64_t>(esperado + 1, 1 << 20)));
    std::uint64_t produzidos = 0;
    uLong crc = crc32(0, nullptr, 0);
    z.next_in = const_cast<Bytef*>(comprimido.data());
    std::uint64_t restante = comprimido.size();
    int r = Z_OK;
    while (r == Z_OK) {
        if (z.avail_in == 0) {
            z.avail_in = static_cast<uInt>(std::min<std::uint64_t>(restante, 1u << 30));
            restante -= z.avail_in;
        }
        z.next_out = pedaco.data();
        z.avail_out = static_cast<uInt>(pedaco.size());
        r = inflate(&z, Z_NO_FLUSH);
        const std::size_t n = pedaco.size() - z.avail_out;
        crc = crc32(crc, pedaco.data(), static_cast<uInt>(n));
        if (esperado <= maximo_guardado) conteudo.append(reinterpret_cast<const char*>(pedaco.data()), n);
        produzidos += n;
        if (r == Z_BUF_ERROR && n == 0) break;
        if (r == Z_BUF_ERROR) r = Z_OK;
    }
    const bool exato = r == Z_STREAM_END && z.avail_in == 0 && restante == 0 && produzidos == esperado;
    inflateEnd(&z);
    if (!exato) falha(nome + ": Deflate data does not inflate to exactly its stated size");
    if (crc != crc_esperado) falha(nome + ": CRC-32 does not match the data");
    return conteudo;
}

}  // namespace

zip_lido ler_zip(const std::vector<std::uint8_t>& arquivo)
{
    using namespace std::string_literals;
    const std::uint64_t tamanho = arquivo.size();
    if (tamanho < 22) falha("shorter than an end record");

    cursor fim(arquivo, tamanho - 22, tamanho);
    if (fim.u32() != 0x06054b50) falha("no end record in the last 22 bytes (comment present?)");
    if (fim.u16() != 0 || fim.u16() != 0) falha("multi-disk end record");
    const std::uint16_t entradas_disco16 = fim.u16();
    std::uint64_t entradas = fim.u16();
    if (entradas != entradas_disco16) falha("entry counts differ in the end record");
    std::uint64_t tamanho_diretorio = fim.u32();
    std::uint64_t deslocamento_diretorio = fim.u32();
    if (fim.u16() != 0) falha("archive comment");

    zip_lido zip;
    std::uint64_t fim_diretorio = tamanho - 22;
    if (tamanho >= 22 + 20 + 56) {
        cursor loc(arquivo, tamanho - 42, tamanho - 22);
        if (loc.u32() == 0x07064b50) {
            zip.fim_zip64 = true;
            if (loc.u32() != 0) falha("ZIP64 locator: disk");
            const std::uint64_t deslocamento_fim64 = loc.u64();
            if (loc.u32() != 1) falha("ZIP64 locator: total disks");
            if (deslocamento_fim64 + 56 != tamanho - 42) falha("ZIP64 end record not right before its locator");
            cursor f64(arquivo, deslocamento_fim64, tamanho - 42);
            if (f64.u32() != 0x06064b50) falha("ZIP64 end record signature");
            if (f64.u64() != 44) falha("ZIP64 end record size");
            f64.u16();
            if (f64.u16() != 45) falha("ZIP64 end record: version needed");
            if (f64.u32() != 0 || f64.u32() != 0) falha("ZIP64 end record: disks");
            const std::uint64_t e1 = f64.u64();
            const std::uint64_t e2 = f64.u64();
            if (e1 != e2) falha("ZIP64 end record: entry counts differ");
            const std::uint64_t t64 = f64.u64();
            const std::uint64_t d64 = f64.u64();
            if ((entradas != 0xFFFF && entradas != e1) || (tamanho_diretorio != todos_uns && tamanho_diretorio != t64) ||
                (deslocamento_diretorio != todos_uns && deslocamento_diretorio != d64))
                falha("end record disagrees with the ZIP64 end record");
            entradas = e1;
            tamanho_diretorio = t64;
            deslocamento_diretorio = d64;
            fim_diretorio = deslocamento_fim64;
        }
    }
    if (deslocamento_diretorio + tamanho_diretorio != fim_diretorio)
        falha("central directory does not end where the end records begin");

    cursor central(arquivo, deslocamento_diretorio, fim_diretorio);
    std::uint64_t proximo_local = 0;
    for (std::uint64_t i = 0; i < entradas; ++i) {
        entrada_lida e;
        const std::string onde = "central record "s + std::to_string(i);
        if (central.u32() != 0x02014b50) falha(onde + ": signature");
        e.versao_criadora = central.u16();
        e.versao_necessaria = central.u16();
        e.flags = central.u16();
        if (central.u16() != 8) falha(onde + ": method is not Deflate");
        e.hora_dos = central.u16();
        e.data_dos = central.u16();
        e.crc = central.u32();
        std::uint64_t comprimido = central.u32();
        std::uint64_t original = central.u32();
        const std::uint16_t tamanho_nome = central.u16();
        const std::uint16_t tamanho_extra = central.u16();
        if (central.u16() != 0) falha(onde + ": entry comment");
        if (central.u16() != 0) falha(onde + ": disk number");
        e.atributos_internos = central.u16();
        e.atributos_externos = central.u32();
        std::uint64_t deslocamento = central.u32();
        e.nome = central.texto(tamanho_nome);
        const extra_zip64 extra = ler_extra(central, tamanho_extra, onde);
        e.zip64_central = extra.presente;
        std::size_t k = 0;
        auto tomar = [&](std::uint64_t& campo) {
            if (campo != todos_uns) return;
            if (k >= extra.valores.size()) falha(onde + ": 0xFFFFFFFF without its ZIP64 value");
            campo = extra.valores[k++];
        };
        if ((original == todos_uns) != (comprimido == todos_uns)) falha(onde + ": only one size moved to ZIP64");
        tomar(original);
        tomar(comprimido);
        tomar(deslocamento);
        if (k != extra.valores.size()) falha(onde + ": ZIP64 field holds values not marked in the record");
        e.original = original;
        e.comprimido = comprimido;
        e.deslocamento_local = deslocamento;
        if (deslocamento != proximo_local) falha(onde + ": local header not right after the previous entry");

        cursor local(arquivo, deslocamento, deslocamento_diretorio);
        const std::string onde_local = "local header of " + e.nome;
        if (local.u32() != 0x04034b50) falha(onde_local + ": signature");
        e.versao_necessaria_local = local.u16();
        if (local.u16() != e.flags) falha(onde_local + ": flags differ from the central record");
        if (local.u16() != 8) falha(onde_local + ": method");
        if (local.u16() != e.hora_dos || local.u16() != e.data_dos) falha(onde_local + ": time stamp differs");
        if (local.u32() != e.crc) falha(onde_local + ": CRC differs");
        std::uint64_t comprimido_local = local.u32();
        std::uint64_t original_local = local.u32();
        const std::uint16_t nome_local = local.u16();
        const std::uint16_t extra_local = local.u16();
        if (local.texto(nome_local) != e.nome) falha(onde_local + ": name differs");
        const extra_zip64 extra_l = ler_extra(local, extra_local, onde_local);
        e.zip64_local = extra_l.presente;
        if (e.zip64_local) {
            if (extra_l.valores.size() != 2 || comprimido_local != todos_uns || original_local != todos_uns)
                falha(onde_local + ": ZIP64 field must hold both sizes, with 0xFFFFFFFF in the header");
            original_local = extra_l.valores[0];
            comprimido_local = extra_l.valores[1];
        }
        if (comprimido_local != e.comprimido || original_local != e.original)
            falha(onde_local + ": sizes differ from the central record");

        const std::uint64_t inicio_dados = local.posicao();
        if (inicio_dados + e.comprimido > deslocamento_diretorio) falha(onde_local + ": data runs into the directory");
        e.dados_comprimidos.assign(arquivo.begin() + static_cast<std::ptrdiff_t>(inicio_dados),
                                   arquivo.begin() + static_cast<std::ptrdiff_t>(inicio_dados + e.comprimido));
        e.conteudo = inflar(e.dados_comprimidos, e.original, e.crc, e.nome);
        proximo_local = inicio_dados + e.comprimido;
        zip.entradas.push_back(std::move(e));
    }
    if (central.posicao() != fim_diretorio) falha("bytes left over in the central directory");
    if (proximo_local != deslocamento_diretorio) falha("bytes between the last entry and the central directory");
    return zip;
}

zip_lido ler_zip(const std::filesystem::path& caminho)
{
    std::ifstream entrada(caminho, std::ios::binary);
    if (!entrada) throw std::runtime_error("cannot open " + caminho.string());
    std::vector<std::uint8_t> dados(std::filesystem::file_size(caminho));
    entrada.read(reinterpret_cast<char*>(dados.data()), static_cast<std::streamsize>(dados.size()));
    return ler_zip(dados);
}

std::vector<std::string> nomes_das_entradas(const zip_lido& zip)
{
    std::vector<std::string> nomes;
    for (const auto& e : zip.entradas) nomes.push_back(e.nome);
    return nomes;
}

}  // namespace zumbrelo::teste
