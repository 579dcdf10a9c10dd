#pragma once

#include <string>

#include "execucao_lote.hpp"

namespace zumbrelo::teste {

// What stands before a failure's description in the box.
inline const std::string prefixo_falha = "Ocorreu um erro durante a compactação:\n";

[[nodiscard]] inline std::string texto_sucesso(int arquivos, int zips)
{
    return "Compactação concluída!\nTotal de arquivos compactados: " + std::to_string(arquivos) +
           "\nTotal de arquivos ZIP criados: " + std::to_string(zips);
}

// What the headless driver prints for the success box.
[[nodiscard]] inline std::string sucesso_impresso(int arquivos, int zips)
{
    return "info: Sucesso\n" + texto_sucesso(arquivos, zips) + "\n";
}

// The description of the failure when another run holds the destination.
[[nodiscard]] inline std::string texto_ocupado(const std::string& destino)
{
    return "Outra compactação está gravando na pasta de destino; espere que ela termine: \"" + destino + "\"";
}

[[nodiscard]] inline caixa_mensagem sucesso(int arquivos, int zips)
{
    return {desfecho::sucesso, texto_sucesso(arquivos, zips)};
}

[[nodiscard]] inline caixa_mensagem falha(const std::string& descricao)
{
    return {desfecho::falhou, prefixo_falha + descricao};
}

}  // namespace zumbrelo::teste
