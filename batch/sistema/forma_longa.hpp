#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace zumbrelo {

// The \\?\ form of a Windows path (WTF-8 text), through which Windows takes every name as
// spelled: it neither trims trailing dots and blanks nor reads "aux", "CON" or "nul.txt" as
// devices, and the 260-character limit is gone.
//
// Only the path's own structure is resolved, once, as Windows would for the user's text:
// both separators become '\', empty and "." components go, ".." takes off the one before it
// (never the root), and the root is "X:", "UNC\server\share" or, after "\\.\", its first
// component. Every other component is kept exactly as spelled, so a name that a listing
// returned and that was joined to a folder path reaches the file system unchanged (a listed
// name never holds a separator and is never "." or "..").
//
// A path already in the \\?\ form is returned as it is. A relative path starts from
// `ancora(prefixo)`: the current folder for "", the current folder of drive X for "X:", the
// current drive's root for "\"; when that is not an absolute path the text is returned as it is.
[[nodiscard]] std::string forma_longa(std::string_view caminho,
                                      const std::function<std::string(std::string_view prefixo)>& ancora);

}  // namespace zumbrelo
