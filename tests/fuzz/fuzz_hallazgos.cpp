// A findings file read back on arbitrary bytes: refused with a reason, or
// findings that write back to lines that read again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reconcile/hallazgos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace autorep::conciliacion;
    std::string error;
    const auto hallazgos =
        leerListaHallazgos(std::string_view(reinterpret_cast<const char*>(datos), largo), "hallazgos21.jsonl", error);
    if (!hallazgos) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& h : *hallazgos) {
        if (!h.noEncontrado && !h.diferente && !h.duplicado && !h.pendiente && !h.sobra) std::abort();
        std::string linea = lineaHallazgo(h);
        linea.pop_back();
        if (!leerLineaHallazgo(linea)) std::abort();
    }
    return 0;
}
