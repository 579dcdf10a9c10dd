#pragma once

namespace zumbrelo {

// Installs the system folder chooser and MessageBoxW as the handlers' dialogs, modal over root.
void instalar_dialogos_win32();

}  // namespace zumbrelo
