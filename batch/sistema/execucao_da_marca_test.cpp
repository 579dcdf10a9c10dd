#include "execucao_da_marca.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace zumbrelo {
namespace {

// The fields of a mark's text: its own word, then the run (boot, namespace, process, start).
std::vector<std::string> campos(const std::string& texto)
{
    std::istringstream em(texto);
    std::vector<std::string> saida;
    for (std::string c; em >> c;) saida.push_back(c);
    return saida;
}

std::string juntos(const std::vector<std::string>& c)
{
    std::string texto;
    for (const std::string& campo : c) texto += campo + " ";
    return texto;
}

// This run as a child names it, once the child has ended.
std::string de_um_processo_que_terminou()
{
    int cano[2];
    EXPECT_EQ(pipe(cano), 0);
    const pid_t filho = fork();
    if (filho == 0) {
        const std::string texto = esta_execucao();
        (void)!write(cano[1], texto.data(), texto.size());
        _exit(0);
    }
    close(cano[1]);
    std::string texto(256, '\0');
    const ssize_t n = read(cano[0], texto.data(), texto.size());
    close(cano[0]);
    texto.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    int status = 0;
    waitpid(filho, &status, 0);
    return texto;
}

TEST(execucao_da_marca, terminada_so_a_que_certamente_terminou)
{
    const std::string viva = "propria " + esta_execucao();
    ASSERT_EQ(campos(viva).size(), 5u) << viva;
    std::vector<std::string> outro_boot = campos(viva), outro_espaco = campos(viva), outro_inicio = campos(viva);
    outro_boot[1] = "00000000-0000-0000-0000-000000000000";
    outro_espaco[2] = "0:0";
    outro_inicio[4] = std::to_string(std::stoull(outro_inicio[4]) + 1);
    constexpr auto terminada = execucao_marcada::terminada, desconhecida = execucao_marcada::desconhecida;
    struct caso {
        const char* o_que;
        std::string texto;
        execucao_marcada marcada;
    };
    const caso casos[] = {
        {"this very run", viva, execucao_marcada::viva},
        {"a process that has ended", "propria " + de_um_processo_que_terminou(), terminada},
        {"a live process of the same number that started at another time", juntos(outro_inicio), terminada},
        {"another boot, or another machine", juntos(outro_boot), desconhecida},
        {"another namespace of process numbers (a container)", juntos(outro_espaco), desconhecida},
        {"an earlier version's mark: its word alone", "k3j4h5g6f7d8", desconhecida},
        {"nothing", "", desconhecida},
        {"garbage", "propria a b c d", desconhecida},
    };
    for (const caso& c : casos) EXPECT_EQ(execucao_da_marca(c.texto), c.marcada) << c.o_que;
}

}  // namespace
}  // namespace zumbrelo
