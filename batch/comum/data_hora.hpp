#pragma once

namespace zumbrelo {

// A calendar time, as the local time zone reads it.
struct data_hora {
    int ano, mes, dia, hora, minuto, segundo;
};

}  // namespace zumbrelo
