// The run under real faults. Each case checks the one box with its cause, that every archive
// that must stay valid passes our parser and the independent readers, and that nothing
// outside the destination changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <thread>

#include "caixas_esperadas.hpp"
#include "capacidades_da_pasta.hpp"
#include "driver_com_falha.hpp"
#include "execucao_lote.hpp"
#include "montagem.hpp"
#include "nomes_do_destino.hpp"
#include "pasta_temporaria.hpp"
#include "processo.hpp"
#include "sistema_arquivos.hpp"
#include "validar_zip.hpp"

namespace zumbrelo {
namespace {

namespace fs = std::filesystem;
using teste::aleatorio;
using teste::escrever_arquivo;
using teste::fotografia;
using teste::executar_processo;
using teste::ler_arquivo;
using teste::nomes_em;
using teste::texto;
using testing::HasSubstr;
using testing::StartsWith;

using teste::prefixo_falha;

// Every case runs with the default number of threads and with more threads than cores, to
// shake out the orderings.
class falhas : public testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { fs::create_directories(destino); }

    [[nodiscard]] caixa_mensagem executar(const fs::path& de, const fs::path& para, const std::string& limite) const
    {
        return executar_lote(de.string(), para.string(), limite, GetParam());
    }

    // Runs the driver with a fault armed by the injection library; returns its box as printed.
    teste::resultado_processo executar_com_falha(const std::string& gatilho, const std::string& trecho,
                                                 const std::string& comando, const std::string& limite)
    {
        return executar_com_falha(gatilho, trecho, comando, limite, destino);
    }
    teste::resultado_processo executar_com_falha(const std::string& gatilho, const std::string& trecho,
                                                 const std::string& comando, const std::string& limite,
                                                 const fs::path& para)
    {
        std::vector<std::string> argumentos;
        if (GetParam() != 0) argumentos = {"--threads", std::to_string(GetParam())};
        argumentos.insert(argumentos.end(), {origem.string(), para.string(), limite});
        return teste::executar_driver_com_falha(
            {"ZUMBRELO_FALHA_" + gatilho + "=" + trecho, "ZUMBRELO_FALHA_COMANDO=" + comando}, argumentos);
    }

