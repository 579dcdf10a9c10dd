/*
 * Picks the base directory afresh on each call; the file itself isn't checked, so a missing one
 * still yields a path.
 */
#include "resource_path.hpp"

#include <QDir>

namespace zumbrelo {

QString resource_path(const QString& relative_path)
{
    const QDir pacote(QStringLiteral(":/pacote"));
    if (pacote.exists()) return pacote.filePath(relative_path);
    return QDir(QDir::currentPath()).absoluteFilePath(relative_path);
}

}  // namespace zumbrelo
