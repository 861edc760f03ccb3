// resumen.json read back on arbitrary bytes: refused with a reason, or a
// revision whose counts, moments and findings files keep the reader's rule.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "reconcile/revision_leida.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace autorep::conciliacion;
    std::string error;
    const auto r = leerResumen(std::string_view(reinterpret_cast<const char*>(datos), largo), "/srv/rev/r", error);
    if (!r) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (r->finUtc < r->inicioUtc || r->hasta < r->desde) std::abort();
    std::uint64_t lineas = 0;
    for (const auto& p : r->pares) {
        for (const auto n : {p.registros, p.lineas, p.iguales, p.diferentes, p.noEncontrados, p.pendientes, p.duplicados,
                             p.sinOrigen})
            if (n > cuentaMaxima) std::abort();
        if ((lineas += p.lineas) > cuentaMaxima) std::abort();
        // A findings file lies inside the revision's folder, one level down.
        // A name that merely begins with dots ("..llazgos21.jsonl") stays inside.
        if (!p.hallazgos.empty() && (p.hallazgos.rfind("/srv/rev/r/", 0) != 0 || p.hallazgos.find("/../") != std::string::npos ||
                                     p.hallazgos.find("/./") != std::string::npos || p.hallazgos.ends_with("/..") ||
                                     p.hallazgos.ends_with("/.")))
            std::abort();
    }
    return 0;
}
