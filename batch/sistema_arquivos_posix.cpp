#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "caminhos.hpp"
#include "erro_lote.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
namespace {

struct politica_pasta {
    using tipo = DIR*;
    static tipo vazia() { return nullptr; }
    static bool fechar(tipo d) { return closedir(d) == 0; }
};

// A path of any length as the system can take it: a folder opened on the way (none: the
// current folder) and what is left of the path below it, shorter than PATH_MAX. A path that
// short already, as nearly all are, costs nothing; a deeper one costs one descriptor, held
// only while it is used.
struct caminho_alcancado {
    alca_arquivo pasta;
    const char* resto = nullptr;

    [[nodiscard]] int base() const { return pasta.valida() ? pasta.get() : AT_FDCWD; }
};

// Fails, with errno set, only when a folder on the way can't be opened.
std::optional<caminho_alcancado> alcancar(const std::string& caminho)
{
    caminho_alcancado alcancado;
    std::string_view resto = caminho;
    while (resto.size() >= PATH_MAX) {
        // Each name is at most NAME_MAX long, so a separator lies within the first PATH_MAX.
        const std::size_t corte = resto.substr(0, PATH_MAX - 1).find_last_of('/');
        if (corte == std::string_view::npos || corte == 0) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        const std::string trecho(resto.substr(0, corte));
        alca_arquivo proxima(openat(alcancado.base(), trecho.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!proxima.valida()) return std::nullopt;
        alcancado.pasta = std::move(proxima);
        resto.remove_prefix(corte + 1);
    }
    alcancado.resto = resto.data();  // runs to the end of `caminho`, NUL included
    return alcancado;
}

identidade_arquivo identidade_de(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Classified relative to the open folder, so that no path is joined or walked again.
tipo_entrada classificar(int pasta, const dirent& entrada)
{
    if (entrada.d_type == DT_DIR) return tipo_entrada::pasta;
    if (entrada.d_type != DT_LNK && entrada.d_type != DT_UNKNOWN) return tipo_entrada::arquivo;

    struct stat st;
    bool eh_link = entrada.d_type == DT_LNK;
    if (!eh_link) {
        if (fstatat(pasta, entrada.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return tipo_entrada::arquivo;
        if (S_ISDIR(st.st_mode)) return tipo_entrada::pasta;
        eh_link = S_ISLNK(st.st_mode);
        if (!eh_link) return tipo_entrada::arquivo;
    }
    // A link counts as a folder when its target is one; a dangling link is a file.
    return fstatat(pasta, entrada.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? tipo_entrada::link_para_pasta
                                                                              : tipo_entrada::arquivo;
}

constexpr const char* nao_e_arquivo_comum = "Não é um arquivo comum (pasta, FIFO, dispositivo ou socket):";

// Non-blocking, so that opening a FIFO returns at once and is then refused. A file under a
// lease (Samba's oplocks, NFS delegations) answers EWOULDBLOCK to that: it is opened again
// waiting, as cat would, until the lease is let go.
int abrir_em(int base, const char* caminho)
{
    const int descritor = openat(base, caminho, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descritor >= 0 || errno != EWOULDBLOCK) return descritor;
    return openat(base, caminho, O_RDONLY | O_CLOEXEC);
}

// By its name in the folder of the file opened before when it is the same folder, which is
// then kept for the next one. Whatever goes wrong that way is tried again by the whole path,
// which names what failed.
int abrir_para_ler(const std::string& caminho, pasta_recente& recente)
{
    const std::size_t barra = caminho.find_last_of('/');
    if (barra != std::string::npos && barra > 0) {
        const std::string_view pasta(caminho.data(), barra);
        if (pasta != recente.caminho) {
            recente.caminho.assign(pasta);
            const std::optional<caminho_alcancado> alcancado = alcancar(recente.caminho);
            recente.alca = alca_arquivo(
                alcancado ? openat(alcancado->base(), alcancado->resto, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
        }
        if (recente.alca.valida()) {
            const int descritor = abrir_em(recente.alca.get(), caminho.c_str() + barra + 1);
            if (descritor >= 0) return descritor;
        }
    }
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
    return alcancado ? abrir_em(alcancado->base(), alcancado->resto) : -1;
}

// Past a file-size limit (ulimit -f) a write must fail with EFBIG, which reaches the box,
// rather than end the program with SIGXFSZ.
void ignorar_sigxfsz()
{
    static const bool feito = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)feito;
}

// How much a part may hold in the page cache before its write-back is started, so that the
// flush at its end finds little left to do.
constexpr std::uint64_t passo_gravacao = 8 << 20;

}  // namespace

listagem listar_pasta(const std::string& caminho)
{
    const auto falha = [] { return listagem{{}, std::generic_category().message(errno)}; };
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
    if (!alcancado) return falha();
    alca_arquivo descritor(openat(alcancado->base(), alcancado->resto, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descritor.valida()) return falha();
    const alca<politica_pasta> dir(fdopendir(descritor.get()));
    if (!dir.valida()) return falha();
    (void)descritor.soltar();  // the stream owns it now

    listagem lista;
    for (;;) {
        errno = 0;
        const dirent* entrada = readdir(dir.get());
        if (entrada == nullptr) {
            if (errno != 0) return falha();
            return lista;
        }
        const std::string_view nome = entrada->d_name;
        if (nome == "." || nome == "..") continue;
        lista.entradas.push_back({std::string(nome), classificar(dirfd(dir.get()), *entrada)});
    }
}

std::optional<identidade_arquivo> identidade_pasta(const std::string& caminho)
{
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
    struct stat st;
    if (!alcancado || fstatat(alcancado->base(), alcancado->resto, &st, 0) != 0) return std::nullopt;
    return identidade_de(st);
}

bool politica_arquivo::fechar(int fd) { return close(fd) == 0; }

arquivo_leitura::arquivo_leitura(std::string caminho, pasta_recente& pasta)
    : caminho_(std::move(caminho)), alca_(abrir_para_ler(caminho_, pasta))
{
    if (!alca_.valida()) {
        if (errno == ENXIO) throw erro_caminho(nao_e_arquivo_comum, caminho_);  // a socket
        throw erro_sistema("Não foi possível abrir o arquivo", caminho_, errno);
    }

    struct stat st;
    if (fstat(alca_.get(), &st) != 0) throw erro_sistema("Não foi possível obter o estado do arquivo", caminho_, errno);
    if (!S_ISREG(st.st_mode)) throw erro_caminho(nao_e_arquivo_comum, caminho_);
    estado_.tamanho = static_cast<std::uint64_t>(st.st_size);
    estado_.modificado_em = st.st_mtim.tv_sec;
    estado_.modo = st.st_mode;
}

identidade_arquivo arquivo_leitura::identidade() const
{
    struct stat st;
    return fstat(alca_.get(), &st) == 0 ? identidade_de(st) : identidade_arquivo{};
}

std::size_t arquivo_leitura::ler(unsigned char* destino, std::size_t tamanho)
{
    std::size_t lidos = 0;
    while (lidos < tamanho) {
        const ssize_t n = read(alca_.get(), destino + lidos, tamanho - lidos);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw erro_sistema("Não foi possível ler o arquivo", caminho_, errno);
        }
        if (n == 0) break;
        lidos += static_cast<std::size_t>(n);
        lidos_ += static_cast<std::uint64_t>(n);
        if (lidos < tamanho && lidos_ == estado_.tamanho) break;
    }
    return lidos;
}

arquivo_escrita::arquivo_escrita(std::string caminho)
    : caminho_(std::move(caminho)), temporario_(com_ultimo_nome(caminho_, nome_inacabado(ultimo_nome(caminho_))))
{
    ignorar_sigxfsz();
    substituido_.nome = ultimo_nome(caminho_);
    struct stat st;
    if (stat(caminho_.c_str(), &st) == 0)
        substituido_.identidade = identidade_de(st);

    alca_ = alca_arquivo(open(temporario_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!alca_.valida()) {
        const int codigo = errno;
        temporario_.clear();  // not ours to remove
        throw erro_sistema("Não foi possível criar o arquivo ZIP", caminho_, codigo);
    }
    // Held while the part is written, so that remover_se_abandonado leaves it alone.
    (void)flock(alca_.get(), LOCK_EX | LOCK_NB);
}

arquivo_escrita::~arquivo_escrita()
{
    if (temporario_.empty()) return;
    if (alca_.valida()) (void)alca_.fechar();
    (void)unlink(temporario_.c_str());
}

void arquivo_escrita::escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho)
{
    while (tamanho > 0) {
        const ssize_t n = pwrite(alca_.get(), dados, tamanho, static_cast<off_t>(posicao));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw erro_sistema("Não foi possível gravar o arquivo ZIP", caminho_, errno);
        }
        dados += n;
        posicao += static_cast<std::uint64_t>(n);
        tamanho -= static_cast<std::size_t>(n);
    }
}

void arquivo_escrita::iniciar_gravacao()
{
    if (fim_ < gravacao_iniciada_ + passo_gravacao) return;
    // Only starts the write-back; whatever fails in it is reported by the flush in confirmar().
    (void)sync_file_range(alca_.get(), static_cast<off_t>(gravacao_iniciada_),
                          static_cast<off_t>(fim_ - gravacao_iniciada_), SYNC_FILE_RANGE_WRITE);
    gravacao_iniciada_ = fim_;
}

void arquivo_escrita::truncar(std::uint64_t tamanho)
{
    if (ftruncate(alca_.get(), static_cast<off_t>(tamanho)) != 0)
        throw erro_sistema("Não foi possível gravar o arquivo ZIP", caminho_, errno);
    fim_ = tamanho;
    gravacao_iniciada_ = std::min(gravacao_iniciada_, fim_);
}

void arquivo_escrita::confirmar()
{
    if (fdatasync(alca_.get()) != 0) throw erro_sistema("Não foi possível gravar no disco o arquivo ZIP", caminho_, errno);
    if (!alca_.fechar()) throw erro_sistema("Não foi possível fechar o arquivo ZIP", caminho_, errno);
    if (rename(temporario_.c_str(), caminho_.c_str()) != 0)
        throw erro_sistema("Não foi possível dar o nome final ao arquivo ZIP", caminho_, errno);
    temporario_.clear();
}

void remover_se_abandonado(const std::string& caminho)
{
    // A run writing the file holds its lock; a link is never followed.
    const alca_arquivo arquivo(open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!arquivo.valida() || fstat(arquivo.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        flock(arquivo.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    (void)unlink(caminho.c_str());
}

void sincronizar_pasta(const std::string& caminho)
{
    const alca_arquivo pasta(open(caminho.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // EINVAL: a file system that keeps nothing to sync for a folder.
    if (!pasta.valida() || (fsync(pasta.get()) != 0 && errno != EINVAL))
        throw erro_sistema("Não foi possível gravar no disco a pasta de destino", caminho, errno);
}

std::optional<data_hora> hora_local(std::int64_t segundos)
{
    const auto t = static_cast<std::time_t>(segundos);
    std::tm tm;
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return data_hora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zumbrelo
