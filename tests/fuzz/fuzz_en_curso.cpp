// en_curso.json, what a running revision declares, read back by another
// revision on arbitrary bytes: nothing, or a declaration that writes back the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reconcile/catalogo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace autorep::conciliacion;
    const auto e = leerEnCurso(std::string_view(reinterpret_cast<const char*>(datos), largo));
    if (!e) return 0;
    const auto otra = leerEnCurso(textoEnCurso(*e));
    if (!otra || otra->inicio != e->inicio || otra->origen != e->origen || otra->destino != e->destino ||
        otra->bases != e->bases)
        std::abort();
    return 0;
}
