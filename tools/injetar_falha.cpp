// Test-only: loaded with LD_PRELOAD into the driver, it makes a fault happen at an exact moment
// of a run, by running a shell command once:
//   ZUMBRELO_FALHA_COMANDO=CMD     the command, run with sh -c (without this library)
//   ZUMBRELO_FALHA_AO_ABRIR=TRECHO just before the first open() of a path containing TRECHO
//   ZUMBRELO_FALHA_AO_LER=TRECHO   right after the first read() from a file whose path contains it
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The run reads on several threads: whichever gets there first fires the fault, once.
std::atomic<bool> disparado = false;
std::atomic<int> descritor_vigiado = -1;

// The command runs without this library, and the environment is left untouched: the run's
// other threads may be reading it.
void disparar()
{
    if (disparado.exchange(true)) return;
    char* comando = std::getenv("ZUMBRELO_FALHA_COMANDO");
    if (comando == nullptr) return;
    std::vector<char*> ambiente;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0) ambiente.push_back(*e);
    ambiente.push_back(nullptr);
    char sh[] = "sh", c[] = "-c";
    char* argumentos[] = {sh, c, comando, nullptr};
    pid_t filho = 0;
    int status = 0;
    if (posix_spawn(&filho, "/bin/sh", nullptr, nullptr, argumentos, ambiente.data()) != 0) _exit(99);
    while (waitpid(filho, &status, 0) < 0)
        if (errno != EINTR) _exit(99);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(99);  // the fault itself couldn't be made
}

bool contem(const char* caminho, const char* variavel)
{
    const char* trecho = std::getenv(variavel);
    return trecho != nullptr && caminho != nullptr && std::strstr(caminho, trecho) != nullptr;
}

int abrir(const char* caminho, int flags, mode_t modo)
{
    if (contem(caminho, "ZUMBRELO_FALHA_AO_ABRIR")) disparar();
    static const auto real = reinterpret_cast<int (*)(const char*, int, ...)>(dlsym(RTLD_NEXT, "open"));
    const int descritor = real(caminho, flags, modo);
    if (descritor >= 0 && contem(caminho, "ZUMBRELO_FALHA_AO_LER")) descritor_vigiado = descritor;
    return descritor;
}

mode_t modo_de(int flags, va_list& argumentos)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(argumentos, int)) : 0;
}

}  // namespace

extern "C" int open(const char* caminho, int flags, ...)
{
    va_list argumentos;
    va_start(argumentos, flags);
    const mode_t modo = modo_de(flags, argumentos);
    va_end(argumentos);
    return abrir(caminho, flags, modo);
}

// On 64-bit Linux the two are one function; callers may name either.
extern "C" int open64(const char* caminho, int flags, ...) __attribute__((alias("open")));

extern "C" ssize_t read(int descritor, void* destino, size_t tamanho)
{
    static const auto real = reinterpret_cast<ssize_t (*)(int, void*, size_t)>(dlsym(RTLD_NEXT, "read"));
    const ssize_t lidos = real(descritor, destino, tamanho);
    int vigiado = descritor;
    if (lidos > 0 && descritor_vigiado.compare_exchange_strong(vigiado, -1)) disparar();
    return lidos;
}
