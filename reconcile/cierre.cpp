#include "reconcile/cierre.h"

#include "platform/cp1252.h"

namespace autorep::conciliacion {

namespace {

using plataforma::ansi;

std::string contar(std::size_t n, const char* una, const char* varias) {
    return std::to_string(n) + " " + ansi(n == 1 ? una : varias);
}

// The report's name without its folder: the button beside the line opens it.
std::string nombreDe(const std::string& ruta) {
    const auto barra = ruta.find_last_of("/\\");
    return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

}  // namespace

std::string lineaDeCierre(const Resumen& r, Final final) {
    const std::string reporte = nombreDe(r.reporte);
    if (final != Final::Completa) {
        const std::string como = final == Final::Fallida ? ansi("No terminó") : ansi("Detenida");
        if (r.lineas == 0) return como + ansi(": no se escribió ninguna línea.");
        return como + ": " + contar(r.lineas, "línea quedó", "líneas quedaron") + " en " + reporte + ".";
    }
    if (r.registros == 0) return ansi("Listo: ninguna fila de auditoría en el rango; no se comparó ningún documento.");
    std::string linea = "Listo: " + contar(r.lineas, "línea", "líneas") + " en " + reporte + ansi(" — ") +
                        contar(r.iguales, "igual", "iguales") + ", " +
                        contar(r.diferentes, "con otro importe", "con otro importe") + ", " +
                        contar(r.noEncontrados, "no encontrado", "no encontrados");
    // A row whose document is gone from the origin writes no line: it is told
    // apart, so that the counts before it add up to the lines.
    if (r.sinOrigen > 0)
        linea += "; " + contar(r.sinOrigen, "fila de auditoría sin línea: su documento ya no está en el origen",
                               "filas de auditoría sin línea: sus documentos ya no están en el origen");
    return linea;
}

}  // namespace autorep::conciliacion
