#include "processo.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace zumbrelo::teste {

resultado_processo executar_processo(const std::vector<std::string>& argumentos)
{
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int cano[2];
    if (pipe(cano) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t filho = fork();
    if (filho < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (filho == 0) {
        dup2(cano[1], STDOUT_FILENO);
        dup2(cano[1], STDERR_FILENO);
        close(cano[0]);
        close(cano[1]);
        // The system's messages in the box follow the locale; the tests compare them in C's.
        setenv("LC_ALL", "C.UTF-8", 1);
        unsetenv("LANGUAGE");
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(cano[1]);
    resultado_processo resultado{0, {}};
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(cano[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        resultado.saida.append(buffer, static_cast<std::size_t>(n));
    }
    close(cano[0]);
    int status = 0;
    while (waitpid(filho, &status, 0) < 0 && errno == EINTR) {
    }
    resultado.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return resultado;
}

bool programa_existe(const std::string& nome)
{
    return executar_processo({"sh", "-c", "command -v \"$0\" >/dev/null", nome}).status == 0;
}

std::vector<std::string> como_usuario(unsigned id, const std::vector<std::string>& argumentos)
{
    const std::string n = std::to_string(id);
    std::vector<std::string> comando = {"setpriv", "--reuid=" + n, "--regid=" + n, "--clear-groups"};
    comando.insert(comando.end(), argumentos.begin(), argumentos.end());
    return comando;
}

bool pode_trocar_de_usuario()
{
    return geteuid() == 0 && executar_processo(como_usuario(65534, {"true"})).status == 0;
}

}  // namespace zumbrelo::teste
