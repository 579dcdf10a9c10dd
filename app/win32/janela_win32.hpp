#pragma once

// The main window and its widgets on Win32, created once by construir_janela and kept, like
// the chosen folders, at program level for the whole life of the window. The two row
// containers of the layout are places in it, not windows of their own, so that the buttons'
// notifications reach the main window directly.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zumbrelo {

extern HWND root;
extern HWND label_origem;
extern HWND label_destino;
extern HWND label_quantidade;
extern HWND entry_limite;
extern HWND btn_selecionar;
extern HWND btn_compactar;

// Start-up up to the event loop: empties the chosen folders, creates the window with its
// title, fixed 500 × 300 client area and icon, then its widgets in order.
void construir_janela(HINSTANCE instancia);

// Return on a focused button presses it, as Space does; the message loop asks this before
// the dialog manager (IsDialogMessage), which would give Return to no owner-drawn button.
// True when the message was taken.
[[nodiscard]] bool pressionar_com_return(const MSG& mensagem);

void selecionar_pastas();
void atualizar_labels_pastas();
void compactar_lote();

}  // namespace zumbrelo
