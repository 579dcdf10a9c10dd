// Test-only: loaded with LD_PRELOAD into the driver, it makes a fault happen at an exact moment
// of a run, by running a shell command once:
//   ZUMBRELO_FALHA_COMANDO=CMD     the command, run with sh -c (without this library)
//   ZUMBRELO_FALHA_AO_ABRIR=TRECHO just before the first open() of a path containing TRECHO
//   ZUMBRELO_FALHA_AO_LER=TRECHO   right after the first read() from a file whose path contains it
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool disparado = false;
int descritor_vigiado = -1;

void disparar()
{
    if (disparado) return;
    disparado = true;
    const char* comando = std::getenv("ZUMBRELO_FALHA_COMANDO");
    if (comando == nullptr) return;
    unsetenv("LD_PRELOAD");
    if (std::system(comando) != 0) _exit(99);  // the fault itself couldn't be made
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
    if (descritor == descritor_vigiado && lidos > 0) {
        descritor_vigiado = -1;
        disparar();
    }
    return lidos;
}
