/*
 * Checks the ZIP writer by writing archives to a temporary folder and reading back what landed on
 * disk. The usual path is to hold the destination folder, build an escritor_zip on it, feed it
 * entries, call fechar() and then examine the file under its final name. Entries arrive through
 * guardar_arquivos, through the three calls for one entry, or as runs laid out by montar_entrada,
 * and the results are compared byte by byte or handed to a parser. Other tests break the order of
 * calls, feed files that can't be stored or drop the writer early, then check what is left in the
 * folder.
 */
#include "escritor_zip.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <system_error>

#include "erro_lote.hpp"
#include "guardar_arquivos.hpp"
#include "le_bytes.hpp"
#include "pasta_temporaria.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::escrever_arquivo;
using teste::guardar_arquivos;
using teste::le;
using testing::HasSubstr;

// Raw Deflate at level 6 straight from zlib, to compare the archive's bytes with.
std::string deflate_de_referencia(const std::string& dados)
{
    z_stream z{};
    // Negative window bits give raw Deflate, without zlib's header and trailer, which is how a ZIP
    // entry holds it. Level, memory level and strategy shape the output too, so the byte
    // comparison holds only while these arguments match the settings of the compressor under test.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since the bound depends on its settings. With
    // that much room a single Z_FINISH call can reach Z_STREAM_END, so no output loop is needed.
    std::string saida(deflateBound(&z, dados.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case; without this cut its zero padding would pass for
    // compressed data.
    saida.resize(z.total_out);
    deflateEnd(&z);
    return saida;
}


class escritor : public testing::Test {
protected:
    teste::pasta_temporaria pasta;
    // Built from `pasta`, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    fs::path zip = pasta / "saida.zip";
};

TEST_F(escritor, um_arquivo_campo_a_campo)
{
    // Repetitive text of 4,490 bytes shrinks well, so the compressed and original sizes differ and
    // headers that swapped them would be caught.
    std::string conteudo;
    for (int i = 0; i < 200; ++i) conteudo += "Olá, mundo! linha " + std::to_string(i) + "\n";
    const fs::path arquivo = pasta / "ola.txt";
    escrever_arquivo(arquivo, conteudo);
    // Set explicitly because the umask would otherwise decide the mode, which the central record's
    // external attributes are checked for below.
    ASSERT_EQ(chmod(arquivo.c_str(), 0640), 0);
    teste::definir_modificacao(arquivo, 2021, 3, 4, 5, 6, 7);
    {
        // Declared before the writer and so destroyed after it: the writer is built on a reference
        // to this hold.
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        ASSERT_EQ(guardar_arquivos(z, {{arquivo.string(), "pasta/ola.txt"}}), 1u);
        z.fechar();
    }

    const std::string b = teste::ler_arquivo(zip);
    const std::string nome = "pasta/ola.txt";
    const std::string comprimido = deflate_de_referencia(conteudo);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(conteudo.data()), static_cast<uInt>(conteudo.size()));
    // MS-DOS time and date, packed by hand for 2021-03-04 05:06:07. Seconds count in twos, so 7
    // becomes 3, and years count from 1980, so 2021 becomes 41; the fields read 0x28C3 and 0x5264.
    const std::uint16_t hora = 5 << 11 | 6 << 5 | 3, data = 41 << 9 | 3 << 5 | 4;

    // Local header, then exactly zlib's own raw Deflate output.
    EXPECT_EQ(le(b, 0, 4), 0x04034b50u);
    EXPECT_EQ(le(b, 4, 2), 20u);  // version needed
    EXPECT_EQ(le(b, 6, 2), 0u);   // flags: no data descriptor, ASCII name
    EXPECT_EQ(le(b, 8, 2), 8u);   // Deflate
    EXPECT_EQ(le(b, 10, 2), hora);
    EXPECT_EQ(le(b, 12, 2), data);
    EXPECT_EQ(le(b, 14, 4), crc);
    EXPECT_EQ(le(b, 18, 4), comprimido.size());
    EXPECT_EQ(le(b, 22, 4), conteudo.size());
    EXPECT_EQ(le(b, 26, 2), nome.size());
    EXPECT_EQ(le(b, 28, 2), 0u);  // no extra field
    EXPECT_EQ(b.substr(30, nome.size()), nome);
    // The local header's fixed part is 30 bytes and the name 13, so with no extra field the data
    // begins at 43.
    const std::size_t dados = 30 + nome.size();
    EXPECT_EQ(b.substr(dados, comprimido.size()), comprimido);

    // Central directory record.
    const std::size_t c = dados + comprimido.size();
    EXPECT_EQ(le(b, c, 4), 0x02014b50u);
    EXPECT_EQ(le(b, c + 4, 2), 3u << 8 | 20);  // made by Unix, 2.0
    EXPECT_EQ(le(b, c + 6, 2), 20u);
    EXPECT_EQ(le(b, c + 8, 2), 0u);
    EXPECT_EQ(le(b, c + 10, 2), 8u);
    EXPECT_EQ(le(b, c + 12, 2), hora);
    EXPECT_EQ(le(b, c + 14, 2), data);
    EXPECT_EQ(le(b, c + 16, 4), crc);
    EXPECT_EQ(le(b, c + 20, 4), comprimido.size());
    EXPECT_EQ(le(b, c + 24, 4), conteudo.size());
    EXPECT_EQ(le(b, c + 28, 2), nome.size());
    EXPECT_EQ(le(b, c + 30, 2), 0u);  // extra
    EXPECT_EQ(le(b, c + 32, 2), 0u);  // comment
    EXPECT_EQ(le(b, c + 34, 2), 0u);  // disk
    EXPECT_EQ(le(b, c + 36, 2), 0u);  // internal attributes
    // The Unix mode sits in the upper half of the external attributes, file type included: 0100640
    // is 0x81A0, so the field reads 0x81A00000.
    EXPECT_EQ(le(b, c + 38, 4), (S_IFREG | 0640u) << 16);
    EXPECT_EQ(le(b, c + 42, 4), 0u);  // local header offset
    EXPECT_EQ(b.substr(c + 46, nome.size()), nome);

    // End record, and nothing after it.
    const std::size_t f = c + 46 + nome.size();
    // A fatal check, because the fields below are looked up from `f` and mean nothing if the
    // archive has another length.
    ASSERT_EQ(b.size(), f + 22);
    EXPECT_EQ(le(b, f, 4), 0x06054b50u);
    // Reads two neighbouring 16-bit disk numbers as one 32-bit value, so both must be zero.
    EXPECT_EQ(le(b, f + 4, 4), 0u);  // disks
    EXPECT_EQ(le(b, f + 8, 2), 1u);
    EXPECT_EQ(le(b, f + 10, 2), 1u);
    // The directory's size is that of its single record: 46 fixed bytes and 13 of name, 59 in all.
    EXPECT_EQ(le(b, f + 12, 4), 46 + nome.size());
    EXPECT_EQ(le(b, f + 16, 4), c);
    EXPECT_EQ(le(b, f + 20, 2), 0u);  // comment

    teste::validar_zip(zip);
}

TEST_F(escritor, nomes_utf8_arquivo_vazio_e_arquivo_maior_que_o_buffer)
{
    const std::string grande = teste::aleatorio(3 << 20, 42);  // incompressible: its header is rewritten on disk
    escrever_arquivo(pasta / "a", "açúcar");
    escrever_arquivo(pasta / "b", "");
    escrever_arquivo(pasta / "c", grande);
    {
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        ASSERT_EQ(guardar_arquivos(z, {{(pasta / "a").string(), "doces/açúcar.txt"},
                                       {(pasta / "b").string(), "vazio"},
                                       {(pasta / "c").string(), "grande.bin"}}),
                  3u);
        z.fechar();
    }
    const teste::zip_lido lido = teste::validar_zip(zip);
    ASSERT_EQ(lido.entradas.size(), 3u);

    const auto& utf8 = lido.entradas[0];
    EXPECT_EQ(utf8.nome, "doces/açúcar.txt");
    EXPECT_EQ(utf8.flags, 0x0800);  // both headers agree: the parser checks that
    EXPECT_EQ(utf8.conteudo, "açúcar");

    const auto& vazio = lido.entradas[1];
    EXPECT_EQ(vazio.flags, 0);
    EXPECT_EQ(vazio.original, 0u);
    EXPECT_EQ(vazio.crc, 0u);
    // The shortest Deflate stream: a final block with fixed codes holding just the end-of-block
    // code, 10 bits padded to two bytes. An empty file still gets these bytes, so its compressed
    // size is 2 while its original size is 0.
    EXPECT_EQ(vazio.dados_comprimidos, (std::vector<std::uint8_t>{0x03, 0x00}));

    EXPECT_EQ(lido.entradas[2].conteudo, grande);
    for (const auto& e : lido.entradas) {
        EXPECT_FALSE(e.zip64_local || e.zip64_central) << e.nome;
        EXPECT_EQ(e.versao_necessaria_local, 20);
    }
    // Small sizes, offsets and counts must not bring in the ZIP64 end record either.
    EXPECT_FALSE(lido.fim_zip64);
}

TEST_F(escritor, concluido_fica_ao_lado_ate_fechar)
{
    // Concluded, the archive is complete aside and nothing new stands under its name yet; fechar()
    // then gives the bytes fechar() alone gives, and one dropped concluded leaves what stood.
    escrever_arquivo(pasta / "a", teste::texto(200'000));
    escrever_arquivo(pasta / "c", teste::aleatorio(3 << 20, 9));
    const std::vector<arquivo_lote> arquivos{{(pasta / "a").string(), "a"}, {(pasta / "c").string(), "c"}};
    // Writes the same two files under `nome`, stopping where the flags say. With `fechar` false
    // the writer is destroyed unconfirmed at the end of the call, which is the discarding under
    // test.
    const auto escrever = [&](const std::string& nome, bool concluir, bool fechar) {
        // Taken before the writer exists, so that the check after concluir() works both for a new
        // name, which must still be missing, and for an old file, which must still be there.
        const bool havia = fs::exists(pasta / nome);
        const auto posse = sistema_nativo().tomar_destino(pasta.caminho().string());
        escritor_zip z(*posse, nome);
        ASSERT_EQ(guardar_arquivos(z, arquivos), 2u);
        if (concluir) {
            z.concluir();
            EXPECT_EQ(fs::exists(pasta / nome), havia);
            // The state is checked before anything is touched, so this refusal leaves the writer
            // concluded and the fechar() below still succeeds.
            EXPECT_THROW(z.iniciar_entrada({}), std::logic_error);
        }
        if (fechar) z.fechar();
    };
    escrever("direto.zip", false, true);
    escrever("concluido.zip", true, true);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both archives, over 3 MiB of
    // binary each, on a mismatch.
    EXPECT_TRUE(teste::ler_arquivo(pasta / "concluido.zip") == teste::ler_arquivo(pasta / "direto.zip"));
    escrever_arquivo(zip, "antigo");
    escrever(zip.filename().string(), true, false);
    EXPECT_EQ(teste::ler_arquivo(zip), "antigo");
    // The whole folder is listed so that a temporary file left by the dropped archive would show
    // up.
    EXPECT_EQ(teste::nomes_em(pasta.caminho()), (std::vector<std::string>{"a", "c", "concluido.zip", "direto.zip", "saida.zip"}));
}

TEST_F(escritor, entradas_montadas_gravam_os_mesmos_bytes_que_as_tres_chamadas)
{
    // The same entries written call by call and laid out whole: ASCII, UTF-8, empty, with the
    // local ZIP64 field. Laid out, they go in two runs after an entry written call by call, so
    // that the second run's offsets move; an entry left open before a run is dropped.
    const std::string texto = "abc";
    const std::string deflate = deflate_de_referencia(texto);
    const std::vector<std::uint8_t> dados(deflate.begin(), deflate.end());
    const std::vector<std::uint8_t> vazio = {0x03, 0x00};
    const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(texto.data()), 3));
    // Time comes before date in each pair, and 0x0021 is 1 January 1980, the earliest MS-DOS date.
    // The last entry asks for the local ZIP64 field although its data is three bytes, so that
    // layout is covered without a huge file.
    const descricao_entrada descricoes[] = {
        {"a.txt", 0, {0x5a21, 0x5263}, 0100644, false},
        {"pasta/açúcar.txt", flag_nome_utf8, {0x1000, 0x2000}, 0100600, false},
        {"vazio", 0, {0, 0x0021}, 0100644, false},
        {"grande.bin", 0, {0x1234, 0x5678}, 0100644, true},
    };
    const descricao_entrada antes = {"antes", 0, {0, 0x0021}, 0100644, false};
    const auto gravar = [&](const std::string& nome, bool montadas) {
        const auto posse = sistema_nativo().tomar_destino(pasta.caminho().string());
        escritor_zip z(*posse, nome);
        // Written call by call in both modes. It takes 40 bytes (30 of header, 5 of name, 5 of
        // data), so even the first run lands away from offset 0 and its records must be moved.
        z.iniciar_entrada(antes);
        z.acrescentar(dados, crc, texto.size());
        z.concluir_entrada();
        std::vector<entradas_montadas> corridas(2);
        for (std::size_t i = 0; i < std::size(descricoes); ++i) {
            const descricao_entrada& d = descricoes[i];
            const bool e_vazio = d.nome == "vazio";
            const std::vector<std::uint8_t>& comprimido = e_vazio ? vazio : dados;
            const std::uint64_t original = e_vazio ? 0 : texto.size();
            const std::uint32_t crc_dela = e_vazio ? 0 : crc;
            if (montadas) {
                // Entries 0 and 1 go to the first run, 2 and 3 to the second. The second lands at
                // 133, after 40 + 40 + 53 bytes, so its records' offsets 0 and 37 must become 133
                // and 170.
                montar_entrada(corridas[i / 2], d, crc_dela, comprimido, original);
            } else {
                z.iniciar_entrada(d);
                z.acrescentar(comprimido, crc_dela, original);
                z.concluir_entrada();
            }
        }
        if (montadas) {
            for (const entradas_montadas& corrida : corridas) {
                // Its header is already written when gravar_entradas drops it, so the writer must
                // cut the archive back before taking the position that the run's offsets are added
                // to. Taking it earlier would shift those offsets by the dropped header.
                z.iniciar_entrada({"abandonada", 0, {0, 0x0021}, 0100644, false});
                z.gravar_entradas(corrida);
            }
        }
        z.fechar();
        return teste::ler_arquivo(pasta / nome);
    };
    const std::string chamada_a_chamada = gravar("chamadas.zip", false);
    EXPECT_TRUE(gravar("montadas.zip", true) == chamada_a_chamada);
    // Equal bytes alone could hide a fault common to both ways of writing; the names show that the
    // entries are there, in order, and that no abandoned one stayed.
    EXPECT_EQ(teste::nomes_das_entradas(teste::ler_zip(pasta / "montadas.zip")),
              (std::vector<std::string>{"antes", "a.txt", "pasta/açúcar.txt", "vazio", "grande.bin"}));
}

TEST_F(escritor, diretorio_central_maior_que_um_buffer)
{
    // 12,000 entries of 120-character names: a central directory of about 2 MB, kept in several
    // buffers. The first half written call by call, the rest laid out in runs of a thousand.
    const std::vector<std::uint8_t> vazio = {0x03, 0x00};
    std::vector<std::string> nomes;
    // Starting at 100,000 keeps the number at six digits, so each name has 120 characters and each
    // central record 166 bytes. A buffer of 1 MiB holds 6,316 of them, so the move to the next
    // buffer falls inside the first laid-out run.
    for (int i = 0; i < 12'000; ++i) nomes.push_back(std::string(114, 'n') + std::to_string(100'000 + i));
    {
        const auto posse = sistema_nativo().tomar_destino(pasta.caminho().string());
        escritor_zip z(*posse, "saida.zip");
        entradas_montadas corrida;
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            const descricao_entrada d{nomes[i], 0, {0, 0x0021}, 0100644, false};
            if (i < nomes.size() / 2) {
                z.iniciar_entrada(d);
                z.acrescentar(vazio, 0, 0);
                z.concluir_entrada();
                continue;
            }
            montar_entrada(corrida, d, 0, vazio, 0);
            // The second half is 6,000 entries, exactly six runs. With a count that is no multiple
            // of 1,000 the last partial run would never be written.
            if (corrida.quantas == 1'000) {
                z.gravar_entradas(corrida);
                // montar_entrada appends to what is there, so a run that isn't emptied would be
                // written again with the next one.
                corrida = {};
            }
        }
        z.fechar();
    }
    EXPECT_EQ(teste::nomes_das_entradas(teste::validar_zip(zip)), nomes);
}

