#pragma once

// The main window and its widgets: created once by construir_janela and kept, like the
// chosen folders, at program level for the whole life of the window.

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace zumbrelo {

extern QWidget* root;
extern QString icone;
extern QLabel* label_origem;
extern QLabel* label_destino;
extern QWidget* frame_limite;
extern QLineEdit* entry_limite;
extern QWidget* frame_selecao;
extern QPushButton* btn_selecionar;
extern QPushButton* btn_compactar;

// Start-up up to the event loop: empties the chosen folders, creates the window with its
// title, fixed 500 × 300 size and icon, then its widgets in order, and connects the buttons.
void construir_janela();

// Handler of "1. Selecionar Origem e Destino".
void selecionar_pastas();
// Sets both labels from the chosen folders.
void atualizar_labels_pastas();
// Handler of "2. INICIAR Compactação em LOTE": the run, then its one message box.
void compactar_lote();

}  // namespace zumbrelo
