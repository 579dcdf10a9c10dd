#include "montagem.hpp"

#include <utility>

#include "processo.hpp"

namespace zumbrelo::teste {

montagem::montagem(const std::vector<std::string>& comando, std::filesystem::path onde) : onde_(std::move(onde))
{
    std::filesystem::create_directories(onde_);
    montada_ = executar_processo(comando).status == 0;
}

montagem::~montagem()
{
    if (montada_) (void)executar_processo({"umount", onde_.string()});
}

std::vector<std::string> montar_tmpfs(const std::filesystem::path& onde, std::size_t bytes)
{
    return {"mount", "-t", "tmpfs", "-o", "size=" + std::to_string(bytes), "tmpfs", onde.string()};
}

}  // namespace zumbrelo::teste
