#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <ctime>
#include <utility>
#include <vector>

#include "caminhos.hpp"
#include "erro_lote.hpp"
#include "modo_windows.hpp"
#include "nomes_do_destino.hpp"
#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {

namespace {

std::wstring largo(std::u16string_view texto) { return std::wstring(texto.begin(), texto.end()); }

// Where Windows starts a relative path from: GetFullPathNameW of ".", "X:." or "\.", the one
// place where Windows' own rewriting of a path is wanted. Each is read once, by the first path
// that needs it (the origin or the destination, on the run's thread, before any worker
// reads): it reads the process's current folders, which no other thread may be changing, and
// the program never changes them.
std::string ancora_windows(std::string_view prefixo)
{
    static std::mutex mutex;
    static std::map<std::string, std::string, std::less<>> lidas;
    const std::lock_guard travada(mutex);
    if (const auto lida = lidas.find(prefixo); lida != lidas.end()) return lida->second;
    const std::wstring ponto = largo(*utf16_de_wtf8(std::string(prefixo) + "."));
    DWORD n = GetFullPathNameW(ponto.c_str(), 0, nullptr, nullptr);
    std::wstring completo(n, L'\0');
    if (n != 0) n = GetFullPathNameW(ponto.c_str(), n, completo.data(), nullptr);
    completo.resize(n);
    return lidas
        .emplace(prefixo, wtf8_de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(completo.data()), completo.size())))
        .first->second;
}

// Every path is opened in the \\?\ form, so that each name reaches the file system exactly as
// the listing gave it.
std::optional<std::wstring> caminho_longo(const std::string& caminho)
{
    const std::optional<std::u16string> utf16 = utf16_de_wtf8(forma_longa(caminho, ancora_windows));
    if (!utf16) return std::nullopt;
    return largo(*utf16);
}

std::wstring caminho_longo_ou_erro(const std::string& caminho)
{
    std::optional<std::wstring> longo = caminho_longo(caminho);
    if (!longo) throw erro_caminho("O caminho não é um texto Unicode válido:", caminho);
    return *longo;
}

struct politica_busca {
    using tipo = HANDLE;
    static tipo vazia() { return INVALID_HANDLE_VALUE; }
    static bool fechar(tipo h) { return FindClose(h); }
};

// Which file an open handle is: the 128-bit file ID where the file system gives one (the
// 64-bit file index is not unique on ReFS), else the volume's serial and the file index; none
// where neither is known (an ID of 0 is to be ignored).
std::optional<identidade_arquivo> identidade_de(HANDLE alca)
{
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(alca, FileIdInfo, &id, sizeof id)) {
        std::uint64_t baixo = 0, alto = 0;
        std::memcpy(&baixo, id.FileId.Identifier, 8);
        std::memcpy(&alto, id.FileId.Identifier + 8, 8);
        if (const auto conhecida = identidade_se_conhecida(id.VolumeSerialNumber, baixo, alto)) return conhecida;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(alca, &info)) return std::nullopt;
    return identidade_se_conhecida(info.dwVolumeSerialNumber,
                                   std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
}

