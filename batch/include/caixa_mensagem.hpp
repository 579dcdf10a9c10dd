#pragma once

#include <string>

namespace zumbrelo {

enum class tipo_caixa { informacao, aviso, erro };

// How a run ended; its box's icon and title follow from it.
enum class desfecho {
    sucesso,                     // "Sucesso", information
    sucesso_com_pastas_de_fora,  // "Sucesso", a warning: the box names folders that could not be listed
    nada_a_guardar,              // "Aviso", information
    pastas_nao_escolhidas,       // "Aviso", a warning
    numero_invalido,             // "Erro", an error
    falhou,                      // "Erro", an error
};

// The one message box a run ends with: how the run ended, and the box's text.
struct caixa_mensagem {
    desfecho fim;
    std::string texto;

    [[nodiscard]] bool deu_certo() const { return fim == desfecho::sucesso || fim == desfecho::sucesso_com_pastas_de_fora; }

    [[nodiscard]] tipo_caixa tipo() const
    {
        switch (fim) {
        case desfecho::sucesso:
        case desfecho::nada_a_guardar: return tipo_caixa::informacao;
        case desfecho::sucesso_com_pastas_de_fora:
        case desfecho::pastas_nao_escolhidas: return tipo_caixa::aviso;
        case desfecho::numero_invalido:
        case desfecho::falhou: break;
        }
        return tipo_caixa::erro;
    }

    [[nodiscard]] std::string titulo() const
    {
        if (deu_certo()) return "Sucesso";
        if (fim == desfecho::nada_a_guardar || fim == desfecho::pastas_nao_escolhidas) return "Aviso";
        return "Erro";
    }

    bool operator==(const caixa_mensagem&) const = default;
};

}  // namespace zumbrelo
