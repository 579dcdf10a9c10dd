#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>

#include "execucao_da_marca.hpp"

namespace zumbrelo {
namespace {

// This boot of the system: a new random text at every boot.
std::string boot()
{
    std::ifstream arquivo("/proc/sys/kernel/random/boot_id");
    std::string linha;
    std::getline(arquivo, linha);
    return linha;
}

// The namespace whose process numbers getpid() gives: a container has one of its own.
std::string espaco_de_processos()
{
    struct stat st;
    if (stat("/proc/self/ns/pid", &st) != 0) return "";
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// When the process numbered `pid` started, in clock ticks since the boot (the 22nd field of its
// stat, after a name that may hold blanks and parentheses); nothing where it can't be seen.
std::optional<unsigned long long> inicio_do_processo(long pid)
{
    std::ifstream arquivo("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    std::getline(arquivo, linha);
    const std::size_t fim_do_nome = linha.rfind(')');
    if (fim_do_nome == std::string::npos) return std::nullopt;
    std::istringstream campos(linha.substr(fim_do_nome + 1));
    std::string campo;
    for (int i = 3; i < 22; ++i) campos >> campo;
    unsigned long long inicio = 0;
    if (!(campos >> inicio)) return std::nullopt;
    return inicio;
}

}  // namespace

std::string esta_execucao()
{
    const long pid = getpid();
    const std::optional<unsigned long long> inicio = inicio_do_processo(pid);
    return boot() + " " + espaco_de_processos() + " " + std::to_string(pid) + " " +
           (inicio ? std::to_string(*inicio) : "?");
}

execucao_marcada execucao_da_marca(std::string_view texto_da_marca)
{
    std::istringstream campos{std::string(texto_da_marca)};
    std::string propria, boot_dela, espaco_dela;
    long pid = 0;
    unsigned long long inicio = 0;
    if (!(campos >> propria >> boot_dela >> espaco_dela >> pid >> inicio) || pid <= 0)
        return execucao_marcada::desconhecida;
    const std::string boot_agora = boot(), espaco_agora = espaco_de_processos();
    if (boot_agora.empty() || espaco_agora.empty() || boot_dela != boot_agora || espaco_dela != espaco_agora)
        return execucao_marcada::desconhecida;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return execucao_marcada::terminada;
    // A process of that number lives (another user's, too): the run's own only if it started
    // when the run did.
    const std::optional<unsigned long long> agora = inicio_do_processo(pid);
    return agora && *agora != inicio ? execucao_marcada::terminada : execucao_marcada::viva;
}

}  // namespace zumbrelo
