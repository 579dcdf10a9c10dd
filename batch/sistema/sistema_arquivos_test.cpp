#include "nomes_do_destino.hpp"
#include "sistema_arquivos.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif
#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <future>
#endif

#include "pasta_temporaria.hpp"

namespace zumbrelo {
namespace {

TEST(identidade, numero_zero_e_desconhecido_e_nao_se_iguala_a_nada)
{
    // A file system without file numbers answers 0: such files must never be taken for one another.
    EXPECT_FALSE(identidade_se_conhecida(7, 0, 0));
    EXPECT_FALSE(identidade_se_conhecida(0, 0));
    // One nonzero part of the file number is enough: the omitted third argument counts as 0, so
    // (7, 1) yields {7, 1, 0}.
    EXPECT_EQ(identidade_se_conhecida(7, 1), (identidade_arquivo{7, 1, 0}));
    // Testing only the second argument for zero would wrongly reject this one.
    EXPECT_EQ(identidade_se_conhecida(7, 0, 1), (identidade_arquivo{7, 0, 1}));
    // The same file number under a different first value is a different file.
    EXPECT_NE(identidade_se_conhecida(7, 1), identidade_se_conhecida(8, 1));
}

// A Windows listing's entry, by its attributes and reparse tag, and whether what a link leads
// to is a folder; the target is asked for links and junctions only.
TEST(classificar_entrada_windows, por_atributos_e_etiqueta)
{
    constexpr std::uint32_t pasta = 0x10, arquivo = 0x20, reparse = 0x400;
    struct caso {
        const char* o_que;
        std::uint32_t atributos, etiqueta;
        bool alvo_eh_pasta;
        tipo_entrada esperado;
        // Whether the classifier must call the lambda; an unneeded call fails the case even when
        // the type is right.
        bool pergunta_o_alvo;
    };
    // A folder with the reparse attribute, 0x10 | 0x400 = 0x410, and tag 0xA000000C becomes
    // link_para_pasta if the lambda returns true, but arquivo if it returns false, despite its
    // folder bit. With other tags the folder bit alone decides.
    const caso casos[] = {
        {"file", arquivo, 0, false, tipo_entrada::arquivo, false},
        {"folder", pasta, 0, false, tipo_entrada::pasta, false},
        {"a stale tag without the reparse attribute", pasta, 0xA000000C, true, tipo_entrada::pasta, false},
        {"symbolic link to a folder", pasta | reparse, 0xA000000C, true, tipo_entrada::link_para_pasta, true},
        {"symbolic link to a file", arquivo | reparse, 0xA000000C, false, tipo_entrada::arquivo, true},
        {"dangling link marked as a folder", pasta | reparse, 0xA000000C, false, tipo_entrada::arquivo, true},
        {"junction", pasta | reparse, 0xA0000003, true, tipo_entrada::juncao, true},
        {"dangling junction", pasta | reparse, 0xA0000003, false, tipo_entrada::arquivo, true},
        {"cloud placeholder folder", pasta | reparse, 0x9000001A, true, tipo_entrada::pasta, false},
        {"cloud placeholder file", arquivo | reparse, 0x9000001A, false, tipo_entrada::arquivo, false},
        {"deduplicated file", arquivo | reparse, 0x80000013, false, tipo_entrada::arquivo, false},
        {"execution alias", arquivo | reparse, 0x8000001B, false, tipo_entrada::arquivo, false},
        {"WSL link, a name surrogate", arquivo | reparse, 0xA000001D, true, tipo_entrada::arquivo, false},
        {"other name surrogate on a folder", pasta | reparse, 0xA0000099, true, tipo_entrada::pasta, false},
    };
    for (const caso& c : casos) {
        SCOPED_TRACE(c.o_que);
        // Reset for each case, so a call made in an earlier one cannot count here.
        bool perguntou = false;
        EXPECT_EQ(classificar_entrada_windows(c.atributos, c.etiqueta, [&] {
                      perguntou = true;
                      return c.alvo_eh_pasta;
                  }),
                  c.esperado);
        EXPECT_EQ(perguntou, c.pergunta_o_alvo);
    }
}

// Whether a file's times, taken just after `antes`, prove that a later write moves them: only
// when both are a whole tick and a quarter of a second older, the tick 1 s where they have
// nanoseconds, 2 s where they have none.
TEST(tempos_recentes, um_tique_antes_da_abertura_ou_depois)
{
    const instante antes{1'000'000, 500'000'000};
    struct caso {
        const char* o_que;
        instante modificado, alterado;
        bool recente;
    };
    const caso casos[] = {
        {"long ago", {10, 1}, {10, 1}, false},
        {"fine times, just over 1.25 s before", {999'999, 249'999'999}, {999'999, 249'999'999}, false},
        {"fine times, 1.25 s before to the nanosecond", {999'999, 250'000'000}, {999'999, 250'000'000}, true},
        {"fine times, a second before", {999'999, 500'000'000}, {999'999, 500'000'000}, true},
        {"fine times, the same instant", antes, antes, true},
        {"fine times, in the future", {1'000'005, 1}, {1'000'005, 1}, true},
        {"only the change time recent", {10, 1}, {1'000'000, 1}, true},
        {"only the modification time recent", {1'000'000, 1}, {10, 1}, true},
        {"whole seconds, 1.5 s before (FAT, 1-second ext4)", {999'999, 0}, {999'999, 0}, true},
        {"whole seconds, 2.5 s before", {999'998, 0}, {999'998, 0}, false},
        {"one time with nanoseconds is enough to trust 1 s", {999'999, 0}, {999'999, 1}, false},
    };
    for (const caso& c : casos) EXPECT_EQ(tempos_recentes(c.modificado, c.alterado, antes), c.recente) << c.o_que;
    // The quarter of a second taken from an opening early in its second.
    EXPECT_TRUE(tempos_recentes({999'998, 0}, {999'998, 0}, {1'000'000, 250'000'000}));  // 2.25 s exactly
    EXPECT_FALSE(tempos_recentes({999'997, 0}, {999'997, 0}, {1'000'000, 100'000'000}));
    EXPECT_TRUE(tempos_recentes({999'998, 900'000'000}, {999'998, 900'000'000}, {1'000'000, 100'000'000}));
    EXPECT_FALSE(tempos_recentes({999'998, 800'000'000}, {999'998, 800'000'000}, {1'000'000, 100'000'000}));
}

// Only a file system that keeps no change time, or one that gives the modification time again
// (in whole seconds, as an SFTP share, or to the nanosecond on FUSE), leaves a writer who puts
// the modification time back unseen.
TEST(sem_alteracao_propria, so_onde_a_hora_de_alteracao_nao_diz_nada)
{
    using enum alteracao_no_sistema;
    struct caso {
        const char* o_que;
        instante modificado, alterado;
        alteracao_no_sistema sistema;
        bool sem;
    };
    const caso casos[] = {
        {"FAT, whatever its times", {100, 0}, {50, 0}, nenhuma, true},
        {"ext4, just written: equal to the nanosecond", {100, 7}, {100, 7}, propria, false},
        {"ext4, copied with its times", {100, 7}, {200, 9}, propria, false},
        {"whole seconds, equal (sshfs, 1-second ext4)", {100, 0}, {100, 0}, propria, true},
        {"whole seconds, the change later", {100, 0}, {101, 0}, propria, false},
        {"FUSE, equal to the nanosecond", {100, 7}, {100, 7}, talvez_copiada, true},
        {"FUSE, a change time of its own", {100, 7}, {100, 8}, talvez_copiada, false},
    };
    for (const caso& c : casos) EXPECT_EQ(sem_alteracao_propria(c.modificado, c.alterado, c.sistema), c.sem) << c.o_que;
}

// Reads the whole file through the platform's reader, running `no_meio` after its first MiB,
// and then asks whether it changed.
void ler_e_conferir(const std::filesystem::path& caminho, std::function<void()> no_meio)
{
    pasta_recente pasta;
    const std::unique_ptr<arquivo_leitura> arquivo = sistema_nativo().abrir_para_ler(caminho.string(), std::nullopt, pasta);
    std::vector<unsigned char> bloco(1 << 20);
    while (arquivo->ler(bloco.data(), bloco.size()) == bloco.size()) {
        if (no_meio) no_meio();
        no_meio = nullptr;
    }
    arquivo->conferir_inalterado();
}

std::string bytes(char c) { return std::string(3 << 20, c); }

TEST(leitura, reescrito_com_a_data_de_antes_muda_a_hora_de_alteracao)
{
    // Long written, so that its times prove what they say: a writer rewrites it while it is read
    // and puts its modification time back, as sync tools and some editors do. Its change time,
    // which nobody can put back, tells.
    const teste::pasta_temporaria pasta;
    const std::filesystem::path arquivo = pasta.caminho() / "velho";
    teste::escrever_arquivo(arquivo, bytes('a'));
    std::this_thread::sleep_for(std::chrono::milliseconds(2300));
    const auto reescrever = [&] {
#ifdef _WIN32
        // As SetFileTime puts it back, to the 100 ns (the library's own keeps whole seconds here).
        const HANDLE alca = CreateFileW(arquivo.c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(alca, INVALID_HANDLE_VALUE);
        FILETIME antes;
        ASSERT_TRUE(GetFileTime(alca, nullptr, nullptr, &antes));
        std::ofstream(arquivo, std::ios::binary | std::ios::in | std::ios::out) << bytes('b');
        EXPECT_TRUE(SetFileTime(alca, nullptr, nullptr, &antes));
        CloseHandle(alca);
#else
        const std::filesystem::file_time_type antes = std::filesystem::last_write_time(arquivo);
        std::ofstream(arquivo, std::ios::binary | std::ios::in | std::ios::out) << bytes('b');
        std::filesystem::last_write_time(arquivo, antes);
#endif
    };
    try {
        ler_e_conferir(arquivo, reescrever);
        ADD_FAILURE() << "the file rewritten while it was read passed for unchanged";
    } catch (const erro_lote& e) {
        EXPECT_STREQ(e.what(), erro_arquivo_alterado_talvez_so_atributos(arquivo.string()).what());
    }
}

TEST(leitura, segunda_leitura_so_depois_de_um_tique)
{
    // Written just before it is read: a write within the same tick of the file system's clock
    // would leave its times as they are, so the second reading waits until the clock has passed
    // them by a tick, and any write during it shows.
    const teste::pasta_temporaria pasta;
    const std::filesystem::path arquivo = pasta.caminho() / "novo";
    const auto antes = std::chrono::steady_clock::now();
    teste::escrever_arquivo(arquivo, "recente");
    ler_e_conferir(arquivo, nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(1200));
}

TEST(esperar_que_os_tempos_provem, nao_espera_um_tempo_muito_adiante)
{
    // A file dated in the future: no wait would pass its times.
    const instante agora = instante_atual();
    const auto antes = std::chrono::steady_clock::now();
    esperar_que_os_tempos_provem({agora.segundos + 3600, 0}, {agora.segundos + 3600, 0});
    esperar_que_os_tempos_provem({1, 0}, {1, 0});
    EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::milliseconds(1000));
}

// A second reading agrees only when it gives the same bytes, neither fewer nor more.
TEST(soma_lida, so_a_mesma_leitura_confere)
{
    const std::string primeira = std::string(700'000, 'a') + "fim";
    soma_lida soma;
    // Summed in pieces, as the blocks come.
    soma.somar(reinterpret_cast<const unsigned char*>(primeira.data()), 100);
    soma.somar(reinterpret_cast<const unsigned char*>(primeira.data()) + 100, primeira.size() - 100);
    const auto lendo = [](const std::string& arquivo) {
        return [arquivo](std::uint64_t posicao, unsigned char* destino, std::size_t tamanho) {
            const std::size_t n = posicao < arquivo.size() ? std::min(tamanho, arquivo.size() - posicao) : 0;
            std::copy_n(arquivo.data() + posicao, n, destino);
            return n;
        };
    };
    std::string outra = primeira;
    outra[400'000] = 'b';
    EXPECT_TRUE(soma.mesma_leitura(lendo(primeira)));
    EXPECT_FALSE(soma.mesma_leitura(lendo(outra)));
    EXPECT_FALSE(soma.mesma_leitura(lendo(primeira + "x")));
    EXPECT_FALSE(soma.mesma_leitura(lendo(primeira.substr(0, primeira.size() - 1))));
    EXPECT_TRUE(soma_lida{}.mesma_leitura(lendo("")));
    EXPECT_FALSE(soma_lida{}.mesma_leitura(lendo("x")));
}

TEST(nome_inacabado, cada_parte_tem_o_seu_e_so_ele_e_reconhecido)
{
    std::set<std::string> nomes;
    for (int i = 0; i < 100; ++i) {
        const std::string nome = nome_inacabado("arquivos_compactados_parte_3.zip", texto_aleatorio());
        EXPECT_TRUE(eh_nome_inacabado(nome)) << nome;
        nomes.insert(nome);
    }
    EXPECT_EQ(nomes.size(), 100u);
    // The single name of earlier versions is a leftover too; nothing else is.
    EXPECT_TRUE(eh_nome_inacabado(".arquivos_compactados_parte_12.zip.parcial"));
    for (const char* outro : {"arquivos_compactados_parte_1.zip", ".arquivos_compactados.em_uso", ".parcial",
                              ".arquivos_compactados_parte_.parcial", "x.arquivos_compactados_parte_1.zip.parcial"})
        EXPECT_FALSE(eh_nome_inacabado(outro)) << outro;
}

#ifdef __linux__
TEST(tabela_de_descritores_propria, o_que_a_thread_abre_e_so_dela_e_nada_do_resto_fica_aberto)
{
    if (sob_thread_sanitizer)
        GTEST_SKIP() << "no table of its own under ThreadSanitizer, which takes descriptors to be the process's";
    // A pipe's write end open when the thread begins: if the thread kept a copy of it, the
    // pipe would not end when the process closes its own, as a lock or a part would not.
    int tubo[2];
    ASSERT_EQ(pipe2(tubo, O_NONBLOCK | O_CLOEXEC), 0);
    const teste::pasta_temporaria pasta;
    const std::string arquivo = (pasta.caminho() / "da_thread").string();
    std::promise<int> aberto;
    std::promise<void> conferido;
    std::thread thread([&] {
        tabela_de_descritores_propria();
        aberto.set_value(open(arquivo.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        conferido.get_future().wait();
    });
    const int da_thread = aberto.get_future().get();
    ASSERT_GE(da_thread, 0);
    ASSERT_EQ(close(tubo[1]), 0);
    char c;
    EXPECT_EQ(read(tubo[0], &c, 1), 0) << "the thread still holds the pipe's write end";
    // The thread's descriptor names nothing of the process's, or something else.
    char alvo[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(da_thread)).c_str(), alvo, sizeof alvo);
    EXPECT_TRUE(n < 0 || std::string(alvo, static_cast<std::size_t>(n)) != arquivo);
    conferido.set_value();
    thread.join();
    close(tubo[0]);
}
#endif

#ifdef __linux__
TEST(nucleos_do_processo, os_que_o_processo_pode_usar)
{
    // As under taskset or a container's cpuset: a process pinned to one core has one.
    cpu_set_t todos;
    ASSERT_EQ(sched_getaffinity(0, sizeof todos, &todos), 0);
    EXPECT_EQ(nucleos_do_processo(), static_cast<unsigned>(CPU_COUNT(&todos)));
    int primeiro = 0;
    while (!CPU_ISSET(primeiro, &todos)) ++primeiro;
    cpu_set_t um;
    CPU_ZERO(&um);
    CPU_SET(primeiro, &um);
    ASSERT_EQ(sched_setaffinity(0, sizeof um, &um), 0);
    EXPECT_EQ(nucleos_do_processo(), 1u);
    ASSERT_EQ(sched_setaffinity(0, sizeof todos, &todos), 0);
}
#endif

}  // namespace
}  // namespace zumbrelo
