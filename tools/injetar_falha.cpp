// Test-only: loaded with LD_PRELOAD into the driver, it makes a fault happen at an exact moment
// of a run, by running a shell command once:
//   ZUMBRELO_FALHA_COMANDO=CMD     the command, run with sh -c (without this library)
//   ZUMBRELO_FALHA_AO_ABRIR=TRECHO just before the first open() of a path containing TRECHO
//   ZUMBRELO_FALHA_AO_LER=TRECHO   right after the first read (read, preadv2) from a file whose path contains it
// and a second command, once too, at a second moment:
//   ZUMBRELO_FALHA_COMANDO_AO_RELER=CMD
//   ZUMBRELO_FALHA_AO_RELER=TRECHO just before the first pread (the second reading of a file,
//                                  from its start) from a file whose path contains TRECHO
// or makes one call fail, once, as the system would:
//   ZUMBRELO_FALHA_ERRO=CHAMADA:ERRNO  the first pwrite, fdatasync, close or rename(at) whose file
//   ZUMBRELO_FALHA_EM=TRECHO           (or either path) contains TRECHO returns -1 with ERRNO
// and can write down the calls that reach the disk, one line each, in the order they happen:
//   ZUMBRELO_REGISTRO=ARQUIVO          "open PATH" (creating), "fdatasync PATH", "fsync PATH",
//                                      "close PATH", "rename FROM TO", "unlink PATH" (the *at calls by their whole paths)
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The run reads on several threads: whichever gets there first fires the fault, once.
std::atomic<bool> disparado = false, disparado_ao_reler = false;
std::atomic<int> descritor_vigiado = -1;

