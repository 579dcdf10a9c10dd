#include "dialogos_qt.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include "dialogos.hpp"
#include "janela.hpp"

namespace zumbrelo {
namespace {

QMessageBox::Icon icone_da_caixa(tipo_caixa tipo)
{
    switch (tipo) {
    case tipo_caixa::informacao: return QMessageBox::Information;
    case tipo_caixa::aviso: return QMessageBox::Warning;
    case tipo_caixa::erro: return QMessageBox::Critical;
    }
    return QMessageBox::Critical;
}

// When a chooser or a box closes, the main window is made active again and the control that
// had the focus gets it back. With a screen reader running, Qt hands each key to it and waits
// for its answer, and the activation of the main window, which comes meanwhile while the dialog
// still blocks it, is dropped: the window system has the main window focused, but Qt then has
// no active window, and the keyboard reaches nothing.
class foco_de_volta {
public:
    foco_de_volta() : anterior_(root ? root->focusWidget() : nullptr) {}
    ~foco_de_volta()
    {
        if (!root) return;
        root->raise();
        root->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)  // deprecated from 6.5 on, for activateWindow()
        if (QGuiApplication::focusWindow() == root->windowHandle() && QApplication::activeWindow() != root)
            QApplication::setActiveWindow(root);
#endif
        if (anterior_) anterior_->setFocus(Qt::OtherFocusReason);
    }
    foco_de_volta(const foco_de_volta&) = delete;
    foco_de_volta& operator=(const foco_de_volta&) = delete;

private:
    QPointer<QWidget> anterior_;
};

// Qt's folder chooser keeps its history, its last folder and its view in the user's
// QtProject.conf, and nothing in Qt turns that off; the program keeps nothing between runs, so
// the user's settings are looked for in a folder of the process's own, removed when it ends.
void configuracao_so_desta_execucao()
{
    static const QTemporaryDir pasta;
    if (!pasta.isValid()) return;
    for (const QSettings::Format formato : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(formato, QSettings::UserScope, pasta.path());
}

}  // namespace

void instalar_dialogos_qt()
{
    configuracao_so_desta_execucao();
    escolher_pasta = [](const std::string& titulo) -> std::optional<std::string> {
        const foco_de_volta foco;
        const QString pasta = QFileDialog::getExistingDirectory(root, QString::fromStdString(titulo));
        if (pasta.isEmpty()) return std::nullopt;
        return QFile::encodeName(pasta).toStdString();
    };
    mostrar_caixa = [](const caixa_mensagem& caixa) {
        const foco_de_volta foco;
        QMessageBox(icone_da_caixa(caixa.tipo()), QString::fromStdString(caixa.titulo()), QString::fromStdString(caixa.texto),
                    QMessageBox::Ok, root)
            .exec();
    };
}

void carregar_traducoes(QApplication& aplicacao)
{
    auto* traducao = new QTranslator(&aplicacao);
    if (traducao->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(traducao);
}

}  // namespace zumbrelo
