#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace zumbrelo::teste {

struct resultado_processo {
    int status;          // exit status, or 128 + signal; 127 when the program can't be started
    std::string saida;   // standard output and standard error together
};

// Runs a program found on PATH with these arguments (no shell involved) and waits for it.
[[nodiscard]] resultado_processo executar_processo(const std::vector<std::string>& argumentos);

[[nodiscard]] bool programa_existe(const std::string& nome);

// `argumentos` run as the user and group `id`, without other groups (setpriv).
[[nodiscard]] std::vector<std::string> como_usuario(unsigned id, const std::vector<std::string>& argumentos);
// Whether this process may run programs as another user: only root may, where setpriv works.
[[nodiscard]] bool pode_trocar_de_usuario();

// While it lives, this process makes files and folders with the umask 022, whatever the one the
// tests were started with (077 leaves them to their owner alone): for a fixture that another
// user must read. Declared before the fixture's temp folder, it covers the folder too.
class umask_para_outros_usuarios {
public:
    umask_para_outros_usuarios() : antes_(umask(022)) {}
    ~umask_para_outros_usuarios() { umask(antes_); }
    umask_para_outros_usuarios(const umask_para_outros_usuarios&) = delete;
    umask_para_outros_usuarios& operator=(const umask_para_outros_usuarios&) = delete;

private:
    mode_t antes_;
};

}  // namespace zumbrelo::teste