// The command runs without this library, and the environment is left untouched: the run's
// other threads may be reading it.
void disparar(std::atomic<bool>& ja = disparado, const char* variavel = "ZUMBRELO_FALHA_COMANDO")
{
    if (ja.exchange(true)) return;
    char* comando = std::getenv(variavel);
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

template <class F> F* real(const char* nome) { return reinterpret_cast<F*>(dlsym(RTLD_NEXT, nome)); }

std::string caminho_do_descritor(int descritor)
{
    char caminho[PATH_MAX];
    // The calling thread's table, which may be its own rather than the process's.
    const ssize_t n = readlink(("/proc/thread-self/fd/" + std::to_string(descritor)).c_str(), caminho, sizeof caminho);
    return n < 0 ? std::string() : std::string(caminho, static_cast<std::size_t>(n));
}

void registrar(const char* chamada, const std::string& caminho, const char* outro = nullptr)
{
    const char* arquivo = std::getenv("ZUMBRELO_REGISTRO");
    if (arquivo == nullptr) return;
    std::string linha = std::string(chamada) + " " + caminho + (outro ? std::string(" ") + outro : "") + "\n";
    static const auto abrir_real = real<int(const char*, int, ...)>("open");
    const int registro = abrir_real(arquivo, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (registro < 0) _exit(98);
    static const auto escrever_real = real<ssize_t(int, const void*, size_t)>("write");
    static const auto fechar_real = real<int(int)>("close");
    (void)!escrever_real(registro, linha.data(), linha.size());  // one write: lines never mix
    fechar_real(registro);
}

// Whether this call, on this path, is the one to fail; once.
bool deve_falhar(const char* chamada, const std::string& caminho, const char* outro = nullptr)
{
    static std::atomic<bool> falhou = false;
    const char* erro = std::getenv("ZUMBRELO_FALHA_ERRO");
    const char* trecho = std::getenv("ZUMBRELO_FALHA_EM");
    if (erro == nullptr || trecho == nullptr) return false;
    const char* dois_pontos = std::strchr(erro, ':');
    if (dois_pontos == nullptr || std::string(erro, dois_pontos) != chamada) return false;
    if (caminho.find(trecho) == std::string::npos && (outro == nullptr || std::strstr(outro, trecho) == nullptr))
        return false;
    if (falhou.exchange(true)) return false;
    errno = std::atoi(dois_pontos + 1);
    return true;
}

bool vigiando_descritores()
{
    return std::getenv("ZUMBRELO_REGISTRO") != nullptr || std::getenv("ZUMBRELO_FALHA_ERRO") != nullptr;
}

// open and openat alike: the run opens files by name in their folder, or by a path from the
// current folder or from a folder on the way. Folders held open (O_PATH) are no file opened.
template <class F> int abrir(const char* caminho, int flags, F&& abrir_real)
{
    if (flags & O_PATH) return abrir_real();
    if (contem(caminho, "ZUMBRELO_FALHA_AO_ABRIR")) disparar();
    const int descritor = abrir_real();
    if (descritor >= 0 && contem(caminho, "ZUMBRELO_FALHA_AO_LER")) descritor_vigiado = descritor;
    if (descritor >= 0 && (flags & O_CREAT)) registrar("open", caminho);
    return descritor;
}

ssize_t gravar_em(int descritor, const void* dados, size_t tamanho, off_t posicao)
{
    if (vigiando_descritores() && deve_falhar("pwrite", caminho_do_descritor(descritor))) return -1;
    static const auto gravar_real = real<ssize_t(int, const void*, size_t, off_t)>("pwrite");
    return gravar_real(descritor, dados, tamanho, posicao);
}

// Sync calls and close: written down, or failed, by the path of their descriptor.
template <class F> int com_descritor(const char* chamada, int descritor, F&& chamar)
{
    if (!vigiando_descritores()) return chamar();
    const std::string caminho = caminho_do_descritor(descritor);
    if (deve_falhar(chamada, caminho)) {
        // A failing close still closes, as Linux's does.
        if (std::strcmp(chamada, "close") == 0) {
            const int erro = errno;
            chamar();
            errno = erro;
        }
        return -1;
    }
    const int resultado = chamar();
    if (resultado == 0) registrar(chamada, caminho);
    return resultado;
}

// A name in an open folder, as the whole path it stands for.
std::string completo_em(int pasta, const char* caminho)
{
    return pasta == AT_FDCWD || caminho[0] == '/' ? std::string(caminho) : caminho_do_descritor(pasta) + "/" + caminho;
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
    static const auto abrir_real = real<int(const char*, int, ...)>("open");
    return abrir(caminho, flags, [&] { return abrir_real(caminho, flags, modo); });
}

extern "C" int openat(int pasta, const char* caminho, int flags, ...)
{
    va_list argumentos;
    va_start(argumentos, flags);
    const mode_t modo = modo_de(flags, argumentos);
    va_end(argumentos);
    static const auto abrir_real = real<int(int, const char*, int, ...)>("openat");
    // A name in an open folder is matched by the whole path it stands for.
    const std::string completo = completo_em(pasta, caminho);
    return abrir(completo.c_str(), flags, [&] { return abrir_real(pasta, caminho, flags, modo); });
}

// On 64-bit Linux each pair is one function; callers may name either.
extern "C" int open64(const char* caminho, int flags, ...) __attribute__((alias("open")));
extern "C" int openat64(int pasta, const char* caminho, int flags, ...) __attribute__((alias("openat")));

extern "C" ssize_t pwrite(int descritor, const void* dados, size_t tamanho, off_t posicao)
{
    return gravar_em(descritor, dados, tamanho, posicao);
}
extern "C" ssize_t pwrite64(int descritor, const void* dados, size_t tamanho, off_t posicao)
    __attribute__((alias("pwrite")));

extern "C" int fdatasync(int descritor)
{
    static const auto f = real<int(int)>("fdatasync");
    return com_descritor("fdatasync", descritor, [&] { return f(descritor); });
}

extern "C" int fsync(int descritor)
{
    static const auto f = real<int(int)>("fsync");
    return com_descritor("fsync", descritor, [&] { return f(descritor); });
}

extern "C" int close(int descritor)
{
    static const auto f = real<int(int)>("close");
    return com_descritor("close", descritor, [&] { return f(descritor); });
}

extern "C" int rename(const char* de, const char* para)
{
    if (deve_falhar("rename", de, para)) return -1;
    static const auto f = real<int(const char*, const char*)>("rename");
    const int resultado = f(de, para);
    if (resultado == 0) registrar("rename", de, para);
    return resultado;
}

extern "C" int renameat(int pasta_de, const char* de, int pasta_para, const char* para)
{
    const std::string origem = completo_em(pasta_de, de), destino = completo_em(pasta_para, para);
    if (deve_falhar("rename", origem, destino.c_str())) return -1;
    static const auto f = real<int(int, const char*, int, const char*)>("renameat");
    const int resultado = f(pasta_de, de, pasta_para, para);
    if (resultado == 0) registrar("rename", origem, destino.c_str());
    return resultado;
}

extern "C" int unlinkat(int pasta, const char* caminho, int flags)
{
    static const auto f = real<int(int, const char*, int)>("unlinkat");
    const int resultado = f(pasta, caminho, flags);
    if (resultado == 0) registrar("unlink", completo_em(pasta, caminho));
    return resultado;
}

extern "C" int unlink(const char* caminho)
{
    static const auto f = real<int(const char*)>("unlink");
    const int resultado = f(caminho);
    if (resultado == 0) registrar("unlink", caminho);
    return resultado;
}

namespace {
// A read that gave data, by read or preadv2 alike (the run asks first without waiting).
ssize_t depois_de_ler(int descritor, ssize_t lidos)
{
    int vigiado = descritor;
    if (lidos > 0 && descritor_vigiado.compare_exchange_strong(vigiado, -1)) disparar();
    return lidos;
}
}  // namespace

extern "C" ssize_t read(int descritor, void* destino, size_t tamanho)
{
    static const auto ler_real = real<ssize_t(int, void*, size_t)>("read");
    return depois_de_ler(descritor, ler_real(descritor, destino, tamanho));
}

extern "C" ssize_t preadv2(int descritor, const struct iovec* trechos, int quantos, off_t posicao, int flags)
{
    static const auto ler_real = real<ssize_t(int, const struct iovec*, int, off_t, int)>("preadv2");
    return depois_de_ler(descritor, ler_real(descritor, trechos, quantos, posicao, flags));
}
extern "C" ssize_t preadv64v2(int descritor, const struct iovec* trechos, int quantos, off_t posicao, int flags)
    __attribute__((alias("preadv2")));

extern "C" ssize_t pread(int descritor, void* destino, size_t tamanho, off_t posicao)
{
    if (std::getenv("ZUMBRELO_FALHA_AO_RELER") != nullptr && !disparado_ao_reler &&
        contem(caminho_do_descritor(descritor).c_str(), "ZUMBRELO_FALHA_AO_RELER"))
        disparar(disparado_ao_reler, "ZUMBRELO_FALHA_COMANDO_AO_RELER");
    static const auto ler_real = real<ssize_t(int, void*, size_t, off_t)>("pread");
    return ler_real(descritor, destino, tamanho, posicao);
}
extern "C" ssize_t pread64(int descritor, void* destino, size_t tamanho, off_t posicao) __attribute__((alias("pread")));