    teste::pasta_temporaria raiz;
    fs::path origem = raiz / "origem";
    fs::path destino = raiz / "destino";
};

TEST_P(falhas, disco_realmente_cheio)
{
    // Every write of a run meeting a full disk is swept in-process (falhas_do_sistema); here a
    // real file system runs out, at a few sizes, from a full first part to room to spare, with
    // what the kernel does at its edge: a short write, the space that a removed file gives back.
    escrever_arquivo(origem / "a/texto", texto(300'000));
    escrever_arquivo(origem / "a/aleatorio", aleatorio(1'500'000, 1));
    escrever_arquivo(origem / "b/pequeno", "pequeno");
    escrever_arquivo(origem / "b/vazio", "");
    escrever_arquivo(origem / "c/grande", aleatorio(2'500'000, 2));
    escrever_arquivo(origem / "c/meio", texto(60'000));
    const auto antes = fotografia(origem);

    // How much the three archives take when nothing stops them.
    const fs::path referencia = raiz / "referencia";
    fs::create_directories(referencia);
    ASSERT_EQ(executar(origem, referencia, "2").fim, desfecho::sucesso);
    std::uintmax_t total = 0;
    for (const auto& e : fs::directory_iterator(referencia)) total += e.file_size();
    fs::remove_all(referencia);

    constexpr std::size_t pagina = 4096;
    const auto em_paginas = [](std::uintmax_t bytes) { return static_cast<std::size_t>((bytes + pagina - 1) / pagina * pagina); };
    int falhas_vistas = 0;
    for (const std::size_t tamanho :
         {pagina, 8 * pagina, em_paginas(total / 3), em_paginas(total * 2 / 3), em_paginas(total) - pagina,
          em_paginas(total) + 16 * pagina}) {
        SCOPED_TRACE("tmpfs of " + std::to_string(tamanho) + " bytes");
        const teste::montagem disco(teste::montar_tmpfs(destino, tamanho), destino);
        if (!disco.montada()) GTEST_SKIP() << "mount -t tmpfs was refused here (it needs root)";

        const caixa_mensagem caixa = executar(origem, destino, "2");
        const std::vector<std::string> zips = nomes_em(destino);
        if (caixa.deu_certo()) {
            EXPECT_EQ(zips.size(), 3u);
            for (const std::string& z : zips) EXPECT_EQ(teste::validar_zip(destino / z).entradas.size(), 2u);
        } else {
            ++falhas_vistas;
            // Only whole parts stand in the destination: the one that met the full disk is
            // gone with its unfinished file, and none after it was begun.
            const std::string falhou = nome_zip(zips.size() + 1);
            EXPECT_EQ(caixa.fim, desfecho::falhou);
            EXPECT_THAT(caixa.texto, StartsWith(prefixo_falha));
            EXPECT_THAT(caixa.texto, HasSubstr((destino / falhou).string() + "\": Não há espaço disponível no dispositivo"));
            for (std::size_t n = 1; n <= zips.size(); ++n) {
                EXPECT_EQ(zips[n - 1], nome_zip(n));
                EXPECT_EQ(teste::validar_zip(destino / nome_zip(n)).entradas.size(), 2u) << n;
            }
        }
        EXPECT_EQ(fotografia(origem), antes);
        EXPECT_EQ(nomes_em(raiz.caminho()), (std::vector<std::string>{"destino", "origem"}));
    }
    EXPECT_GE(falhas_vistas, 4);
}

TEST_P(falhas, destino_que_some_ou_fica_somente_leitura_entre_dois_zips)
{
    for (const char* f : {"a", "b", "c"}) escrever_arquivo(origem / f, f);
    const fs::path montado = raiz / "montado";
    const teste::montagem disco(teste::montar_tmpfs(montado, 1 << 20), montado);
    if (!disco.montada()) GTEST_SKIP() << "mount -t tmpfs was refused here (it needs root)";
    const fs::path movido = raiz / "movido";

    // Made read-only, the next part can't be created. Moved away, the run goes on in the
    // folder it holds, wherever that now is.
    struct caso {
        const char* nome;
        fs::path para;
        std::string comando;
        fs::path onde_ficam_as_partes;
        std::string saida;
        std::size_t partes;
    };
    const caso casos[] = {
        {"somente leitura", montado, "mount -o remount,ro " + montado.string(), montado,
         "error: Erro\n" + prefixo_falha + "Não foi possível criar o arquivo ZIP \"" + (montado / nome_zip(2)).string() +
             "\": Sistema de arquivos somente para leitura\n",
         1},
        {"some", destino, "mv " + destino.string() + " " + movido.string(), movido,
         teste::sucesso_impresso(3, 2), 2},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const teste::resultado_processo r = executar_com_falha("AO_ABRIR", "_parte_2.zip", c.comando, "2", c.para);
        EXPECT_EQ(r.saida, c.saida);
        std::vector<std::string> esperadas{nome_zip(1)};
        if (c.partes == 2) esperadas.push_back(nome_zip(2));
        // A read-only folder keeps the mark, which could not be removed.
        std::vector<std::string> achadas = nomes_em(c.onde_ficam_as_partes);
        std::erase(achadas, ".arquivos_compactados.em_uso");
        EXPECT_EQ(achadas, esperadas);
        EXPECT_EQ(teste::validar_zip(c.onde_ficam_as_partes / nome_zip(1)).entradas.size(), 2u);
    }
    fs::create_directories(destino);  // the fixture's folders as they were
}

TEST_P(falhas, arquivo_que_encolhe_cresce_ou_e_reescrito_enquanto_e_lido)
{
    // Past a block, so that it changes between two of its reads: what was read is partly old,
    // partly new, and no entry may hold it. The part keeps the file before it.
    const std::string original = aleatorio(1'500'000, 3);
    escrever_arquivo(origem / "a", "a");
    const fs::path arquivo = origem / "sub/muda";
    struct caso {
        const char* nome;
        std::string comando;
    };
    for (const caso& c : {caso{"encolhe", "truncate -s 100000 " + arquivo.string()},
                          caso{"cresce", "head -c 300000 /dev/zero >> " + arquivo.string()},
                          caso{"reescrito", "dd if=/dev/zero of=" + arquivo.string() + " bs=1000 count=1 conv=notrunc status=none"}}) {
        SCOPED_TRACE(c.nome);
        escrever_arquivo(arquivo, original);
        const teste::resultado_processo r = executar_com_falha("AO_LER", "/muda", c.comando, "10");
        EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + "O arquivo foi alterado enquanto era lido: \"" +
                               arquivo.string() + "\"\n");
        const teste::zip_lido zip = teste::validar_zip(destino / nome_zip(1));
        ASSERT_EQ(zip.entradas.size(), 1u);
        EXPECT_EQ(zip.entradas[0].nome, "a");
    }
}

TEST_P(falhas, reescrito_no_mesmo_tique_de_um_relogio_grosso)
{
    // File systems that keep whole seconds (ext4 with 128-byte inodes) or two (FAT, here through
    // FUSE, as no vfat module may be at hand): a file written and rewritten in place within one
    // tick keeps its size and times. It is rewritten with other bytes once its first block was
    // read: no entry may hold the mixture of the two.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an image";
    const std::string original = aleatorio(3'000'000, 5), outro = aleatorio(3'000'000, 6);
    escrever_arquivo(raiz / "outro", outro);
    const fs::path imagem = raiz / "imagem";
    struct caso {
        const char* nome;
        std::vector<std::string> formatar, montar;
    };
    const caso casos[] = {
        {"ext4 de segundos inteiros", {"mkfs.ext4", "-q", "-F", "-I", "128", imagem.string()},
         {"mount", "-o", "loop", imagem.string(), origem.string()}},
        {"FAT", {"mkfs.vfat", imagem.string()}, {"fusefat", "-o", "rw+", imagem.string(), origem.string()}},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove(imagem);
        escrever_arquivo(imagem, "");
        fs::resize_file(imagem, 64 << 20);
        ASSERT_EQ(executar_processo(c.formatar).status, 0);
        const teste::montagem disco(c.montar, origem);
        if (!disco.montada()) {
            std::cout << c.nome << " not mounted: no loop device or no FUSE here\n";
            continue;
        }
        escrever_arquivo(origem / "a", "a");
        const fs::path muda = origem / "sub/muda";
        // Written early in a tick (not at its very start, which the file system's clock may
        // still see in the one before), as a file just copied there: fusefat moves no time at
        // a write at all, so there only its being written less than a tick before the run tells.
        const auto agora = std::chrono::system_clock::now();
        const auto segundo = std::chrono::floor<std::chrono::seconds>(agora);
        std::this_thread::sleep_until(segundo + std::chrono::seconds(2 - segundo.time_since_epoch().count() % 2) +
                                      std::chrono::milliseconds(300));
        escrever_arquivo(muda, original);
        const teste::resultado_processo r = executar_com_falha(
            "AO_LER", "/muda", "dd if='" + (raiz / "outro").string() + "' of='" + muda.string() + "' bs=1M conv=notrunc status=none",
            "10");
        EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + "O arquivo foi alterado enquanto era lido: \"" +
                               muda.string() + "\"\n");
        EXPECT_TRUE(ler_arquivo(muda) == outro);
        const teste::zip_lido zip = teste::validar_zip(destino / nome_zip(1));
        ASSERT_EQ(zip.entradas.size(), 1u);
        EXPECT_EQ(zip.entradas[0].nome, "a");
        fs::remove(destino / nome_zip(1));
    }
}

TEST_P(falhas, escritor_que_esconde_o_rastro)
{
    // Two writers who leave the file's status as it was, each on file systems with and without a
    // change time of their own: one rewrites a long-written file while it is read and puts its
    // modification time back (touch -r, as sync tools do); the other, on a file just written,
    // writes other bytes after the first reading's first block and, just before the second
    // reading, the very bytes the first gave. Neither may leave a stored file behind.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an image and a FUSE view";
    const std::string a = aleatorio(3 << 20, 7), b = aleatorio(3 << 20, 8);
    escrever_arquivo(raiz / "b", b);
    // What the first reading gives: its first block (1 MiB) before the rewrite, the rest after.
    escrever_arquivo(raiz / "lido", a.substr(0, 1 << 20) + b.substr(1 << 20));
    const fs::path imagem = raiz / "imagem", disco = raiz / "disco", base = raiz / "base";
    fs::create_directories(base);
    escrever_arquivo(imagem, "");
    fs::resize_file(imagem, 64 << 20);
    ASSERT_EQ(executar_processo({"mkfs.ext4", "-q", "-F", "-I", "128", imagem.string()}).status, 0);
    const std::vector<std::string> montar_imagem = {"mount", "-o", "loop", imagem.string(), disco.string()};
    const auto vista = [&](const fs::path& de) {
        return std::vector<std::string>{"bindfs", "--ctime-from-mtime", de.string(), origem.string()};
    };
    struct caso {
        const char* nome;
        std::vector<std::vector<std::string>> montar;  // in order, the last at the origin
        // Its change time tells the rewrite alone. Whole seconds equal in both times (a change
        // time of its own or not: nothing tells which) and FUSE ask for a second reading.
        bool so_a_hora_de_alteracao;
    };
    const caso casos[] = {
        {"a pasta temporária", {}, true},
        {"ext4 de segundos inteiros", {{"mount", "-o", "loop", imagem.string(), origem.string()}}, false},
        {"FUSE que dá a data de modificação como hora de alteração", {vista(base)}, false},
        {"como o sshfs: segundos inteiros, sem hora de alteração", {montar_imagem, vista(disco)}, false},
    };
    const fs::path muda = origem / "sub/muda";
    const std::string em_muda = "of='" + muda.string() + "' bs=1M conv=notrunc status=none";
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Unmounted the last first: the view before the image under it.
        struct em_camadas {
            std::vector<std::unique_ptr<teste::montagem>> m;
            ~em_camadas()
            {
                while (!m.empty()) m.pop_back();
            }
        } camadas;
        auto& montadas = camadas.m;
        for (const auto& comando : c.montar)
            montadas.push_back(std::make_unique<teste::montagem>(comando, fs::path(comando.back())));
        if (!std::all_of(montadas.begin(), montadas.end(), [](const auto& m) { return m->montada(); })) {
            std::cout << c.nome << " not mounted: no loop device or no FUSE here\n";
            continue;
        }
        const std::string alterado = "error: Erro\n" + prefixo_falha + "O arquivo foi alterado enquanto era lido: \"" +
                                     muda.string() + "\"\n";
        // Long written: its times prove what they say, where they say anything.
        escrever_arquivo(muda, a);
        std::this_thread::sleep_for(std::chrono::milliseconds(2300));
        const teste::resultado_processo repoe = executar_com_falha(
            "AO_LER", "/muda",
            "touch -r '" + muda.string() + "' '" + (raiz / "data").string() + "' && dd if='" + (raiz / "b").string() +
                "' " + em_muda + " && touch -r '" + (raiz / "data").string() + "' '" + muda.string() + "'",
            "10");
        EXPECT_EQ(repoe.saida, c.so_a_hora_de_alteracao
                                   ? "error: Erro\n" + prefixo_falha +
                                         erro_arquivo_alterado_talvez_so_atributos(muda.string()).what() + "\n"
                                   : alterado);
        // Just written, and rewritten in step with the two readings.
        escrever_arquivo(muda, a);
        std::vector<std::string> argumentos;
        if (GetParam() != 0) argumentos = {"--threads", std::to_string(GetParam())};
        argumentos.insert(argumentos.end(), {origem.string(), destino.string(), "10"});
        const teste::resultado_processo em_passo = teste::executar_driver_com_falha(
            {"ZUMBRELO_FALHA_AO_LER=/muda", "ZUMBRELO_FALHA_COMANDO=dd if='" + (raiz / "b").string() + "' " + em_muda,
             "ZUMBRELO_FALHA_AO_RELER=/muda",
             "ZUMBRELO_FALHA_COMANDO_AO_RELER=dd if='" + (raiz / "lido").string() + "' " + em_muda},
            argumentos);
        EXPECT_EQ(em_passo.saida, alterado);
        EXPECT_FALSE(fs::exists(destino / nome_zip(1)) && !teste::validar_zip(destino / nome_zip(1)).entradas.empty());
        fs::remove_all(origem / "sub");
        fs::remove(destino / nome_zip(1));
    }
}

TEST_P(falhas, arquivo_que_passa_de_2_gib_depois_de_decidido_sem_zip64)
{
    escrever_arquivo(origem / "a", "a");
    // Past a block, so that it grows between two of its reads.
    escrever_arquivo(origem / "sub/cresce", aleatorio(1'500'000, 4));
    const std::string caminho = (origem / "sub/cresce").string();
    const teste::resultado_processo r = executar_com_falha("AO_LER", "/cresce", "truncate -s 2200000000 " + caminho, "10");
    EXPECT_EQ(r.saida, "error: Erro\n" + prefixo_falha + "O arquivo foi alterado enquanto era lido: \"" + caminho + "\"\n");
    const teste::zip_lido zip = teste::validar_zip(destino / nome_zip(1));
    ASSERT_EQ(zip.entradas.size(), 1u);
    EXPECT_EQ(zip.entradas[0].nome, "a");
}

TEST_P(falhas, fifo_socket_e_dispositivo_param_a_execucao_sem_travar)
{
    struct caso {
        const char* nome;
        std::string causa;
    };
    const caso casos[] = {
        {"fifo", "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket): \""},
        {"socket", "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket): \""},
        {"zero", "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket): \""},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.nome);
        fs::remove_all(origem);
        escrever_arquivo(origem / "a", "a");
        const fs::path especial = origem / "sub" / c.nome;
        fs::create_directories(especial.parent_path());
        if (std::string(c.nome) == "fifo") {
            ASSERT_EQ(mkfifo(especial.c_str(), 0644), 0);
        } else if (std::string(c.nome) == "socket") {
            const int s = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un endereco{};
            endereco.sun_family = AF_UNIX;
            std::strncpy(endereco.sun_path, especial.c_str(), sizeof endereco.sun_path - 1);
            ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
            close(s);
        } else {
            fs::create_symlink("/dev/zero", especial);  // reading it would never end
        }
        fs::remove_all(destino);
        fs::create_directories(destino);
        const caixa_mensagem caixa = executar(origem, destino, "10");
        EXPECT_THAT(caixa.texto, StartsWith(prefixo_falha + c.causa + especial.string() + "\""));
        EXPECT_EQ(teste::validar_zip(destino / nome_zip(1)).entradas.size(), 1u);
    }
}

TEST_P(falhas, arquivo_sob_lease_espera_que_o_lease_seja_solto)
{
    // A write lease, as Samba's oplocks hold, let go when the kernel signals that the file is
    // wanted (SIGIO): the run waits for it, as cat does, and stores the file.
    if (const std::string porque = teste::sem_lease(origem); !porque.empty()) GTEST_SKIP() << porque;
    escrever_arquivo(origem / "a", "a");
    escrever_arquivo(origem / "sob_lease", "sob lease");
    const std::string guardiao =
        "import fcntl, os, signal, subprocess, sys\n"
        "F_SETLEASE, F_WRLCK, F_UNLCK = 1024, 1, 2\n"
        "fd = os.open(sys.argv[1], os.O_RDWR)\n"
        "signal.signal(signal.SIGIO, lambda *_: fcntl.fcntl(fd, F_SETLEASE, F_UNLCK))\n"
        "fcntl.fcntl(fd, F_SETLEASE, F_WRLCK)\n"
        "r = subprocess.run(sys.argv[2:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)\n"
        "sys.stdout.buffer.write(r.stdout)\n"
        "sys.exit(r.returncode)\n";
    std::vector<std::string> comando = {"timeout", "-s", "KILL", "120", "python3", "-c", guardiao,
                                        (origem / "sob_lease").string(), CAMINHO_COMPACTAR_LOTE};
    if (GetParam() != 0) comando.insert(comando.end(), {"--threads", std::to_string(GetParam())});
    comando.insert(comando.end(), {origem.string(), destino.string(), "10"});
    const teste::resultado_processo r = executar_processo(comando);
    EXPECT_EQ(r.status, 0) << r.saida;
    std::map<std::string, std::string> guardados;
    for (const auto& e : teste::validar_zip(destino / nome_zip(1)).entradas) guardados[e.nome] = e.conteudo;
    EXPECT_EQ(guardados, (std::map<std::string, std::string>{{"a", "a"}, {"sob_lease", "sob lease"}}));
}

TEST_P(falhas, arquivo_que_falha_no_fim_do_lote_enquanto_os_grandes_ainda_sao_comprimidos)
{
    // The FIFO is opened (and refused) while blocks of the large files before it still wait for
    // a worker or for their turn; its failure must wait for them too, and later files and
    // batches must never be started.
    std::vector<std::string> grandes;
    for (int i = 0; i < 3; ++i) {
        grandes.push_back(texto(3'500'000 + i) + aleatorio(500'000, i));
        escrever_arquivo(origem / ("grande" + std::to_string(i)), grandes.back());
    }
    escrever_arquivo(origem / "sub/antes", "antes");
    ASSERT_EQ(mkfifo((origem / "sub/fifo").c_str(), 0644), 0);
    escrever_arquivo(origem / "sub/depois", "depois");
    escrever_arquivo(origem / "sub/z/outro_lote", "outro lote");

    for (const char* limite : {"6", "2"}) {
        SCOPED_TRACE(std::string("limit ") + limite);
        fs::remove_all(destino);
        fs::create_directories(destino);
        const caixa_mensagem caixa = executar(origem, destino, limite);
        EXPECT_THAT(caixa.texto, StartsWith(prefixo_falha + "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket): \"" +
                                            (origem / "sub/fifo").string() + "\""));
        // Whatever order the folder lists them in, the archives hold exactly the files before the FIFO.
        std::vector<std::string> esperados;
        for (const auto& e : fs::directory_iterator(origem))
            if (e.is_regular_file()) esperados.push_back(e.path().filename().string());
        for (const auto& e : fs::directory_iterator(origem / "sub")) {
            if (e.path().filename() == "fifo") break;
            if (e.is_regular_file()) esperados.push_back("sub/" + e.path().filename().string());
        }
        std::vector<std::string> guardados;
        const std::vector<std::string> zips = nomes_em(destino);
        for (std::size_t n = 1; n <= zips.size(); ++n)
            for (const auto& e : teste::validar_zip(destino / nome_zip(n)).entradas) {
                guardados.push_back(e.nome);
                if (e.nome.starts_with("grande")) {
                    EXPECT_EQ(e.conteudo, grandes[e.nome.back() - '0']);
                }
            }
        EXPECT_EQ(guardados, esperados);
        EXPECT_EQ(zips.size(), std::string(limite) == "6" ? 1u : (esperados.size() + 2) / 2);
    }
}

TEST_P(falhas, datas_nos_limites_do_formato_dos)
{
    struct caso {
        int ano, mes, dia, hora, minuto, segundo;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> dos;  // time, date fields
    };
    const caso casos[] = {
        {1979, 12, 31, 23, 59, 59, std::nullopt},
        {1980, 1, 1, 0, 0, 0, std::pair<std::uint16_t, std::uint16_t>{0, 1 << 5 | 1}},
        {2020, 5, 5, 10, 20, 31, std::pair<std::uint16_t, std::uint16_t>{10 << 11 | 20 << 5 | 15, 40 << 9 | 5 << 5 | 5}},
        {2107, 12, 31, 23, 59, 58, std::pair<std::uint16_t, std::uint16_t>{23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31}},
        {2108, 1, 1, 0, 0, 0, std::nullopt},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.ano) + "-" + std::to_string(c.mes) + "-" + std::to_string(c.dia) + " " +
                     std::to_string(c.hora) + ":" + std::to_string(c.minuto) + ":" + std::to_string(c.segundo));
        fs::remove_all(origem);
        fs::remove_all(destino);
        fs::create_directories(destino);
        escrever_arquivo(origem / "f", "f");
        teste::definir_modificacao(origem / "f", c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo);
        const caixa_mensagem caixa = executar(origem, destino, "1");
        const teste::zip_lido zip = teste::validar_zip(destino / nome_zip(1));
        if (!c.dos) {
            EXPECT_EQ(caixa.texto, prefixo_falha +
                                       "A data de modificação está fora do intervalo que o ZIP aceita (1980 a 2107): \"" +
                                       (origem / "f").string() + "\"");
            EXPECT_TRUE(zip.entradas.empty());
            continue;
        }
        EXPECT_EQ(caixa.fim, desfecho::sucesso);
        ASSERT_EQ(zip.entradas.size(), 1u);
        EXPECT_EQ(zip.entradas[0].hora_dos, c.dos->first);
        EXPECT_EQ(zip.entradas[0].data_dos, c.dos->second);
    }
}

TEST_P(falhas, nomes_e_caminhos_incomuns)
{
    std::string todos_ascii;
    for (char c = ' '; c <= '~'; ++c)
        if (c != '/') todos_ascii += c;
    std::string fundo;
    for (int i = 0; i < 100; ++i) fundo += "d" + std::to_string(i) + "/";
    const std::vector<std::string> nomes = {
        todos_ascii, ".oculto", "..dois_pontos", " espaço nas pontas ", std::string(255, 'n'), fundo + "no_fundo",
        "sub/" + std::string(251, 'x') + ".txt",
    };
    for (const std::string& n : nomes) escrever_arquivo(origem / n, n);

    const std::string o = origem.string();
    for (const std::string& dada : {o + "/", o + "//", o + "/.", o + "/./sub/..", (raiz / "origem/../origem").string()}) {
        SCOPED_TRACE(dada);
        fs::remove_all(destino);
        fs::create_directories(destino);
        EXPECT_EQ(executar(dada, destino, "1000").fim, desfecho::sucesso);
        std::map<std::string, std::string> guardados;
        for (const auto& e : teste::validar_zip(destino / nome_zip(1)).entradas) {
            EXPECT_NE(e.nome.front(), '/');
            for (std::size_t inicio = 0, fim = 0; fim != std::string::npos; inicio = fim + 1) {
                fim = e.nome.find('/', inicio);
                const std::string componente = e.nome.substr(inicio, fim - inicio);
                EXPECT_TRUE(componente != "." && componente != "..") << e.nome;
            }
            guardados[e.nome] = e.conteudo;
        }
        std::map<std::string, std::string> esperados;
        for (const std::string& n : nomes) esperados[n] = n;
        EXPECT_EQ(guardados, esperados);
    }
}

INSTANTIATE_TEST_SUITE_P(, falhas, testing::Values(0u, 7u), [](const testing::TestParamInfo<unsigned>& p) {
    return p.param == 0 ? std::string("todos_os_nucleos") : std::to_string(p.param) + "_threads";
});

}  // namespace
}  // namespace zumbrelo
