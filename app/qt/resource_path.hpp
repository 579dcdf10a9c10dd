#pragma once

#include <QString>

namespace zumbrelo {

// The full path of a packaged resource file. The shipped program carries its resources
// inside the executable, under ":/pacote"; a build without them looks in the current
// working directory, never beside the executable. Only composes the path.
[[nodiscard]] QString resource_path(const QString& relative_path);

}  // namespace zumbrelo
