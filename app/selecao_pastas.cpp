/*
 * Asks for two folders in turn and builds label texts from the recorded ones. The choice writes
 * the two shared strings and the label functions read them at each call, so a text obtained
 * earlier doesn't follow a new choice.
 */
#include "selecao_pastas.hpp"

#include <optional>

#include "dialogos.hpp"
#include "pastas_escolhidas.hpp"
#include "caminhos.hpp"

namespace zumbrelo {
namespace {

std::string texto_label(const std::string& prefixo, const std::string& pasta)
{
    return pasta.empty() ? prefixo + "Nenhuma pasta selecionada." : prefixo + ultimo_componente(pasta);
}

}  // namespace

bool escolher_origem_e_destino()
{
    const std::optional<std::string> origem = escolher_pasta(titulo_escolha_origem);
    // An empty path counts as a cancel, because texto_label takes an empty string to mean that no
    // folder is chosen.
    if (!origem || origem->empty()) return false;
    const std::optional<std::string> destino = escolher_pasta(titulo_escolha_destino);
    if (!destino || destino->empty()) return false;
    pasta_origem_selecionada = *origem;
    pasta_destino_selecionada = *destino;
    return true;
}

std::string texto_label_origem() { return texto_label("Origem: ", pasta_origem_selecionada); }
std::string texto_label_destino() { return texto_label("Destino: ", pasta_destino_selecionada); }

}  // namespace zumbrelo
