#pragma once

namespace zumbrelo {

// The one place that tells the platforms apart outside the file-system layer and the front
// ends: what differs (path separators, the archive's host system, how a name that is no UTF-8
// is stored or shown) asks this, as a constant, so both branches are compiled everywhere.
#ifdef _WIN32
inline constexpr bool em_windows = true;
#else
inline constexpr bool em_windows = false;
#endif

}  // namespace zumbrelo
