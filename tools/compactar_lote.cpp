// compactar-lote [--threads N] ORIGEM DESTINO LIMITE
//
// Runs exactly what the window's second button runs, with these two folders and this text
// typed as the number, and prints the box it would show: "KIND: TITLE" on the first line
// (kind info, warning or error), then the text, in UTF-8. Exit status 0 for the success box,
// 1 for any other box, 2 for wrong usage. --threads sets how many threads compress (all the
// cores, as in the window, unless given); the archives are the same whatever it is.
#include <charconv>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "execucao_lote.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include "utf8.hpp"
#endif

namespace {

const char* nome_do_tipo(zumbrelo::tipo_caixa tipo)
{
    switch (tipo) {
    case zumbrelo::tipo_caixa::informacao: return "info";
    case zumbrelo::tipo_caixa::aviso: return "warning";
    case zumbrelo::tipo_caixa::erro: return "error";
    }
    return "error";
}

// A whole number from 1 to 1024, digits only.
std::optional<unsigned> numero_de_threads(const std::string& texto)
{
    unsigned n = 0;
    const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), n);
    if (erro != std::errc() || fim != texto.data() + texto.size() || n < 1 || n > 1024)
        return std::nullopt;
    return n;
}

int executar(std::vector<std::string> argumentos)
{
    unsigned threads = 0;
    if (argumentos.size() == 6 && argumentos[1] == "--threads") {
        const std::optional<unsigned> n = numero_de_threads(argumentos[2]);
        if (!n) {
            std::cerr << "compactar-lote: --threads espera um número de 1 a 1024\n";
            return 2;
        }
        threads = *n;
        argumentos.erase(argumentos.begin() + 1, argumentos.begin() + 3);
    }
    if (argumentos.size() != 4) {
        std::cerr << "uso: compactar-lote [--threads N] ORIGEM DESTINO LIMITE\n";
        return 2;
    }
    const zumbrelo::caixa_mensagem caixa =
        zumbrelo::executar_lote(argumentos[1], argumentos[2], argumentos[3], threads);
    std::cout << nome_do_tipo(caixa.tipo()) << ": " << caixa.titulo() << '\n' << caixa.texto << '\n';
    return caixa.deu_certo() ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
// The arguments arrive in UTF-16 and travel on as the run takes paths (WTF-8); the box goes
// out as UTF-8 bytes, untouched by the console's code page.
int wmain(int argc, wchar_t** argv)
{
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> argumentos;
    for (int i = 0; i < argc; ++i) {
        const std::wstring_view a = argv[i];
        argumentos.push_back(zumbrelo::wtf8_de_utf16(std::u16string(a.begin(), a.end())));
    }
    return executar(argumentos);
}
#else
int main(int argc, char** argv)
{
    // As the window does (Qt takes the locale at start): the system's part of a failure's
    // description comes in the user's language.
    std::setlocale(LC_ALL, "");
    return executar(std::vector<std::string>(argv, argv + argc));
}
#endif
