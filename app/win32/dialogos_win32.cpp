#include "dialogos_win32.hpp"

#include <shobjidl.h>
#include <wrl/client.h>

#include "dialogos.hpp"
#include "janela_win32.hpp"
#include "texto_largo.hpp"

namespace zumbrelo {
namespace {

using Microsoft::WRL::ComPtr;

std::optional<std::string> escolher_pasta_win32(const std::string& titulo)
{
    ComPtr<IFileOpenDialog> dialogo;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialogo))))
        return std::nullopt;
    FILEOPENDIALOGOPTIONS opcoes = 0;
    dialogo->GetOptions(&opcoes);
    dialogo->SetOptions(opcoes | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialogo->SetTitle(largo(titulo).c_str());
    ComPtr<IShellItem> escolhida;
    if (FAILED(dialogo->Show(root)) || FAILED(dialogo->GetResult(&escolhida))) return std::nullopt;  // cancelled
    PWSTR caminho = nullptr;
    if (FAILED(escolhida->GetDisplayName(SIGDN_FILESYSPATH, &caminho))) return std::nullopt;
    std::string resultado = estreito(caminho);
    CoTaskMemFree(caminho);
    return resultado;
}

UINT icone_da_caixa(tipo_caixa tipo)
{
    switch (tipo) {
    case tipo_caixa::informacao: return MB_ICONINFORMATION;
    case tipo_caixa::aviso: return MB_ICONWARNING;
    case tipo_caixa::erro: return MB_ICONERROR;
    }
    return MB_ICONERROR;
}

}  // namespace

void instalar_dialogos_win32()
{
    escolher_pasta = escolher_pasta_win32;
    mostrar_caixa = [](const caixa_mensagem& caixa) {
        MessageBoxW(root, largo(caixa.texto).c_str(), largo(caixa.titulo()).c_str(), MB_OK | icone_da_caixa(caixa.tipo()));
    };
}

}  // namespace zumbrelo