TEST_F(escritor, arquivo_sem_entradas_e_valido)
{
    {
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        z.fechar();
    }
    // Just the end record: its 4-byte signature, then 18 bytes that are all zero because the
    // counts, the directory's size and offset and the comment's length are.
    EXPECT_EQ(teste::ler_arquivo(zip), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_TRUE(teste::validar_zip(zip).entradas.empty());
}

TEST_F(escritor, falha_de_um_arquivo_nao_deixa_rastro_e_o_zip_fecha_valido)
{
    escrever_arquivo(pasta / "bom", "conteúdo bom");
    escrever_arquivo(pasta / "velho", "de 1979");
    // MS-DOS dates begin in 1980, so descrever_entrada finds no form for this time stamp and
    // throws.
    teste::definir_modificacao(pasta / "velho", 1979, 6, 1, 12, 0, 0);
    // A FIFO exists and can be opened, but an ordinary blocking open for reading would wait for a
    // writer; the refusal has to come without hanging the test.
    ASSERT_EQ(mkfifo((pasta / "fifo").c_str(), 0644), 0);
    // 65,536 bytes, one more than the 16-bit name length can express.
    const std::string longo_demais(0x10000, 'n');

    // A file in the test's folder, the entry name asked for it, and a piece of the message its
    // refusal must carry.
    struct caso {
        std::string arquivo, nome, causa;
    };
    const caso casos[] = {
        {"nao_existe", "nao_existe", "Arquivo ou pasta inexistente"},
        {"velho", "velho", "1980 a 2107"},
        {"fifo", "fifo", "Não é um arquivo comum"},
        {"bom", longo_demais, "longo demais para um nome de entrada ZIP"},
    };
    {
        const auto posse = sistema_nativo().tomar_destino(zip.parent_path().string());
        escritor_zip z(*posse, zip.filename().string());
        // A good entry goes in first, so the failures that follow have something to damage.
        ASSERT_EQ(guardar_arquivos(z, {{(pasta / "bom").string(), "bom"}}), 1u);
        for (const caso& c : casos) {
            const std::string caminho = (pasta / c.arquivo).string();
            // Caught by hand rather than with EXPECT_THROW, as the message is checked too. An
            // exception of an unrelated type escapes and fails the test.
            try {
                (void)guardar_arquivos(z, {{caminho, c.nome}});
                ADD_FAILURE() << "no failure for " << c.arquivo;
            } catch (const erro_arquivo& e) {  // the file's own failure, after which the part is kept
                EXPECT_THAT(e.what(), HasSubstr("\"" + caminho + "\"")) << c.arquivo;
                EXPECT_THAT(e.what(), HasSubstr(c.causa)) << c.arquivo;
            }
        }
        z.fechar();  // as the run does after a file's failure
    }
    const teste::zip_lido lido = teste::validar_zip(zip);
    // Fatal, since the next line indexes the first entry.
    ASSERT_EQ(lido.entradas.size(), 1u);
    EXPECT_EQ(lido.entradas[0].conteudo, "conteúdo bom");
}

TEST_F(escritor, destino_que_nao_pode_ser_criado_diz_o_caminho_e_a_causa)
{
    const std::string caminho = (pasta / "nao_existe").string();
    try {
        const auto posse = sistema_nativo().tomar_destino(caminho);
        ADD_FAILURE() << "held " << caminho;
    } catch (const erro_lote& e) {
        // The whole text is compared: the folder in quotes, then the system's cause in Portuguese.
        // The failure comes from taking the hold, before any writer exists.
        EXPECT_EQ(std::string(e.what()), "Não foi possível gravar na pasta de destino \"" + caminho +
                                             "\": Arquivo ou pasta inexistente");
    }
}

TEST_F(escritor, chamadas_fora_de_ordem_sao_recusadas_e_sem_fechar_nada_fica)
{
    escrever_arquivo(zip, "antigo");
    {
        const auto posse = sistema_nativo().tomar_destino(pasta.caminho().string());
        escritor_zip z(*posse, zip.filename().string());
        // No entry is open, so the state check must throw before the empty `aberta_` is
        // dereferenced; the same goes for concluir_entrada below.
        EXPECT_THROW(z.acrescentar({}, 0, 0), std::logic_error);
        EXPECT_THROW(z.concluir_entrada(), std::logic_error);
        EXPECT_THROW((void)guardar_arquivos(z, {{(pasta / "nao_existe").string(), "x"}}), erro_arquivo);
    }
    // Given up without fechar(): what stood under the name stays, and nothing else is left.
    EXPECT_EQ(teste::ler_arquivo(zip), "antigo");
    EXPECT_EQ(teste::nomes_em(pasta.caminho()), std::vector<std::string>{"saida.zip"});
    {
        const auto posse = sistema_nativo().tomar_destino(pasta.caminho().string());
        escritor_zip z(*posse, zip.filename().string());
        z.fechar();
        // fechar() accepts a concluded archive but not a closed one, so a second call is an error
        // and not a silent repeat.
        EXPECT_THROW(z.fechar(), std::logic_error);
        EXPECT_THROW(z.iniciar_entrada({}), std::logic_error);
    }
    // The refused calls left the closed archive intact, and it has replaced the old file of that
    // name.
    EXPECT_TRUE(teste::validar_zip(zip).entradas.empty());
}

}  // namespace
}  // namespace zumbrelo
