// compactar-lote ORIGEM DESTINO LIMITE
//
// Runs exactly what the window's second button runs, with these two folders and this text
// typed as the number, and prints the box it would show: "KIND: TITLE" on the first line
// (kind info, warning or error), then the text. Exit status 0 for the success box, 1 for
// any other box, 2 for wrong usage.
#include <cstdio>
#include <iostream>

#include "execucao_lote.hpp"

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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "uso: compactar-lote ORIGEM DESTINO LIMITE\n";
        return 2;
    }
    const zumbrelo::caixa_mensagem caixa = zumbrelo::executar_lote(argv[1], argv[2], argv[3]);
    std::cout << nome_do_tipo(caixa.tipo) << ": " << caixa.titulo << '\n' << caixa.texto << '\n';
    return caixa.titulo == "Sucesso" ? 0 : 1;
}
