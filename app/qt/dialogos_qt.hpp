#pragma once

class QApplication;

namespace zumbrelo {

// Installs the Qt folder chooser and message box as the handlers' dialogs, modal over root.
void instalar_dialogos_qt();

// Loads Qt's own Portuguese texts, so that the dialogs' buttons read like the rest of the window.
void carregar_traducoes(QApplication& aplicacao);

}  // namespace zumbrelo
