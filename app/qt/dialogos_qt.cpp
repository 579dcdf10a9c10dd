#include "dialogos_qt.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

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

}  // namespace

void instalar_dialogos_qt()
{
    escolher_pasta = [](const std::string& titulo) -> std::optional<std::string> {
        const QString pasta = QFileDialog::getExistingDirectory(root, QString::fromStdString(titulo));
        if (pasta.isEmpty()) return std::nullopt;
        return QFile::encodeName(pasta).toStdString();
    };
    mostrar_caixa = [](const caixa_mensagem& caixa) {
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
