// What the file-system layer does the same way on every platform.
#include "caminhos.hpp"
#include "sistema_arquivos.hpp"

namespace zumbrelo {

std::string nome_inacabado(std::string_view nome)
{
    std::string inacabado = ".";
    inacabado += nome;
    inacabado += ".parcial";
    return inacabado;
}

bool arquivo_substituido::eh(std::string_view caminho, const arquivo_leitura& arquivo) const
{
    return identidade && ultimo_nome(caminho) == nome && arquivo.identidade() == *identidade;
}

void arquivo_escrita::escrever(const unsigned char* dados, std::size_t tamanho)
{
    escrever_em(fim_, dados, tamanho);
    fim_ += tamanho;
    iniciar_gravacao();
}

}  // namespace zumbrelo
