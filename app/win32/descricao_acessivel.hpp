#pragma once

#include <windows.h>

#include <string>

namespace zumbrelo {

// Gives `controle` an accessible description that screen readers say with its name while it has
// the focus, and drops it when the focus leaves: once heard, it is not said again. Everything
// else of the control's accessible object is the system's own. An empty text drops it now.
void descrever_ate_sair(HWND controle, std::wstring texto);

}  // namespace zumbrelo
