/*
 * Renders a run's Metricas in the Prometheus text exposition format. Every metric is a gauge with
 * HELP and TYPE lines, and each sample carries the origin and destination server labels plus the
 * run's class. The exit state is always written. The end time, the per-pair tallies and the last
 * complete run's end are written only when their optional fields hold a value. Texto collects all
 * output into one string, which textoMetricas returns.
 */
#include "reconcile/metricas.h"

#include <map>

#include "platform/cp1252.h"

namespace autorep::conciliacion {

namespace {

// A label's value: backslash, double quote and line feed escaped, UTF-8.
std::string valor(const std::string& texto) {
    std::string r;
    // Converts from cp1252 to UTF-8 before escaping. The three escaped characters are ASCII, so no
    // byte of a multibyte UTF-8 sequence can match them.
    for (const char c : plataforma::cp1252AUtf8(texto)) {
        if (c == '\\') r += "\\\\";
        else if (c == '"') r += "\\\"";
        else if (c == '\n') r += "\\n";
        else r += c;
    }
    return r;
}

// Holds the shared labels once. The `extra` passed to serie is appended right after them, so it
// must begin with a comma. For example, labels origen="a" with extra ,estado="igual" and value 5
// give name{origen="a",estado="igual"} 5.
class Texto {
public:
    explicit Texto(std::string etiquetas) : etiquetas_(std::move(etiquetas)) {}
    void metrica(const char* nombre, const char* ayuda) {
        r_ += std::string("# HELP ") + nombre + " " + ayuda + "\n# TYPE " + nombre + " gauge\n";
    }
    void serie(const char* nombre, long long v, const std::string& extra = {}) {
        r_ += std::string(nombre) + "{" + etiquetas_ + extra + "} " + std::to_string(v) + "\n";
    }
    std::string r_;

private:
    std::string etiquetas_;
};

}  // namespace

std::string textoMetricas(const Metricas& m) {
    Texto t("origen=\"" + valor(m.origen) + "\",destino=\"" + valor(m.destino) + "\",clase=\"" +
            (m.reverificacion ? "reverificacion" : "revision") + "\"");
    t.metrica("autorep_revision_estado_salida",
              "Estado de salida de la revisión: 0 completa, 1 diferencias, 2 error, 3 sin movimientos, 130 interrumpida.");
    t.serie("autorep_revision_estado_salida", m.estadoSalida);
    if (m.finUtc) {
        t.metrica("autorep_revision_fin_segundos", "Fin de la revisión, en segundos desde 1970 (UTC).");
        t.serie("autorep_revision_fin_segundos", *m.finUtc);
    }
    if (m.revision) {
        // Each map is seeded with every label value at zero, so each series appears even when no
        // pair counts toward it. std::map then writes the series in alphabetical key order.
        std::map<std::string, long long> pares = {{"igual", 0},      {"diferencias", 0}, {"sin_movimientos", 0},
                                                  {"error", 0},      {"incompleto", 0},  {"sin_revisar", 0}};
        std::map<std::string, long long> hallazgos = {
            {"no_encontrado", 0}, {"diferente", 0}, {"duplicado", 0}, {"pendiente", 0}, {"sobra", 0}};
        std::map<std::string, long long> cambios = {{"nuevo", 0}, {"persistente", 0}, {"resuelto", 0}, {"sin_verificar", 0}};
        for (const auto& p : m.revision->pares) {
            // An incomplete pair is counted as incompleto, whatever its state says.
            ++pares[p.incompleto ? "incompleto" : std::string(palabraEstado(p.estado))];
            // The earlier findings a pair checked again count as its own.
            const auto h = hallazgosDe(p);
            hallazgos["no_encontrado"] += static_cast<long long>(h.noEncontrados);
            hallazgos["diferente"] += static_cast<long long>(h.diferentes);
            hallazgos["duplicado"] += static_cast<long long>(h.duplicados);
            hallazgos["pendiente"] += static_cast<long long>(h.pendientes);
            hallazgos["sobra"] += static_cast<long long>(h.sobrantes);
            if (p.comparacion) {
                cambios["nuevo"] += static_cast<long long>(p.comparacion->nuevos);
                cambios["persistente"] += static_cast<long long>(p.comparacion->persistentes);
                cambios["resuelto"] += static_cast<long long>(p.comparacion->resueltos);
                cambios["sin_verificar"] += static_cast<long long>(p.comparacion->sinVerificar);
            }
        }
        // Assigned after the loop rather than counted in it, because it comes from the list of
        // pairs the review did not reach.
        pares["sin_revisar"] = static_cast<long long>(m.revision->sinRevisar.size());
        t.metrica("autorep_revision_pares", "Pares de la revisión por estado.");
        for (const auto& [estado, n] : pares) t.serie("autorep_revision_pares", n, ",estado=\"" + estado + "\"");
        t.metrica("autorep_revision_hallazgos", "Documentos con hallazgos de la revisión, por clase de hallazgo.");
        for (const auto& [clase, n] : hallazgos) t.serie("autorep_revision_hallazgos", n, ",hallazgo=\"" + clase + "\"");
        t.metrica("autorep_revision_comparados",
                  "Documentos con hallazgos frente a la revisión anterior: nuevos, persistentes, resueltos y sin verificar.");
        for (const auto& [cambio, n] : cambios) t.serie("autorep_revision_comparados", n, ",cambio=\"" + cambio + "\"");
    }
    if (m.finUltimaCompleta) {
        t.metrica("autorep_revision_ultima_completa_fin_segundos",
                  "Fin de la última revisión de estos servidores que se completó (estado 0, 1 o 3), en segundos desde "
                  "1970 (UTC).");
        // Has no clase label, so this sample forms the same series whether the run was a review or
        // a re-verification. Its lines are appended after the HELP and TYPE lines written through
        // t.
        Texto sinClase("origen=\"" + valor(m.origen) + "\",destino=\"" + valor(m.destino) + "\"");
        sinClase.serie("autorep_revision_ultima_completa_fin_segundos", *m.finUltimaCompleta);
        t.r_ += sinClase.r_;
    }
    return t.r_;
}

}  // namespace autorep::conciliacion