// What the path leads to, following links and junctions: its attributes, and which file it
// is when `com_identidade`.
struct alvo {
    DWORD atributos;
    std::optional<identidade_arquivo> identidade;
};
std::optional<alvo> informacao_do_alvo(const std::wstring& caminho, bool com_identidade)
{
    const alca_arquivo alca(CreateFileW(caminho.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!alca.valida() || !GetFileInformationByHandle(alca.get(), &info)) return std::nullopt;
    return alvo{info.dwFileAttributes, com_identidade ? identidade_de(alca.get()) : std::nullopt};
}

static_assert(FILE_ATTRIBUTE_DIRECTORY == 0x10 && FILE_ATTRIBUTE_REPARSE_POINT == 0x400 &&
              IO_REPARSE_TAG_SYMLINK == 0xA000000C && IO_REPARSE_TAG_MOUNT_POINT == 0xA0000003);

tipo_entrada classificar(const WIN32_FIND_DATAW& dados, const std::wstring& caminho)
{
    return classificar_entrada_windows(dados.dwFileAttributes, dados.dwReserved0, [&] {
        const auto destino = informacao_do_alvo(caminho, false);
        return destino && (destino->atributos & FILE_ATTRIBUTE_DIRECTORY);
    });
}

// An antivirus, the indexer or a preview briefly holding a new file, or the one it replaces,
// refuses a rename with access denied or a sharing violation: it is tried again for about two
// seconds. Returns the last error, ERROR_SUCCESS once it went through.
template <class F> DWORD tentar_por_um_tempo(F&& renomear)
{
    DWORD codigo = ERROR_SUCCESS;
    for (int tentativa = 0; tentativa < 40; ++tentativa) {
        if (renomear()) return ERROR_SUCCESS;
        codigo = GetLastError();
        if (codigo != ERROR_ACCESS_DENIED && codigo != ERROR_SHARING_VIOLATION) break;
        Sleep(50);
    }
    return codigo;
}

std::int64_t segundos_unix(const FILETIME& t)
{
    // 100-nanosecond ticks since 1601; rounded down to whole seconds since 1970.
    const std::int64_t ticks = static_cast<std::int64_t>(std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
    const std::int64_t desde_1970 = ticks - 116'444'736'000'000'000;
    return desde_1970 >= 0 ? desde_1970 / 10'000'000 : -((-desde_1970 + 9'999'999) / 10'000'000);
}

// The same time with the 100-nanosecond ticks past the second.
instante instante_de(const FILETIME& t)
{
    const std::int64_t ticks = static_cast<std::int64_t>(std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime);
    const std::int64_t segundos = segundos_unix(t);
    const std::int64_t resto = ticks - 116'444'736'000'000'000 - segundos * 10'000'000;
    return {segundos, static_cast<std::uint32_t>(resto * 100)};
}

using relogio = std::chrono::steady_clock;

// Whether a call that moved `bytes` (or met as many entries of a folder, at a hundred bytes
// each) took far longer than it does from memory: half a millisecond more than a copy at a
// gigabyte a second. Then the device (a share, a disk waking up) or a filter (an antivirus
// scanning the file as it opens) made it wait. Windows has no read that declines to wait, so
// the time tells.
bool esperou_alem_da_memoria(relogio::time_point inicio, std::uint64_t bytes)
{
    using namespace std::chrono;
    return relogio::now() - inicio > microseconds(500) + nanoseconds(bytes);
}

listagem listar(const std::string& caminho)
{
    const std::optional<std::wstring> pasta = caminho_longo(caminho);
    if (!pasta) return {{}, "o caminho não é um texto Unicode válido", nullptr};
    std::wstring padrao = *pasta;
    if (padrao.back() != L'\\') padrao += L'\\';
    const std::size_t tamanho_pasta = padrao.size();
    padrao += L'*';

    WIN32_FIND_DATAW dados;
    const alca<politica_busca> busca(FindFirstFileExW(padrao.c_str(), FindExInfoBasic, &dados, FindExSearchNameMatch,
                                                      nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!busca.valida()) {
        // Nothing matched: a folder without entries. Only a drive's root can be one (every
        // other folder holds "." and ".."), as a new USB stick is.
        const DWORD codigo = GetLastError();
        if (codigo == ERROR_FILE_NOT_FOUND) return {};
        return {{}, mensagem_do_sistema(codigo), nullptr};
    }

    listagem lista;
    if (const auto propria = informacao_do_alvo(*pasta, true)) lista.identidade = propria->identidade;
    do {
        const std::wstring_view nome = dados.cFileName;
        if (nome == L"." || nome == L"..") continue;
        padrao.resize(tamanho_pasta);
        padrao += nome;
        lista.entradas.adicionar(
            wtf8_de_utf16(std::u16string_view(reinterpret_cast<const char16_t*>(nome.data()), nome.size())),
            classificar(dados, padrao));
    } while (FindNextFileW(busca.get(), &dados));
    if (const DWORD codigo = GetLastError(); codigo != ERROR_NO_MORE_FILES) return {{}, mensagem_do_sistema(codigo), nullptr};
    return lista;
}

// A folder held open by its long form, with its identity, for as long as files are read from it:
// without FILE_SHARE_DELETE, so that neither it nor a folder above it can be renamed or deleted
// meanwhile (NTFS keeps a folder with an open file below it in place).
alca_arquivo abrir_pasta(const std::wstring& longo, std::optional<identidade_arquivo>& identidade)
{
    alca_arquivo pasta(CreateFileW(longo.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    identidade = pasta.valida() ? identidade_de(pasta.get()) : std::nullopt;
    return pasta;
}

// The long form of a file's path, built from its folder's when that is the folder of the file
// before: a listed name is spelled as the file system has it, and the long form of a folder's
// path joined with it is the long form of the whole. The folder is held open and checked to be
// the one the walk listed (where its file system tells identities: FAT has no links to swap in).
std::wstring caminho_longo_em(const std::string& caminho, const std::optional<identidade_arquivo>& pasta_listada,
                              pasta_recente& recente)
{
    const std::size_t corte = caminho.find_last_of(separadores);
    if (corte == std::string::npos) return caminho_longo_ou_erro(caminho);
    const std::string_view pasta(caminho.data(), corte + 1);  // with its separator: "C:\" is a root, "C:" is not
    if (pasta != recente.caminho || recente.longo.empty() || recente.identidade != pasta_listada) {
        recente.caminho.assign(pasta);
        recente.identidade = pasta_listada;
        recente.longo = caminho_longo(recente.caminho).value_or(std::wstring());
        if (recente.longo.empty()) return caminho_longo_ou_erro(caminho);
        if (recente.longo.back() != L'\\') recente.longo += L'\\';
        std::optional<identidade_arquivo> aberta;
        recente.alca = abrir_pasta(recente.longo, aberta);
        if (pasta_listada && aberta && aberta != pasta_listada) {
            recente.longo.clear();
            throw erro_pasta_trocada(caminho);
        }
    }
    const std::optional<std::u16string> nome = utf16_de_wtf8(caminho.substr(corte + 1));
    if (!nome) return caminho_longo_ou_erro(caminho);
    return recente.longo + largo(*nome);
}

FILETIME filetime_de(const LARGE_INTEGER& t)
{
    return {static_cast<DWORD>(t.LowPart), static_cast<DWORD>(t.HighPart)};
}

// What the type of the file system holding the open file `alca` (on the volume `volume`) tells
// of its change time, asked once for each volume a thread meets in turn.
alteracao_no_sistema alteracao_do_sistema(HANDLE alca, DWORD volume)
{
    thread_local std::optional<std::pair<DWORD, alteracao_no_sistema>> ultimo;
    if (ultimo && ultimo->first == volume) return ultimo->second;
    wchar_t nome[MAX_PATH + 1] = {};
    alteracao_no_sistema tipo = alteracao_no_sistema::propria;
    if (GetVolumeInformationByHandleW(alca, nullptr, 0, nullptr, nullptr, nullptr, nome, MAX_PATH + 1)) {
        const std::wstring_view tipo_do_volume = nome;
        if (tipo_do_volume == L"FAT" || tipo_do_volume == L"FAT32" || tipo_do_volume == L"exFAT")
            tipo = alteracao_no_sistema::nenhuma;
    }
    ultimo.emplace(volume, tipo);
    return tipo;
}

class leitura_windows final : public arquivo_leitura {
public:
    leitura_windows(std::string caminho, const std::optional<identidade_arquivo>& pasta_listada, pasta_recente& pasta)
        : caminho_(std::move(caminho))
    {
        const relogio::time_point inicio = relogio::now();
        alca_ = alca_arquivo(CreateFileW(caminho_longo_em(caminho_, pasta_listada, pasta).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        esperou_ = esperou_alem_da_memoria(inicio, 0);
        if (!alca_.valida()) lancar_erro_sistema(operacao::abrir, caminho_, GetLastError());
        if (GetFileType(alca_.get()) != FILE_TYPE_DISK)
            throw erro_caminho("Não é um arquivo comum (pasta, FIFO, dispositivo ou socket):", caminho_);
        const instante antes = instante_atual();
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(alca_.get(), &info))
            throw erro_sistema(operacao::obter_estado, caminho_, GetLastError());
        aberto_ = tempos();
        estado_.tamanho = std::uint64_t{info.nFileSizeHigh} << 32 | info.nFileSizeLow;
        estado_.modificado_em = segundos_unix(aberto_.gravado);
        estado_.modo = modo_windows(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY, caminho_);
        const instante gravado = instante_de(aberto_.gravado), alterado = instante_de(aberto_.alterado);
        // A change time of 0: the file system keeps none.
        const alteracao_no_sistema sistema = aberto_.alterado.dwLowDateTime == 0 && aberto_.alterado.dwHighDateTime == 0
                                                 ? alteracao_no_sistema::nenhuma
                                                 : alteracao_do_sistema(alca_.get(), info.dwVolumeSerialNumber);
        reler_ = tempos_recentes(gravado, alterado, antes) || sem_alteracao_propria(gravado, alterado, sistema);
    }

    [[nodiscard]] const estado_arquivo& estado() const override { return estado_; }

    // The file is open for a sequential scan: the cache manager reads ahead on its own.
    void pedir_adiante(std::size_t) override {}
    // A handle serves every thread of the process: it stays open.
    void soltar() override {}
    void retomar(pasta_recente&) override {}
    [[nodiscard]] bool esperou_pelo_dispositivo() override { return std::exchange(esperou_, false); }

    void conferir_inalterado() override
    {
        bool so_atributos = so_a_alteracao_mudou();
        if (reler_) {
            // Its times prove nothing: the bytes must be the same from a second reading begun
            // once any write would move them, and the status still the same after it.
            esperar_que_os_tempos_provem(instante_de(aberto_.gravado), instante_de(aberto_.alterado));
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
        while (lidos < tamanho) {
            DWORD n = 0;
            const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(tamanho - lidos, 1u << 30));
            const relogio::time_point inicio = relogio::now();
            if (!ReadFile(alca_.get(), destino + lidos, pedido, &n, nullptr))
                throw erro_sistema(operacao::ler, caminho_, GetLastError());
            esperou_ = esperou_ || esperou_alem_da_memoria(inicio, n);
            if (n == 0) break;
            if (reler_) lido_.somar(destino + lidos, n);
            lidos += n;
            lidos_ += n;
            if (lidos < tamanho && lidos_ == estado_.tamanho) break;
        }
        return lidos;
    }

private:
    // The last write time, and the change time that a write or a change of attributes moves
    // and that SetFileTime can't put back (0 where the file system keeps none).
    struct tempos_do_arquivo {
        FILETIME gravado, alterado;
    };
    [[nodiscard]] tempos_do_arquivo tempos() const
    {
        FILE_BASIC_INFO basico;
        if (!GetFileInformationByHandleEx(alca_.get(), FileBasicInfo, &basico, sizeof basico))
            throw erro_sistema(operacao::obter_estado, caminho_, GetLastError());
        return {filetime_de(basico.LastWriteTime), filetime_de(basico.ChangeTime)};
    }

    // Throws when the size or the last write time moved since the open; otherwise tells whether
    // the change time did (new attributes, or a write whose time was put back).
    [[nodiscard]] bool so_a_alteracao_mudou() const
    {
        LARGE_INTEGER tamanho;
        if (!GetFileSizeEx(alca_.get(), &tamanho)) throw erro_sistema(operacao::obter_estado, caminho_, GetLastError());
        const tempos_do_arquivo agora = tempos();
        if (static_cast<std::uint64_t>(tamanho.QuadPart) != estado_.tamanho ||
            CompareFileTime(&agora.gravado, &aberto_.gravado) != 0)
            throw erro_arquivo_alterado(caminho_);
        return CompareFileTime(&agora.alterado, &aberto_.alterado) != 0;
    }

    // Up to `tamanho` bytes at `posicao`, fewer only at the end. Called once reading is over:
    // where it stands no longer matters.
    std::size_t ler_em(std::uint64_t posicao, unsigned char* destino, std::size_t tamanho) const
    {
        std::size_t lidos = 0;
        while (lidos < tamanho) {
            OVERLAPPED onde{};
            const std::uint64_t de = posicao + lidos;
            onde.Offset = static_cast<DWORD>(de);
            onde.OffsetHigh = static_cast<DWORD>(de >> 32);
            DWORD n = 0;
            const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(tamanho - lidos, 1u << 30));
            if (!ReadFile(alca_.get(), destino + lidos, pedido, &n, &onde)) {
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                throw erro_sistema(operacao::ler, caminho_, GetLastError());
            }
            if (n == 0) break;
            lidos += n;
        }
        return lidos;
    }

    std::string caminho_;
    alca_arquivo alca_;
    estado_arquivo estado_;
    tempos_do_arquivo aberto_{};  // when opened, to tell a change by
    bool reler_ = false;  // its times then proved nothing: what is read is summed, to be read again
    soma_lida lido_;
    std::uint64_t lidos_ = 0;
    bool esperou_ = false;
};

class posse_windows final : public posse_destino {
public:
    explicit posse_windows(std::string caminho);

    [[nodiscard]] const std::string& caminho() const override { return caminho_; }
    // Killed runs leave neither a mark (it is deleted on close) nor, but on a crash, a part;
    // this run's own parts aside are told by their names, each with a random text of its own.
    [[nodiscard]] bool eh_do_destino(const std::string& pasta, std::string_view nome) const override
    {
        if (eh_nome_inacabado(nome)) {
            const std::lock_guard travada(mutex_);
            return inacabadas_.contains(nome);
        }
        return nome == nome_marca && arquivo_tem_o_texto(juntar_caminho(pasta, nome), conteudo_marca_);
    }
    // The name a part of this run is written under aside, made before the file is.
    void comecar_inacabada(std::string nome) const
    {
        const std::lock_guard travada(mutex_);
        inacabadas_.insert(std::move(nome));
    }
    void remover_partes_abandonadas() const override
    {
        // A run writing one holds it open without FILE_SHARE_DELETE, and deleting it fails.
        for (const entrada_pasta e : listar(caminho_).entradas)
            if (e.tipo == tipo_entrada::arquivo && eh_nome_inacabado(e.nome))
                if (const auto longo = caminho_longo(juntar_caminho(caminho_, e.nome))) DeleteFileW(longo->c_str());
    }
    // A read-only part is refused before anything is written: Windows refuses to rename over
    // one (some file systems would let it go). A part that another user owns is refused by the
    // system at its rename, with its own message.
    void verificar_substituivel(std::string_view nome) const override
    {
        const std::string parte = juntar_caminho(caminho_, nome);
        const DWORD atributos = GetFileAttributesW(caminho_longo_ou_erro(parte).c_str());
        if (atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY) &&
            (atributos & FILE_ATTRIBUTE_READONLY))
            throw erro_caminho("O arquivo ZIP é somente leitura e não pode ser substituído:", parte);
    }
    [[nodiscard]] std::unique_ptr<arquivo_escrita> criar_parte(std::string nome) const override;
    // Each part is flushed after its rename instead.
    void sincronizar() const override {}

private:
    std::string caminho_;
    std::string conteudo_marca_;
    alca_arquivo marca_;
    // Written as parts are begun, possibly while the walk reads it.
    mutable std::mutex mutex_;
    mutable std::set<std::string, std::less<>> inacabadas_;
};

posse_windows::posse_windows(std::string caminho) : caminho_(std::move(caminho)), conteudo_marca_(texto_aleatorio())
{
    // Shared for reading only, so that a second run, which asks to write, is refused: the
    // server of a share holds that for every machine. Deleted by the system when the last
    // handle goes, also when the run is killed.
    const std::wstring marca = caminho_longo_ou_erro(juntar_caminho(caminho_, nome_marca));
    marca_ = alca_arquivo(CreateFileW(marca.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!marca_.valida()) {
        const DWORD codigo = GetLastError();
        if (codigo == ERROR_SHARING_VIOLATION)
            throw erro_destino_ocupado(
                erro_caminho("Outra compactação está gravando na pasta de destino; espere que ela termine:", caminho_)
                    .what());
        throw erro_sistema(operacao::tomar_destino, caminho_, codigo);
    }
    DWORD gravados = 0;
    (void)WriteFile(marca_.get(), conteudo_marca_.data(), static_cast<DWORD>(conteudo_marca_.size()), &gravados,
                    nullptr);
    (void)SetEndOfFile(marca_.get());
}

class escrita_windows final : public arquivo_escrita {
public:
    escrita_windows(const posse_windows& destino, std::string nome);
    ~escrita_windows() override;

    void escrever(const unsigned char* dados, std::size_t tamanho) override
    {
        // Windows writes the cache back on its own schedule; FlushFileBuffers in confirmar() waits for it.
        escrever_em(fim_, dados, tamanho);
        fim_ += tamanho;
    }
    void escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho) override;
    void truncar(std::uint64_t tamanho) override;
    void gravar_no_disco() override;
    void confirmar() override;

private:
    const posse_windows& destino_;
    std::string caminho_;     // the part's whole path, for the messages
    std::string nome_;        // its own name in the destination
    std::string temporario_;  // its temporary name there; empty once confirmed
    alca_arquivo alca_;
    std::uint64_t fim_ = 0;  // where the next bytes go
};

escrita_windows::escrita_windows(const posse_windows& destino, std::string nome)
    : destino_(destino), caminho_(juntar_caminho(destino.caminho(), nome)), nome_(std::move(nome))
{
    const std::wstring longo = caminho_longo_ou_erro(caminho_);
    // A part that the user hid stays hidden once replaced: the attributes travel with the file.
    const DWORD existentes = GetFileAttributesW(longo.c_str());
    const DWORD ocultos =
        existentes == INVALID_FILE_ATTRIBUTES ? 0 : existentes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    DWORD codigo = ERROR_FILE_EXISTS;
    while (!alca_.valida() && codigo == ERROR_FILE_EXISTS) {
        std::string temporario = nome_inacabado(nome_, texto_aleatorio());
        destino_.comecar_inacabada(temporario);
        // No FILE_SHARE_DELETE: while it is written, nobody can take it away. DELETE: to rename it.
        alca_ = alca_arquivo(CreateFileW(caminho_longo_ou_erro(juntar_caminho(destino_.caminho(), temporario)).c_str(),
                                         GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                         ocultos ? ocultos : FILE_ATTRIBUTE_NORMAL, nullptr));
        codigo = GetLastError();
        if (alca_.valida()) temporario_ = std::move(temporario);
    }
    if (!alca_.valida()) throw erro_sistema(operacao::criar_parte, caminho_, codigo);
}

escrita_windows::~escrita_windows()
{
    if (temporario_.empty()) return;
    // Deleted through the handle, so that only this file can be the one that goes; by its name
    // once the handle is closed (the plain rename's way).
    FILE_DISPOSITION_INFO apagar{TRUE};
    if (alca_.valida()) {
        (void)SetFileInformationByHandle(alca_.get(), FileDispositionInfo, &apagar, sizeof apagar);
    } else if (const auto longo = caminho_longo(juntar_caminho(destino_.caminho(), temporario_))) {
        DeleteFileW(longo->c_str());
    }
}

void escrita_windows::escrever_em(std::uint64_t posicao, const unsigned char* dados, std::size_t tamanho)
{
    while (tamanho > 0) {
        OVERLAPPED onde{};
        onde.Offset = static_cast<DWORD>(posicao);
        onde.OffsetHigh = static_cast<DWORD>(posicao >> 32);
        DWORD n = 0;
        const DWORD pedido = static_cast<DWORD>(std::min<std::size_t>(tamanho, 1u << 30));
        if (!WriteFile(alca_.get(), dados, pedido, &n, &onde))
            throw erro_sistema(operacao::gravar, caminho_, GetLastError());
        dados += n;
        posicao += n;
        tamanho -= n;
    }
}

void escrita_windows::truncar(std::uint64_t tamanho)
{
    LARGE_INTEGER onde;
    onde.QuadPart = static_cast<LONGLONG>(tamanho);
    if (!SetFilePointerEx(alca_.get(), onde, nullptr, FILE_BEGIN) || !SetEndOfFile(alca_.get()))
        throw erro_sistema(operacao::gravar, caminho_, GetLastError());
    fim_ = tamanho;
}

// Windows refuses to rename over a folder with "access denied": the box says what is there,
// in the system's words for ERROR_DIRECTORY_NOT_SUPPORTED (which mingw's headers lack).
DWORD causa_do_nome(DWORD codigo, const std::wstring& final)
{
    constexpr DWORD e_uma_pasta = 336;
    const DWORD atributos = GetFileAttributesW(final.c_str());
    if (codigo == ERROR_ACCESS_DENIED && atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY))
        return e_uma_pasta;
    return codigo;
}

void escrita_windows::gravar_no_disco()
{
    if (!FlushFileBuffers(alca_.get())) throw erro_sistema(operacao::gravar_no_disco, caminho_, GetLastError());
}

void escrita_windows::confirmar()
{
    // Renamed through its handle, so that no other file can be the one renamed; then flushed
    // again, as a rename on the same volume is not written through by itself. A file system that can't
    // rename an open file (some network redirectors) gets the plain rename after the close.
    const std::wstring final = caminho_longo_ou_erro(caminho_);
    std::vector<unsigned char> pedido(offsetof(FILE_RENAME_INFO, FileName) + (final.size() + 1) * sizeof(wchar_t));
    auto* renomear = reinterpret_cast<FILE_RENAME_INFO*>(pedido.data());
    renomear->ReplaceIfExists = TRUE;
    renomear->RootDirectory = nullptr;
    renomear->FileNameLength = static_cast<DWORD>(final.size() * sizeof(wchar_t));
    std::memcpy(renomear->FileName, final.c_str(), (final.size() + 1) * sizeof(wchar_t));
    DWORD codigo = tentar_por_um_tempo([&] {
        return SetFileInformationByHandle(alca_.get(), FileRenameInfo, renomear, static_cast<DWORD>(pedido.size()));
    });
    if (codigo == ERROR_INVALID_PARAMETER || codigo == ERROR_NOT_SUPPORTED || codigo == ERROR_INVALID_FUNCTION) {
        if (!FlushFileBuffers(alca_.get())) throw erro_sistema(operacao::gravar_no_disco, caminho_, GetLastError());
        if (!alca_.fechar()) throw erro_sistema(operacao::fechar, caminho_, GetLastError());
        const std::wstring temporario = caminho_longo_ou_erro(juntar_caminho(destino_.caminho(), temporario_));
        codigo = tentar_por_um_tempo([&] {
            return MoveFileExW(temporario.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        });
        if (codigo != ERROR_SUCCESS) throw erro_sistema(operacao::dar_nome, caminho_, causa_do_nome(codigo, final));
        temporario_.clear();
        return;
    }
    if (codigo != ERROR_SUCCESS) throw erro_sistema(operacao::dar_nome, caminho_, causa_do_nome(codigo, final));
    temporario_.clear();
    if (!FlushFileBuffers(alca_.get())) throw erro_sistema(operacao::gravar_no_disco, caminho_, GetLastError());
    if (!alca_.fechar()) throw erro_sistema(operacao::fechar, caminho_, GetLastError());
}

std::unique_ptr<arquivo_escrita> posse_windows::criar_parte(std::string nome) const
{
    return std::make_unique<escrita_windows>(*this, std::move(nome));
}

// Windows opens by path: no folder is held open.
class sistema_windows final : public sistema_arquivos {
public:
    listagem listar_pasta(const pasta_aberta*, std::string_view, const std::string& caminho) override
    {
        const relogio::time_point inicio = relogio::now();
        listagem lista = listar(caminho);
        lista.esperou = esperou_alem_da_memoria(inicio, 100 * std::uint64_t{lista.entradas.size()});
        return lista;
    }
    std::optional<identidade_arquivo> identidade_de_caminho(const std::string& caminho) override
    {
        const std::optional<std::wstring> longo = caminho_longo(caminho);
        if (!longo) return std::nullopt;
        const auto destino = informacao_do_alvo(*longo, true);
        if (!destino) return std::nullopt;
        return destino->identidade;
    }
    // Folders are listed by their paths: what is reopened is only checked.
    pasta_reaberta reabrir_pasta(const std::string& caminho, const identidade_arquivo& identidade) override
    {
        const std::optional<identidade_arquivo> agora = identidade_de_caminho(caminho);
        if (agora && agora != identidade) return {nullptr, std::string(motivo_pasta_trocada)};
        return {std::make_shared<pasta_aberta>(), std::nullopt};
    }
    std::unique_ptr<arquivo_leitura> abrir_para_ler(const std::string& caminho,
                                                    const std::optional<identidade_arquivo>& pasta_listada,
                                                    pasta_recente& pasta) override
    {
        return std::make_unique<leitura_windows>(caminho, pasta_listada, pasta);
    }
    std::unique_ptr<posse_destino> tomar_destino(const std::string& caminho) override
    {
        return std::make_unique<posse_windows>(caminho);
    }
};

}  // namespace

bool politica_arquivo::fechar(HANDLE h) { return CloseHandle(h); }

// Handles belong to the process, and opening one takes no lock that threads would share.
void tabela_de_descritores_propria() {}

sistema_arquivos& sistema_nativo()
{
    static sistema_windows sistema;
    return sistema;
}

std::optional<data_hora> hora_local(std::int64_t segundos)
{
    const __time64_t t = segundos;
    std::tm tm;
    if (_localtime64_s(&tm, &t) != 0) return std::nullopt;
    return data_hora{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace zumbrelo
