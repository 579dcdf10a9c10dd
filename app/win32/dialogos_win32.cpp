#include "dialogos_win32.hpp"

#include <shobjidl.h>
#include <wrl/client.h>

#include <algorithm>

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

// MessageBoxW puts its box at the middle of the screen; it goes over the middle of the main
// window instead, as a dialog of the window does, kept inside the monitor's work area. The
// hook lives for one box and sees its activation before it is shown.
class caixa_sobre_a_janela {
public:
    caixa_sobre_a_janela() : gancho_(SetWindowsHookExW(WH_CBT, ao_ativar, nullptr, GetCurrentThreadId()))
    {
        centrada = nullptr;
    }
    ~caixa_sobre_a_janela()
    {
        if (gancho_) UnhookWindowsHookEx(gancho_);
    }
    caixa_sobre_a_janela(const caixa_sobre_a_janela&) = delete;
    caixa_sobre_a_janela& operator=(const caixa_sobre_a_janela&) = delete;

private:
    static LRESULT CALLBACK ao_ativar(int codigo, WPARAM w, LPARAM l)
    {
        // Once: when the person brings the box back later, it stays where they left it.
        const auto caixa = reinterpret_cast<HWND>(w);
        if (codigo == HCBT_ACTIVATE && caixa != centrada && GetWindow(caixa, GW_OWNER) == root) {
            centrada = caixa;
            centrar(caixa);
        }
        return CallNextHookEx(nullptr, codigo, w, l);
    }

    static void centrar(HWND caixa)
    {
        RECT janela, r;
        GetWindowRect(root, &janela);
        GetWindowRect(caixa, &r);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(root, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& area = monitor.rcWork;
        const LONG largura = r.right - r.left, altura = r.bottom - r.top;
        const LONG x = std::clamp((janela.left + janela.right - largura) / 2, area.left, std::max(area.left, area.right - largura));
        const LONG y = std::clamp((janela.top + janela.bottom - altura) / 2, area.top, std::max(area.top, area.bottom - altura));
        SetWindowPos(caixa, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    static inline HWND centrada = nullptr;
    HHOOK gancho_;
};

}  // namespace

void instalar_dialogos_win32()
{
    escolher_pasta = escolher_pasta_win32;
    mostrar_caixa = [](const caixa_mensagem& caixa) {
        const caixa_sobre_a_janela centrada;
        MessageBoxW(root, largo(caixa.texto).c_str(), largo(caixa.titulo()).c_str(), MB_OK | icone_da_caixa(caixa.tipo()));
    };
}

}  // namespace zumbrelo
