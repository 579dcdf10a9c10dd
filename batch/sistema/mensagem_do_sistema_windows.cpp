/*
 * Puts a Windows error code into words, as UTF-8 text that can end an error message. The code is
 * looked up first in a constant table of Portuguese reasons. When it isn't there, the helper asks
 * Windows for its own text, trims it and converts it from UTF-16, and a code without any text
 * comes out as its number. Nothing is kept between calls, so the result depends only on the code
 * and, for codes outside the table, on the messages Windows has.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "sistema_arquivos.hpp"
#include "utf8.hpp"

namespace zumbrelo {
namespace {

// Codes of Windows 10 that mingw-w64's headers don't name yet.
constexpr DWORD erro_pasta_nao_suportada = 336;        // ERROR_DIRECTORY_NOT_SUPPORTED
constexpr DWORD erro_provedor_da_nuvem_parado = 362;   // ERROR_CLOUD_FILE_PROVIDER_NOT_RUNNING
constexpr DWORD erro_arquivo_na_nuvem_sem_exito = 389; // ERROR_CLOUD_FILE_UNSUCCESSFUL
constexpr DWORD erro_cota_de_disco = 1295;            // ERROR_DISK_QUOTA_EXCEEDED

// The reasons a run can meet opening, reading, listing, writing, syncing, renaming and locking,
// on a local disk, a removable one, a network share or a cloud folder: in the window's language
// whatever the language of Windows, and without the system's closing full stop, as on Linux.
constexpr std::pair<DWORD, std::string_view> motivos[] = {
    {ERROR_INVALID_FUNCTION, "Função incorreta"},
    {ERROR_FILE_NOT_FOUND, "O arquivo não foi encontrado"},
    {ERROR_PATH_NOT_FOUND, "O caminho não foi encontrado"},
    {ERROR_TOO_MANY_OPEN_FILES, "Muitos arquivos abertos"},
    {ERROR_ACCESS_DENIED, "Acesso negado"},
    {ERROR_INVALID_HANDLE, "Identificador inválido"},
    {ERROR_NOT_ENOUGH_MEMORY, "Memória insuficiente"},
    {ERROR_OUTOFMEMORY, "Memória insuficiente"},
    {ERROR_INVALID_DRIVE, "A unidade não foi encontrada"},
    {ERROR_NOT_SAME_DEVICE, "O arquivo não pode ser movido para outra unidade"},
    {ERROR_WRITE_PROTECT, "A mídia está protegida contra gravação"},
    {ERROR_NOT_READY, "O dispositivo não está pronto"},
    {ERROR_CRC, "Erro de dados (verificação de redundância cíclica)"},
    {ERROR_WRITE_FAULT, "Falha de gravação no dispositivo"},
    {ERROR_READ_FAULT, "Falha de leitura no dispositivo"},
    {ERROR_GEN_FAILURE, "O dispositivo não está funcionando"},
    {ERROR_SHARING_VIOLATION, "O arquivo está sendo usado por outro programa"},
    {ERROR_LOCK_VIOLATION, "Outro programa bloqueou uma parte do arquivo"},
    {ERROR_HANDLE_EOF, "Fim do arquivo alcançado"},
    {ERROR_HANDLE_DISK_FULL, "O disco está cheio"},
    {ERROR_NOT_SUPPORTED, "Operação não suportada"},
    {ERROR_REM_NOT_LIST, "O computador remoto não está disponível"},
    {ERROR_BAD_NETPATH, "O caminho de rede não foi encontrado"},
    {ERROR_UNEXP_NET_ERR, "Erro inesperado na rede"},
    {ERROR_NETNAME_DELETED, "O nome de rede não está mais disponível"},
    {ERROR_NETWORK_ACCESS_DENIED, "Acesso à rede negado"},
    {ERROR_BAD_NET_NAME, "O nome de rede não foi encontrado"},
    {ERROR_FILE_EXISTS, "O arquivo já existe"},
    {ERROR_CANNOT_MAKE, "Não foi possível criar o arquivo ou a pasta"},
    {ERROR_INVALID_PARAMETER, "Parâmetro incorreto"},
    {ERROR_DISK_FULL, "Não há espaço suficiente no disco"},
    {ERROR_INVALID_NAME, "O nome do arquivo, da pasta ou do volume está incorreto"},
    {ERROR_DIR_NOT_EMPTY, "A pasta não está vazia"},
    {ERROR_BUSY, "O recurso está em uso"},
    {ERROR_ALREADY_EXISTS, "O arquivo já existe"},
    {ERROR_FILENAME_EXCED_RANGE, "Nome de arquivo longo demais"},
    {ERROR_DIRECTORY, "O nome da pasta é inválido"},
    {ERROR_DELETE_PENDING, "O arquivo está sendo excluído"},
    {erro_pasta_nao_suportada, "Operação não suportada numa pasta"},
    {erro_provedor_da_nuvem_parado, "O provedor de arquivos na nuvem não está em execução"},
    {erro_arquivo_na_nuvem_sem_exito, "A operação com o arquivo na nuvem não teve êxito"},
    {ERROR_UNRECOGNIZED_VOLUME, "O volume não contém um sistema de arquivos reconhecido"},
    {ERROR_FILE_INVALID, "O volume do arquivo foi alterado por fora"},
    {ERROR_IO_DEVICE, "Erro de entrada e saída no dispositivo"},
    {ERROR_DEVICE_NOT_CONNECTED, "O dispositivo não está conectado"},
    {ERROR_USER_MAPPED_FILE, "O arquivo está mapeado na memória por outro programa"},
    {ERROR_NETWORK_UNREACHABLE, "A rede não está acessível"},
    {erro_cota_de_disco, "Cota de disco excedida"},
    {ERROR_FILE_CORRUPT, "O arquivo ou a pasta está corrompido e ilegível"},
    {ERROR_DISK_CORRUPT, "A estrutura do disco está corrompida e ilegível"},
    {ERROR_NO_SYSTEM_RESOURCES, "Recursos do sistema insuficientes"},
    {ERROR_CANT_ACCESS_FILE, "O sistema não consegue acessar o arquivo"},
    {ERROR_CANT_RESOLVE_FILENAME, "O sistema não consegue resolver o nome do arquivo"},
};

// A code the run doesn't know: the system's own message, in Windows' language.
std::string mensagem_de_windows(DWORD codigo)
{
    // Has to start as null: when FormatMessageW fails it returns 0 and allocates nothing, so the
    // string below is built from no characters and LocalFree gets a null pointer, which it
    // accepts.
    wchar_t* texto = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text itself and takes the address of a pointer
    // where a buffer is expected, hence the cast of &texto. IGNORE_INSERTS leaves placeholders
    // such as %1 as they stand; without it the call would want arguments to fill them, and none
    // are passed. Language 0 leaves the choice of language to Windows.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, codigo, 0, reinterpret_cast<wchar_t*>(&texto), 0, nullptr);
    // wchar_t is 16 bits wide on Windows, so the buffer can be read as UTF-16 units. The text must
    // be copied before LocalFree gives the buffer back.
    std::u16string mensagem(reinterpret_cast<const char16_t*>(texto), n);
    LocalFree(texto);
    // Trimmed from the end only, so a text ending in ".\r\n" keeps its full stop, unlike the
    // reasons in the table. Line breaks inside the message stay.
    while (!mensagem.empty() && (mensagem.back() == u'\r' || mensagem.back() == u'\n' || mensagem.back() == u' '))
        mensagem.pop_back();
    // Reached when Windows has no text for the code, or one of nothing but blanks and line breaks.
    // The number is written in decimal: 0x2a5f1 gives "erro 173553".
    if (mensagem.empty()) return "erro " + std::to_string(codigo);
    return wtf8_de_utf16(mensagem);
}

}  // namespace

std::string mensagem_do_sistema(codigo_sistema codigo)
{
    // The scan stops at the first match, so if a code were listed twice the earlier entry would
    // win; otherwise the order of the table doesn't matter.
    const auto motivo = std::find_if(std::begin(motivos), std::end(motivos), [&](const auto& m) { return m.first == codigo; });
    if (motivo != std::end(motivos)) return std::string(motivo->second);
    return mensagem_de_windows(codigo);
}

}  // namespace zumbrelo
