#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "alca.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {
namespace {

// The reasons a run can meet opening, reading, listing, writing, syncing, renaming and locking,
// in the window's language whatever the desktop's: the box reads the same under LANG=C as under
// pt_BR. A code's text names a folder where the system would say "directory".
constexpr std::pair<int, std::string_view> motivos[] = {
    {EPERM, "Operação não permitida"},
    {ENOENT, "Arquivo ou pasta inexistente"},
    {EINTR, "Chamada de sistema interrompida"},
    {EIO, "Erro de entrada e saída"},
    {ENXIO, "Dispositivo ou endereço inexistente"},
    {EBADF, "Descritor de arquivo inválido"},
    {EAGAIN, "Recurso temporariamente indisponível"},
    {ENOMEM, "Memória insuficiente"},
    {EACCES, "Permissão negada"},
    {EBUSY, "Dispositivo ou recurso ocupado"},
    {EEXIST, "O arquivo já existe"},
    {EXDEV, "Ligação entre dispositivos diferentes"},
    {ENODEV, "Dispositivo inexistente"},
    {ENOTDIR, "Não é uma pasta"},
    {EISDIR, "É uma pasta"},
    {EINVAL, "Argumento inválido"},
    {ENFILE, "Muitos arquivos abertos no sistema"},
    {EMFILE, "Muitos arquivos abertos"},
    {ETXTBSY, "Arquivo em uso por um programa em execução"},
    {EFBIG, "Arquivo grande demais"},
    {ENOSPC, "Não há espaço disponível no dispositivo"},
    {EROFS, "Sistema de arquivos somente para leitura"},
    {EMLINK, "Ligações demais"},
    {EDEADLK, "Impasse de travas evitado"},
    {ENAMETOOLONG, "Nome de arquivo longo demais"},
    {ENOLCK, "Não há travas disponíveis"},
    {ENOSYS, "Função não implementada"},
    {ENOTEMPTY, "Pasta não vazia"},
    {ELOOP, "Muitos níveis de ligações simbólicas"},
    {EOVERFLOW, "Valor grande demais para o tipo de dado"},
    {EILSEQ, "Caractere inválido no nome"},
    {ENOTSUP, "Operação não suportada"},
    {ENOTCONN, "A conexão não está estabelecida"},
    {ECONNABORTED, "Conexão interrompida"},
    {ECONNRESET, "Conexão fechada pela outra ponta"},
    {ETIMEDOUT, "Tempo esgotado para a conexão"},
    {EHOSTDOWN, "O servidor está desligado"},
    {EHOSTUNREACH, "Não há rota para o servidor"},
    {ESTALE, "Referência de arquivo remoto obsoleta"},
    {EDQUOT, "Cota de disco excedida"},
#ifdef EREMOTEIO
    {EREMOTEIO, "Erro de entrada e saída remoto"},
#endif
#ifdef ENOMEDIUM
    {ENOMEDIUM, "Mídia não encontrada"},
#endif
#ifdef EUCLEAN
    {EUCLEAN, "O sistema de arquivos precisa de reparo"},
#endif
};

struct politica_conversor {
    using tipo = iconv_t;
    static tipo vazia() { return reinterpret_cast<iconv_t>(-1); }
    static bool fechar(tipo c) { return iconv_close(c) == 0; }
};

// A code the run doesn't know gets the system's message, which comes in the locale's own
// encoding (Latin-1 under LANG=pt_BR.ISO-8859-1, say). What can't be converted is given in
// English, which any encoding spells alike.
std::string mensagem_da_localidade(int codigo)
{
    std::string mensagem = std::generic_category().message(codigo);
    const std::string_view codificacao = nl_langinfo(CODESET);
    if (codificacao == "UTF-8" || std::all_of(mensagem.begin(), mensagem.end(), [](unsigned char c) { return c < 0x80; }))
        return mensagem;
    alca<politica_conversor> conversor(iconv_open("UTF-8", codificacao.data()));
    std::string convertida(mensagem.size() * 4, '\0');
    char* entrada = mensagem.data();
    std::size_t falta_ler = mensagem.size();
    char* saida = convertida.data();
    std::size_t cabe = convertida.size();
    if (conversor.valida() && iconv(conversor.get(), &entrada, &falta_ler, &saida, &cabe) != static_cast<std::size_t>(-1)) {
        convertida.resize(convertida.size() - cabe);
        return convertida;
    }
    const locale_t ingles = newlocale(LC_ALL_MASK, "C", nullptr);
    if (ingles == locale_t{}) return mensagem;  // shown with its stray bytes marked
    std::string em_ingles = strerror_l(codigo, ingles);
    freelocale(ingles);
    return em_ingles;
}

}  // namespace

std::string mensagem_do_sistema(codigo_sistema codigo_)
{
    const int codigo = static_cast<int>(codigo_);
    const auto motivo = std::find_if(std::begin(motivos), std::end(motivos), [&](const auto& m) { return m.first == codigo; });
    if (motivo != std::end(motivos)) return std::string(motivo->second);
    return mensagem_da_localidade(codigo);
}

}  // namespace zumbrelo
