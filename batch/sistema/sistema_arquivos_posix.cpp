#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <optional>
#include <string_view>
#include <utility>

#include "caminhos.hpp"
#include "erro_lote.hpp"
#include "execucao_da_marca.hpp"
#include "nomes_do_destino.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
namespace {

struct politica_pasta {
    using tipo = DIR*;
    static tipo vazia() { return nullptr; }
    static bool fechar(tipo d) { return closedir(d) == 0; }
};

codigo_sistema erro_atual() { return static_cast<codigo_sistema>(errno); }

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

// The entries of the open folder `pasta`, read through a descriptor of their own so that
// `pasta` stays open; empty, with errno set, when the folder can't be read.
alca<politica_pasta> ler_entradas(int pasta)
{
    alca_arquivo para_ler(openat(pasta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!para_ler.valida()) return {};
    alca<politica_pasta> dir(fdopendir(para_ler.get()));
    if (dir.valida()) (void)para_ler.soltar();  // the stream owns it now
    return dir;
}

identidade_arquivo identidade_de(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Which file a path leads to, following links; none when it can't be told.
std::optional<identidade_arquivo> identidade_por_caminho(const std::string& caminho)
{
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
    struct stat st;
    if (!alcancado || fstatat(alcancado->base(), alcancado->resto, &st, 0) != 0) return std::nullopt;
    return identidade_de(st);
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

// A folder opened by its path, when it is still `esperada` (none: whatever it is).
alca_arquivo abrir_pasta_conferida(const std::string& caminho, int modo, const std::optional<identidade_arquivo>& esperada,
                                   bool& trocada)
{
    trocada = false;
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
    alca_arquivo pasta(alcancado ? openat(alcancado->base(), alcancado->resto, modo | O_DIRECTORY | O_CLOEXEC) : -1);
    struct stat st;
    if (!pasta.valida() || !esperada) return pasta;
    if (fstat(pasta.get(), &st) != 0) return {};
    trocada = identidade_de(st) != *esperada;
    return trocada ? alca_arquivo() : std::move(pasta);
}

// By its name in its folder, opened once for the files of that folder and kept for the next
// one. The folder is checked to be the one the walk listed; once held, nothing done to the
// path can change which folder it is.
int abrir_descritor_para_ler(const std::string& caminho, const std::optional<identidade_arquivo>& pasta_listada,
                             pasta_recente& recente)
{
    const std::size_t barra = caminho.find_last_of('/');
    const std::string_view pasta = barra == 0 ? std::string_view("/") : std::string_view(caminho).substr(0, barra);
    const char* nome = barra == std::string::npos ? caminho.c_str() : caminho.c_str() + barra + 1;
    if (barra == std::string::npos) return abrir_em(AT_FDCWD, nome);
    if (!recente.alca.valida() || pasta != recente.caminho || recente.identidade != pasta_listada) {
        recente.caminho.assign(pasta);
        bool trocada = false;
        recente.alca = abrir_pasta_conferida(recente.caminho, O_PATH, pasta_listada, trocada);
        recente.identidade = pasta_listada;
        if (trocada) throw erro_pasta_trocada(caminho);
        if (!recente.alca.valida()) return -1;
    }
    return abrir_em(recente.alca.get(), nome);
}

// Past a file-size limit (ulimit -f) a write must fail with EFBIG, which reaches the box,
// rather than end the program with SIGXFSZ.
void ignorar_sigxfsz()
{
    static const bool feito = [] { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; }();
    (void)feito;
}

// How many times the calling thread has slept, waiting for something (RUSAGE_THREAD).
long trocas_voluntarias()
{
    rusage uso{};
    (void)getrusage(RUSAGE_THREAD, &uso);
    return uso.ru_nvcsw;
}

// How much a part may hold in the page cache before its write-back is started, so that the
// flush at its end finds little left to do.
constexpr std::uint64_t passo_gravacao = 8 << 20;

listagem listar(const pasta_aberta* pai, std::string_view nome, const std::string& caminho)
{
    const auto falha = [] {
        listagem sem{{}, mensagem_do_sistema(erro_atual()), nullptr};
        sem.sem_descritores = falta_de_descritores(erro_atual());
        return sem;
    };
    auto aberta = std::make_shared<pasta_aberta>();
    if (pai != nullptr) {
        // No link is followed: one put here after the parent was listed is left alone, as links
        // to folders are.
        const std::string so_nome(nome);
        aberta->alca = alca_arquivo(
            openat(pai->alca.get(), so_nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A link answers ELOOP, or ENOTDIR for O_DIRECTORY: only a link is skipped in silence.
        struct stat st;
        if (!aberta->alca.valida() && (errno == ELOOP || errno == ENOTDIR) &&
            fstatat(pai->alca.get(), so_nome.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return {};
    } else {
        const std::optional<caminho_alcancado> alcancado = alcancar(caminho);
        if (!alcancado) return falha();
        aberta->alca = alca_arquivo(openat(alcancado->base(), alcancado->resto, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!aberta->alca.valida()) return falha();
    struct stat propria;
    if (fstat(aberta->alca.get(), &propria) != 0) return falha();
    // The folder's own descriptor stays for its subfolders.
    const alca<politica_pasta> dir = ler_entradas(aberta->alca.get());
    if (!dir.valida()) return falha();

    listagem lista;
    lista.identidade = identidade_de(propria);
    for (;;) {
        errno = 0;
        const dirent* entrada = readdir(dir.get());
        if (entrada == nullptr) {
            if (errno != 0) return falha();
            break;
        }
        const std::string_view nome_entrada = entrada->d_name;
        if (nome_entrada == "." || nome_entrada == "..") continue;
        lista.entradas.adicionar(nome_entrada, classificar(dirfd(dir.get()), *entrada));
    }
    // Only a folder with subfolders to visit needs to stay open.
    if (std::any_of(lista.entradas.begin(), lista.entradas.end(),
                    [](const entrada_pasta e) { return e.tipo == tipo_entrada::pasta; }))
        lista.pasta = std::move(aberta);
    return lista;
}

// What the type of the file system holding `descritor` (on the device `dispositivo`) tells of
// its change time, asked once for each device a thread meets in turn.
alteracao_no_sistema alteracao_do_sistema(int descritor, dev_t dispositivo)
{
    constexpr long msdos = 0x4d44, exfat = 0x2011bab0, fuse = 0x65735546;  // linux/magic.h
    thread_local std::optional<std::pair<dev_t, alteracao_no_sistema>> ultimo;
    if (ultimo && ultimo->first == dispositivo) return ultimo->second;
    struct statfs sistema{};
    alteracao_no_sistema tipo = alteracao_no_sistema::propria;
    if (fstatfs(descritor, &sistema) == 0) {
        const long magico = static_cast<long>(sistema.f_type);
        if (magico == msdos || magico == exfat) tipo = alteracao_no_sistema::nenhuma;
        if (magico == fuse) tipo = alteracao_no_sistema::talvez_copiada;
    }
    ultimo.emplace(dispositivo, tipo);
    return tipo;
}

class leitura_posix final : public arquivo_leitura {
public:
    leitura_posix(std::string caminho, const std::optional<identidade_arquivo>& pasta_listada, pasta_recente& pasta)
        : caminho_(std::move(caminho)), pasta_listada_(pasta_listada),
          alca_(abrir_descritor_para_ler(caminho_, pasta_listada, pasta))
    {
        if (!alca_.valida()) {
            if (errno == ENXIO) throw erro_caminho(nao_e_arquivo_comum, caminho_);  // a socket
            lancar_erro_sistema(operacao::abrir, caminho_, erro_atual());
        }
        const instante antes = instante_atual();
        struct stat st;
        if (fstat(alca_.get(), &st) != 0) throw erro_sistema(operacao::obter_estado, caminho_, erro_atual());
        if (!S_ISREG(st.st_mode)) throw erro_caminho(nao_e_arquivo_comum, caminho_);
        estado_.tamanho = static_cast<std::uint64_t>(st.st_size);
        estado_.modificado_em = st.st_mtim.tv_sec;
        estado_.modo = st.st_mode;
        aberto_ = st;
        const instante modificado = instante_de(st.st_mtim), alterado = instante_de(st.st_ctim);
        reler_ = tempos_recentes(modificado, alterado, antes) ||
                 sem_alteracao_propria(modificado, alterado, alteracao_do_sistema(alca_.get(), st.st_dev));
    }

    [[nodiscard]] const estado_arquivo& estado() const override { return estado_; }

    void pedir_adiante(std::size_t tamanho) override
    {
        // Only a hint: the kernel's own read-ahead covers a few hundred KiB, a block is 1 MiB.
        if (lidos_ < estado_.tamanho)
            (void)posix_fadvise(alca_.get(), static_cast<off_t>(lidos_), static_cast<off_t>(tamanho), POSIX_FADV_WILLNEED);
    }

    [[nodiscard]] bool esperou_pelo_dispositivo() override { return std::exchange(esperou_, false); }

    void soltar() override { alca_ = alca_arquivo(); }

    void retomar(pasta_recente& pasta) override
    {
        alca_ = alca_arquivo(abrir_descritor_para_ler(caminho_, pasta_listada_, pasta));
        if (!alca_.valida()) lancar_erro_sistema(operacao::abrir, caminho_, erro_atual());
        struct stat st;
        if (fstat(alca_.get(), &st) != 0) throw erro_sistema(operacao::obter_estado, caminho_, erro_atual());
        // Another file under its name since: what was read of it is of a file no longer there.
        if (identidade_de(st) != identidade_de(aberto_)) throw erro_arquivo_alterado(caminho_);
        atributos_mudaram_ = so_a_alteracao_mudou(st) || atributos_mudaram_;
        if (lseek(alca_.get(), static_cast<off_t>(lidos_), SEEK_SET) < 0)
            throw erro_sistema(operacao::ler, caminho_, erro_atual());
    }

    void conferir_inalterado() override
    {
        bool so_atributos = so_a_alteracao_mudou() || atributos_mudaram_;
        if (reler_) {
            // Its times prove nothing: the bytes must be the same from a second reading begun
            // once any write would move them, and the status still the same after it.
            esperar_que_os_tempos_provem(instante_de(aberto_.st_mtim), instante_de(aberto_.st_ctim));
            if (!lido_.mesma_leitura([this](std::uint64_t posicao, unsigned char* destino, std::size_t tamanho) {
                    return ler_em(posicao, destino, tamanho);
                }))
                throw erro_arquivo_alterado(caminho_);
            so_atributos = so_a_alteracao_mudou() || so_atributos;
        }
        if (so_atributos) throw erro_arquivo_alterado_talvez_so_atributos(caminho_);
    }

    std::size_t ler(unsigned char* destino, std::size_t tamanho) override
    {
        std::size_t lidos = 0;
        bool primeira = true;
        while (lidos < tamanho) {
            const ssize_t n = primeira ? ler_sem_esperar(destino, tamanho) : read(alca_.get(), destino + lidos, tamanho - lidos);
            primeira = false;
            if (n < 0) {
                if (errno == EINTR) continue;
                throw erro_sistema(operacao::ler, caminho_, erro_atual());
            }
            if (n == 0) break;
            if (reler_) lido_.somar(destino + lidos, static_cast<std::size_t>(n));
            lidos += static_cast<std::size_t>(n);
            lidos_ += static_cast<std::uint64_t>(n);
            if (lidos < tamanho && lidos_ == estado_.tamanho) break;
        }
        return lidos;
    }

private:
    static instante instante_de(const timespec& t)
    {
        return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::uint32_t>(t.tv_nsec)};
    }

    // Throws when the size or the modification time moved since the open; otherwise tells
    // whether the change time did (a chmod, chown, link or extended attribute, or a write
    // whose modification time was put back).
    [[nodiscard]] bool so_a_alteracao_mudou() const
    {
        struct stat agora;
        if (fstat(alca_.get(), &agora) != 0) throw erro_sistema(operacao::obter_estado, caminho_, erro_atual());
        return so_a_alteracao_mudou(agora);
    }

    [[nodiscard]] bool so_a_alteracao_mudou(const struct stat& agora) const
    {
        const auto igual = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
        if (agora.st_size != aberto_.st_size || !igual(agora.st_mtim, aberto_.st_mtim))
            throw erro_arquivo_alterado(caminho_);
        return !igual(agora.st_ctim, aberto_.st_ctim);
    }

    // Up to `tamanho` bytes at `posicao`, fewer only at the end, leaving where reading stands.
    std::size_t ler_em(std::uint64_t posicao, unsigned char* destino, std::size_t tamanho) const
    {
        std::size_t lidos = 0;
        while (lidos < tamanho) {
            const ssize_t n = pread(alca_.get(), destino + lidos, tamanho - lidos, static_cast<off_t>(posicao + lidos));
            if (n < 0) {
                if (errno == EINTR) continue;
                throw erro_sistema(operacao::ler, caminho_, erro_atual());
            }
            if (n == 0) break;
            lidos += static_cast<std::size_t>(n);
        }
        return lidos;
    }

    // The first read of each call, told not to wait for the device: what is in memory comes
    // at once, at no cost beyond the read itself. Where that would have waited (EAGAIN) or
    // stops short before the end, the read is made again waiting, and it waited for the
    // device if the thread slept in it: the first also stops at pages in memory now and then
    // (where the kernel would start reading further ahead), and a thread that only lost its
    // core meanwhile did not wait for the device. Where the file system can't tell
    // (EOPNOTSUPP: a network file system), the file is taken to wait.
    ssize_t ler_sem_esperar(unsigned char* destino, std::size_t tamanho)
    {
        iovec trecho{destino, tamanho};
        const ssize_t n = preadv2(alca_.get(), &trecho, 1, -1, RWF_NOWAIT);
        if (n >= 0 && (static_cast<std::size_t>(n) == tamanho || lidos_ + static_cast<std::uint64_t>(n) >= estado_.tamanho))
            return n;
        if (n < 0 && (errno == EOPNOTSUPP || errno == EINVAL)) {
            esperou_ = true;
            return read(alca_.get(), destino, tamanho);
        }
        if (n < 0 && errno != EAGAIN) return n;
        const std::size_t ja = n > 0 ? static_cast<std::size_t>(n) : 0;
        const long antes = trocas_voluntarias();
        const ssize_t resto = read(alca_.get(), destino + ja, tamanho - ja);
        esperou_ = esperou_ || trocas_voluntarias() != antes;
        // Bytes already read are given even if the rest failed: the next read says why.
        if (resto < 0) return ja > 0 ? static_cast<ssize_t>(ja) : resto;
        return static_cast<ssize_t>(ja) + resto;
    }

    std::string caminho_;
    std::optional<identidade_arquivo> pasta_listada_;  // to open it again by
    alca_arquivo alca_;
    estado_arquivo estado_;
    struct stat aberto_{};  // the status when opened, to tell a change by
    bool atributos_mudaram_ = false;  // its change time had moved when it was opened again
    bool reler_ = false;  // its times then proved nothing: what is read is summed, to be read again
    soma_lida lido_;
    std::uint64_t lidos_ = 0;
    bool esperou_ = false;
};

class posse_posix final : public posse_destino {
public:
    explicit posse_posix(std::string caminho);
    ~posse_posix() override
    {
        // Removed while still held, so that no other run takes hold of a mark about to go.
        if (marca_.valida()) (void)unlinkat(pasta_.get(), std::string(nome_marca).c_str(), 0);
        soltar_a_troca();
    }

    [[nodiscard]] const std::string& caminho() const override { return caminho_; }
    [[nodiscard]] bool eh_do_destino(const std::string& pasta, std::string_view nome) const override
    {
        // A run killed while it made its mark its own may leave the new one under a name of its own.
        if (eh_nome_inacabado(nome) || eh_companheira_da_marca(nome)) return identidade_por_caminho(pasta) == identidade_pasta_;
        if (nome != nome_marca) return false;
        const std::string caminho = juntar_caminho(pasta, nome);
        return arquivo_tem_o_texto(caminho, conteudo_marca_) || identidade_por_caminho(caminho) == identidade_marca_;
    }
    void remover_partes_abandonadas() const override;
    void verificar_substituivel(std::string_view nome) const override;
    [[nodiscard]] std::unique_ptr<arquivo_escrita> criar_parte(std::string nome) const override;
    void sincronizar() const override;

    // Every part is made, renamed and removed relative to this.
    [[nodiscard]] int pasta() const { return pasta_.get(); }
    // Whether a part found under its name may keep its owner: the user running or the
    // folder's owner put it there, who could have written it there anyway.
    [[nodiscard]] bool dono_confiavel(uid_t dono) const { return dono == geteuid() || dono == dono_pasta_; }

private:
    void tomar_marca();
    bool marca_nova();
    enum class reserva { feita, de_outro, impossivel };
    [[nodiscard]] reserva reservar_a_troca(const identidade_arquivo& deixada);
    // Removed while still held, as the mark is.
    void soltar_a_troca()
    {
        if (troca_.valida()) (void)unlinkat(pasta_.get(), nome_troca_.c_str(), 0);
        troca_ = {};
    }
    void fazer_sua(alca_arquivo deixada, bool travada);
    [[nodiscard]] alca_arquivo criar_com_o_texto(const std::string& nome) const;
    void guardar_marca(alca_arquivo marca);
    [[nodiscard]] erro_destino_ocupado ocupado() const
    {
        return erro_destino_ocupado(
            erro_caminho("Outra compactação está gravando na pasta de destino; espere que ela termine:", caminho_).what());
    }

    std::string caminho_;
    std::string conteudo_marca_;
    alca_arquivo pasta_;      // O_PATH
    identidade_arquivo identidade_pasta_;
    uid_t dono_pasta_ = 0;
    bool protegida_ = false;  // sticky and another's: other users' parts can't be replaced
    alca_arquivo marca_;      // locked while the run lasts
    identidade_arquivo identidade_marca_;
    // While a killed run's mark is replaced, and for the whole run where it is held as it is:
    // the one run that may replace that mark (see reservar_a_troca).
    alca_arquivo troca_;
    std::string nome_troca_;
};

// The mark's text: a word of its own, by which the run tells its mark through any mount of the
// folder, and the run itself, by which a later run tells whether it is gone.
posse_posix::posse_posix(std::string caminho)
    : caminho_(std::move(caminho)), conteudo_marca_(texto_aleatorio() + " " + esta_execucao() + "\n")
{
    const std::optional<caminho_alcancado> alcancado = alcancar(caminho_);
    if (alcancado) pasta_ = alca_arquivo(openat(alcancado->base(), alcancado->resto, O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat pasta;
    if (!pasta_.valida() || fstat(pasta_.get(), &pasta) != 0)
        throw erro_sistema(operacao::tomar_destino, caminho_, erro_atual());
    dono_pasta_ = pasta.st_uid;
    identidade_pasta_ = identidade_de(pasta);
    // A folder with the sticky bit (a shared folder) keeps other users' files from being renamed
    // over, unless this user owns the folder or is root.
    protegida_ = geteuid() != 0 && (pasta.st_mode & S_ISVTX) && pasta.st_uid != geteuid();
    tomar_marca();
}

// Any user of the folder can take the mark once its run is gone: it is made readable by all
// (the lock is taken through a descriptor open for reading), whatever the umask. A run writes
// only a mark it created itself.
void posse_posix::tomar_marca()
{
    const auto falha = [&](codigo_sistema codigo) { return erro_sistema(operacao::tomar_destino, caminho_, codigo); };
    const std::string marca(nome_marca);
    for (;;) {
        if (marca_nova()) return;
        if (errno != EEXIST) throw falha(erro_atual());
        // A mark stands there: another run's, held, or a killed run's. Non-blocking, so that a
        // FIFO put at its name is refused rather than waited on.
        alca_arquivo deixada(openat(pasta_.get(), marca.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!deixada.valida()) {
            if (errno == ENOENT) continue;  // its run removed it meanwhile
            throw falha(erro_atual());
        }
        struct stat aberta;
        if (fstat(deixada.get(), &aberta) != 0) throw falha(erro_atual());
        if (!S_ISREG(aberta.st_mode)) throw falha(S_ISDIR(aberta.st_mode) ? EISDIR : EEXIST);
        // Whether this run now holds it, as far as anything can: on a file system without locks
        // (ENOLCK: an NFS mount without its lock service) the run goes on unheld, as nothing
        // could hold it.
        bool travada = flock(deixada.get(), LOCK_EX | LOCK_NB) == 0;
        if (!travada) {
            if (errno == EWOULDBLOCK) {
                // Held: by its run, or by anyone who may read the folder and keeps a lock on the
                // mark of a run that was killed. Only a run gone for sure lets it be replaced.
                std::string texto(conteudo_marca_.size() * 2, '\0');
                const ssize_t lido = pread(deixada.get(), texto.data(), texto.size(), 0);
                texto.resize(lido > 0 ? static_cast<std::size_t>(lido) : 0);
                switch (execucao_da_marca(texto)) {
                case execucao_marcada::viva:
                    throw ocupado();
                case execucao_marcada::desconhecida:
                    throw erro_destino_ocupado(erro_marca_desconhecida(caminho_).what());
                case execucao_marcada::terminada:
                    break;
                }
            } else if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
                travada = true;
            } else {
                throw falha(erro_atual());
            }
        }
        switch (reservar_a_troca(identidade_de(aberta))) {
        case reserva::feita:
            break;
        case reserva::de_outro:
            throw ocupado();
        case reserva::impossivel:
            // Nothing can be made in the folder: a mark this run holds is kept as it stands, as
            // no other run can replace it either; one it doesn't hold can't be taken.
            if (!travada) throw falha(erro_atual());
            break;
        }
        // The run that held it may have removed it between our open and our lock: the lock is
        // then on a file nobody else will look at, and the mark is looked for anew.
        struct stat no_nome;
        if (fstatat(pasta_.get(), marca.c_str(), &no_nome, AT_SYMLINK_NOFOLLOW) != 0 ||
            identidade_de(aberta) != identidade_de(no_nome)) {
            soltar_a_troca();
            continue;
        }
        fazer_sua(std::move(deixada), travada);
        return;
    }
}

// Two runs may each find the same killed run's mark, one through its lock, the other past a
// lock that a reader holds: only the one that holds this second file, named for that mark, may
// replace it, so that no two runs both take it. `impossivel`, with errno set, where it can't be
// made (a folder this user may not write).
posse_posix::reserva posse_posix::reservar_a_troca(const identidade_arquivo& deixada)
{
    nome_troca_ = nome_troca_da_marca(deixada.numero);
    troca_ = alca_arquivo(openat(pasta_.get(), nome_troca_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!troca_.valida()) return reserva::impossivel;
    if (flock(troca_.get(), LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS)
        return reserva::feita;
    troca_ = {};
    return reserva::de_outro;
}

// Creates the file `nome` with the run's text, readable by all, and gives it open for reading
// only, so that the folder's file system can still be made read-only while it is held; invalid,
// with errno set, when it can't be created (EEXIST: something stands there).
alca_arquivo posse_posix::criar_com_o_texto(const std::string& nome) const
{
    alca_arquivo escrita(openat(pasta_.get(), nome.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!escrita.valida()) return {};
    (void)fchmod(escrita.get(), 0644);
    (void)!pwrite(escrita.get(), conteudo_marca_.data(), conteudo_marca_.size(), 0);
    alca_arquivo leitura(openat(pasta_.get(), nome.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat criada, aberta;
    if (!leitura.valida() || fstat(escrita.get(), &criada) != 0 || fstat(leitura.get(), &aberta) != 0) return {};
    if (identidade_de(criada) != identidade_de(aberta)) {
        errno = EEXIST;
        return {};
    }
    return leitura;
}

// Creates the mark, which nobody holds yet, and holds it; false, with errno set, when it can't
// be created (EEXIST: one stands there).
bool posse_posix::marca_nova()
{
    alca_arquivo nova = criar_com_o_texto(std::string(nome_marca));
    if (!nova.valida()) return false;
    // Another run may have opened it already and be taking its lock: whoever locks first holds.
    if (flock(nova.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) throw ocupado();
    guardar_marca(std::move(nova));
    return true;
}

// A killed run's mark, now held (`travada`) or locked by no run, is replaced by one of this
// run's own, with its text, where the folder lets it be renamed over. Else one held is kept as
// it is, told by its identity, with the right to replace it kept for the whole run: its text
// still names the killed run. One that another holds can't be kept.
void posse_posix::fazer_sua(alca_arquivo deixada, bool travada)
{
    const std::string temporario = nome_marca_inacabada(texto_aleatorio());
    alca_arquivo nova = criar_com_o_texto(temporario);
    if (nova.valida()) {
        (void)flock(nova.get(), LOCK_EX | LOCK_NB);
        if (renameat(pasta_.get(), temporario.c_str(), pasta_.get(), std::string(nome_marca).c_str()) == 0) {
            guardar_marca(std::move(nova));
            soltar_a_troca();
            return;
        }
        (void)unlinkat(pasta_.get(), temporario.c_str(), 0);
    }
    if (!travada) {
        soltar_a_troca();
        throw ocupado();
    }
    guardar_marca(std::move(deixada));
}

void posse_posix::guardar_marca(alca_arquivo marca)
{
    struct stat st;
    if (fstat(marca.get(), &st) == 0) identidade_marca_ = identidade_de(st);
    marca_ = std::move(marca);
}

void posse_posix::remover_partes_abandonadas() const
{
    const alca<politica_pasta> dir = ler_entradas(pasta_.get());
    if (!dir.valida()) return;
    while (const dirent* entrada = readdir(dir.get())) {
        if (!eh_nome_inacabado(entrada->d_name)) continue;
        // A run writing one holds its lock; a link is never followed.
        const alca_arquivo arquivo(
            openat(pasta_.get(), entrada->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (arquivo.valida() && fstat(arquivo.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            flock(arquivo.get(), LOCK_EX | LOCK_NB) == 0)
            (void)unlinkat(pasta_.get(), entrada->d_name, 0);
    }
}

void posse_posix::verificar_substituivel(std::string_view nome) const
{
    if (!protegida_) return;
    struct stat parte;
    const std::string n(nome);
    if (fstatat(pasta_.get(), n.c_str(), &parte, AT_SYMLINK_NOFOLLOW) != 0 || parte.st_uid == geteuid()) return;
    throw erro_caminho("O arquivo ZIP pertence a outro usuário, e a pasta de destino não deixa substituí-lo:",
                       juntar_caminho(caminho_, nome));
}

void posse_posix::sincronizar() const
{
    // EINVAL, ENOTSUP, ENOSYS: a file system that keeps nothing to sync for a folder.
    const auto falhou = [](int resultado) {
        return resultado != 0 && errno != EINVAL && errno != ENOTSUP && errno != ENOSYS;
    };
    const alca_arquivo pasta(openat(pasta_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that may be written but not read (a drop box) is synced with its whole file system.
    if (pasta.valida() ? falhou(fsync(pasta.get())) : (errno != EACCES || falhou(syncfs(marca_.get()))))
        throw erro_sistema(operacao::sincronizar, caminho_, erro_atual());
}

class escrita_posix final : public arquivo_escrita {
public:
    escrita_posix(const posse_posix& destino, std::string nome);
    ~escrita_posix() override
    {
        if (temporario_.empty()) return;
        // Removed while still open and locked: no other run can have taken it over.
        (void)unlinkat(destino_.pasta(), temporario_.c_str(), 0);
    }

    void escrever(const unsigned char* dados, std::size_t tamanho) override
    {
        escrever_em(fim_, dados, tamanho);
        fim_ += tamanho;
        iniciar_gravacao();
    }
    void escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho) override;
    void truncar(std::uint64_t tamanho) override;
    void gravar_no_disco() override;
    void confirmar() override;

private:
    void iniciar_gravacao();
    void herdar(const struct stat& anterior);

    const posse_posix& destino_;
    std::string caminho_;     // the part's whole path, for the messages
    std::string nome_;        // its own name in the destination
    std::string temporario_;  // its temporary name there; empty once confirmed
    alca_arquivo alca_;
    std::uint64_t fim_ = 0;                // where the next bytes go
    std::uint64_t gravacao_iniciada_ = 0;  // the disk has been asked for everything before this
};

escrita_posix::escrita_posix(const posse_posix& destino, std::string nome)
    : destino_(destino), caminho_(juntar_caminho(destino.caminho(), nome)), nome_(std::move(nome))
{
    ignorar_sigxfsz();
    // What stands under the name, as itself: a link there is replaced, and its target counts
    // for nothing.
    struct stat anterior;
    const bool ha_anterior = fstatat(destino_.pasta(), nome_.c_str(), &anterior, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(anterior.st_mode);

    codigo_sistema codigo = EEXIST;
    while (!alca_.valida() && codigo == EEXIST) {
        std::string temporario = nome_inacabado(nome_, texto_aleatorio());
        alca_ = alca_arquivo(
            openat(destino_.pasta(), temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        codigo = erro_atual();
        if (alca_.valida()) temporario_ = std::move(temporario);
    }
    if (!alca_.valida()) throw erro_sistema(operacao::criar_parte, caminho_, codigo);
    // Held while the part is written, so that remover_partes_abandonadas leaves it alone.
    (void)flock(alca_.get(), LOCK_EX | LOCK_NB);
    if (ha_anterior) herdar(anterior);
}

// The new part is the user's, with the umask's bits, and nobody may read it who could not read
// the part it replaces: its bits are narrowed to that part's. A part that the user or the
// folder's owner left there keeps its owner and group where the run may set them (root may; a
// user keeps the group they belong to) and its own bits: another user's file put at the name
// hands the new part to nobody.
void escrita_posix::herdar(const struct stat& anterior)
{
    struct stat nova;
    if (fstat(alca_.get(), &nova) != 0) throw erro_sistema(operacao::criar_parte, caminho_, erro_atual());
    mode_t bits = nova.st_mode & anterior.st_mode & 0777;
    if (destino_.dono_confiavel(anterior.st_uid)) {
        // The owner first, as changing it clears the set-ID bits; only root may give the file away.
        if (fchown(alca_.get(), anterior.st_uid, anterior.st_gid) != 0)
            (void)fchown(alca_.get(), static_cast<uid_t>(-1), anterior.st_gid);
        bits = anterior.st_mode & 0777;
    }
    if (fchmod(alca_.get(), bits) != 0) throw erro_sistema(operacao::criar_parte, caminho_, erro_atual());
}

void escrita_posix::escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho)
{
    while (tamanho > 0) {
        const ssize_t n = pwrite(alca_.get(), dados, tamanho, static_cast<off_t>(posicao));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw erro_sistema(operacao::gravar, caminho_, erro_atual());
        }
        dados += n;
        posicao += static_cast<std::uint64_t>(n);
        tamanho -= static_cast<std::size_t>(n);
    }
}

void escrita_posix::iniciar_gravacao()
{
    if (fim_ < gravacao_iniciada_ + passo_gravacao) return;
    // Only starts the write-back; whatever fails in it is reported by the flush in confirmar().
    (void)sync_file_range(alca_.get(), static_cast<off_t>(gravacao_iniciada_),
                          static_cast<off_t>(fim_ - gravacao_iniciada_), SYNC_FILE_RANGE_WRITE);
    gravacao_iniciada_ = fim_;
}

void escrita_posix::truncar(std::uint64_t tamanho)
{
    if (ftruncate(alca_.get(), static_cast<off_t>(tamanho)) != 0)
        throw erro_sistema(operacao::gravar, caminho_, erro_atual());
    fim_ = tamanho;
    gravacao_iniciada_ = std::min(gravacao_iniciada_, fim_);
}

void escrita_posix::gravar_no_disco()
{
    if (fdatasync(alca_.get()) != 0) throw erro_sistema(operacao::gravar_no_disco, caminho_, erro_atual());
    // What closing has to report (a network file system's last word on the writes) comes from
    // closing a second descriptor, while this one keeps the file open and locked.
    alca_arquivo segundo(fcntl(alca_.get(), F_DUPFD_CLOEXEC, 0));
    // Without a descriptor to spare, the one close at the end reports it instead.
    if (segundo.valida() && !segundo.fechar()) throw erro_sistema(operacao::fechar, caminho_, erro_atual());
}

void escrita_posix::confirmar()
{
    // Renamed while open and locked, and only while its name still leads to this very file.
    struct stat aberto, no_nome;
    if (fstat(alca_.get(), &aberto) != 0 ||
        fstatat(destino_.pasta(), temporario_.c_str(), &no_nome, AT_SYMLINK_NOFOLLOW) != 0)
        throw erro_sistema(operacao::dar_nome, caminho_, erro_atual());
    if (identidade_de(aberto) != identidade_de(no_nome))
        throw erro_caminho("O arquivo temporário do ZIP foi trocado por outro durante a gravação:", caminho_);
    if (renameat(destino_.pasta(), temporario_.c_str(), destino_.pasta(), nome_.c_str()) != 0)
        throw erro_sistema(operacao::dar_nome, caminho_, erro_atual());
    temporario_.clear();
    if (!alca_.fechar()) throw erro_sistema(operacao::fechar, caminho_, erro_atual());
}

std::unique_ptr<arquivo_escrita> posse_posix::criar_parte(std::string nome) const
{
    return std::make_unique<escrita_posix>(*this, std::move(nome));
}

class sistema_posix final : public sistema_arquivos {
public:
    listagem listar_pasta(const pasta_aberta* pai, std::string_view nome, const std::string& caminho) override
    {
        // A listing that waited for the device put the thread to sleep; from memory it doesn't.
        const long antes = trocas_voluntarias();
        listagem lista = listar(pai, nome, caminho);
        lista.esperou = trocas_voluntarias() != antes;
        return lista;
    }
    std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) override
    {
        return identidade_por_caminho(caminho);
    }
    pasta_reaberta reabrir_pasta(const std::string& caminho, const identidade_arquivo& identidade) override
    {
        bool trocada = false;
        auto aberta = std::make_shared<pasta_aberta>();
        aberta->alca = abrir_pasta_conferida(caminho, O_RDONLY, identidade, trocada);
        if (trocada) return {nullptr, std::string(motivo_pasta_trocada)};
        if (!aberta->alca.valida())
            return {nullptr, mensagem_do_sistema(erro_atual()), falta_de_descritores(erro_atual())};
        return {std::move(aberta), std::nullopt};
    }
    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override
    {
        return std::make_unique<leitura_posix>(caminho, pasta_listada, pasta);
    }
    std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) override
    {
        return std::make_unique<posse_posix>(caminho);
    }
};

}  // namespace

bool politica_arquivo::fechar(int fd) { return close(fd) == 0; }

void tabela_de_descritores_propria()
{
#if defined(__linux__)
    if constexpr (sob_thread_sanitizer) return;
    // The copy unshare() makes holds every descriptor open now, each keeping its file (a lock,
    // a part being written) open for as long as this thread lives: they are closed at once.
    // Only where close_range() is there to do it (an empty range tells).
    if (close_range(~0U, ~0U, 0) != 0) return;
    if (unshare(CLONE_FILES) == 0) (void)close_range(3, ~0U, 0);
#endif
}

namespace {

// The soft limit on open files is often 1,024 while the hard one is far higher: the run may
// hold a descriptor for each thread that reads and a few for the walk, and a process without
// select() loses nothing by the higher limit (Go's runtime raises it the same way).
void abrir_mais_arquivos()
{
    rlimit limite{};
    if (getrlimit(RLIMIT_NOFILE, &limite) == 0 && limite.rlim_cur < limite.rlim_max) {
        limite.rlim_cur = limite.rlim_max;
        (void)setrlimit(RLIMIT_NOFILE, &limite);
    }
}

}  // namespace

sistema_arquivos& sistema_nativo()
{
    static sistema_posix sistema = [] {
        abrir_mais_arquivos();
        return sistema_posix();
    }();
    return sistema;
}

std::optional<data_hora> hora_local(std::int64_t segundos)
{
    const auto t = static_cast<std::time_t>(segundos);
    std::tm tm;
    if (localtime_r(&t, &tm) == nullptr) return std::nullopt;
    return data_hora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zumbrelo
