#include <QApplication>
#include <QWidget>

#include "dialogos_qt.hpp"
#include "janela.hpp"

int main(int, char** argv)
{
    // The program reads no command line: Qt gets the program's name and nothing else.
    int argc_qt = 1;
    char* argv_qt[] = {argv[0], nullptr};
    QApplication aplicacao(argc_qt, argv_qt);
    zumbrelo::carregar_traducoes(aplicacao);
    zumbrelo::instalar_dialogos_qt();
    zumbrelo::construir_janela();
    zumbrelo::root->show();
    const int status = QApplication::exec();
    delete zumbrelo::root;
    return status;
}
