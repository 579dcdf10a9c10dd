#include "janela_win32.hpp"  // windows.h first

#include <commctrl.h>
#include <objbase.h>

#include "dialogos_win32.hpp"

int WINAPI wWinMain(HINSTANCE instancia, HINSTANCE, PWSTR, int mostrar)
{
    // The program reads no command line.
    const INITCOMMONCONTROLSEX controles{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controles);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    zumbrelo::instalar_dialogos_win32();
    zumbrelo::construir_janela(instancia);
    ShowWindow(zumbrelo::root, mostrar);

    MSG mensagem;
    while (GetMessageW(&mensagem, nullptr, 0, 0) > 0) {
        if (zumbrelo::pressionar_com_return(mensagem)) continue;
        if (IsDialogMessageW(zumbrelo::root, &mensagem)) continue;  // Tab between the widgets
        TranslateMessage(&mensagem);
        DispatchMessageW(&mensagem);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return static_cast<int>(mensagem.wParam);
}
