#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogos_qt.hpp"
#include "janela.hpp"

namespace {

// What Qt says while it starts, held back until it is known whether it started: without a
// window system its lines only say in English what the Portuguese message says.
std::vector<std::string>& retidas()
{
    static std::vector<std::string> mensagens;
    return mensagens;
}

// Where Qt can't start its window system (no X server, no Wayland compositor: a console, a
// service) it ends the program with a message in English that suggests reinstalling it. The
// person is told in Portuguese what is missing instead, and nothing else, and the program ends
// with an error.
void sem_tela(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem)
{
    if (tipo != QtFatalMsg) {
        retidas().push_back(mensagem.toLocal8Bit().toStdString());
        return;
    }
    std::fputs("Zumbrelo de Arquivos em Lote: nenhuma tela gráfica foi encontrada (nem X11 nem Wayland).\n"
               "Abra o programa de dentro de uma sessão gráfica.\n",
               stderr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

int main(int, char** argv)
{
    // The program reads no command line: Qt gets the program's name and nothing else.
    int argc_qt = 1;
    char* argv_qt[] = {argv[0], nullptr};
    const QtMessageHandler anterior = qInstallMessageHandler(sem_tela);
    QApplication aplicacao(argc_qt, argv_qt);
    qInstallMessageHandler(anterior);
    for (const std::string& mensagem : retidas()) std::fprintf(stderr, "%s\n", mensagem.c_str());
    retidas().clear();
    zumbrelo::carregar_traducoes(aplicacao);
    zumbrelo::instalar_dialogos_qt();
    zumbrelo::construir_janela();
    zumbrelo::root->show();
    const int status = QApplication::exec();
    delete zumbrelo::root;
    return status;
}
