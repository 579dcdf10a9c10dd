#pragma once

#include <string>

namespace zumbrelo {

inline constexpr const char* titulo_escolha_origem = "1. Selecione a PASTA com os Arquivos (ORIGEM)";
inline constexpr const char* titulo_escolha_destino = "2. Selecione a PASTA para salvar os ZIPs (DESTINO)";

// Opens the origin chooser, then (unless that was cancelled) the destination chooser, and
// records both folders when both were chosen. A cancel at either leaves the recorded folders
// as they were, so the labels never show another folder than the recorded one. Returns
// whether the folders were recorded.
bool escolher_origem_e_destino();

// "Origem: <last component>", or "Origem: Nenhuma pasta selecionada." while none is chosen.
[[nodiscard]] std::string texto_label_origem();
// "Destino: <last component>", or "Destino: Nenhuma pasta selecionada." while none is chosen.
[[nodiscard]] std::string texto_label_destino();

}  // namespace zumbrelo
