/*
 * Writes a Revision as a JSON summary with a fixed key order, using nlohmann's ordered_json. Most
 * CP1252 texts go through cp1252AUtf8. Optional texts that are empty, counts that were not taken,
 * and a missing carry-over all become null rather than 0 or "". One record per reviewed pair goes
 * under "resultados", the unreviewed pairs go under "sin_revisar", and the document is printed
 * with a two-space indent.
 */
#include "reconcile/resumen_json.h"

#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "reconcile/revision_leida.h"

namespace autorep::conciliacion {

namespace {

std::string utf8(const std::string& texto) { return plataforma::cp1252AUtf8(texto); }

// An empty text becomes JSON null, and any other text is converted to UTF-8.
nlohmann::ordered_json textoONulo(const std::string& texto) {
    return texto.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(utf8(texto));
}

// The earlier findings outside the range that the pair checked again: how
// many documents, their report and what it counted; null when there were none.
nlohmann::ordered_json arrastrados(const ParRevision& p) {
    if (!p.arrastre) return nullptr;
    const Resumen& a = *p.arrastre;
    // Seconds are rounded to milliseconds by adding 0.5 after scaling and truncating: 1.23456
    // becomes 1234.56 + 0.5, truncated to 1235, then divided back to 1.235.
    return {
        {"documentos", p.arrastrados},
        {"reporte", a.reporte.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(utf8(a.reporte))},
        {"registros", a.registros},
        {"lineas", a.lineas},
        {"iguales", a.iguales},
        {"diferentes", a.diferentes},
        {"no_encontrados", a.noEncontrados},
        {"pendientes", a.pendientes},
        {"duplicados", a.duplicados},
        {"sin_origen", a.sinOrigen},
        {"sobrantes", a.borradosRevisados ? nlohmann::ordered_json(a.sobrantes) : nlohmann::ordered_json(nullptr)},
        {"segundos", static_cast<double>(static_cast<long long>(p.segundosArrastre * 1000 + 0.5)) / 1000},
    };
}

}  // namespace

std::string jsonRevision(const Revision& v) {
    using nlohmann::ordered_json;
    ordered_json resultados = ordered_json::array();
    for (const auto& p : v.pares) {
        const Resumen& r = p.resumen;
        // The comparison counts and comparada_con are null when the pair has no comparison, even
        // if comparadaCon holds a text. totales_exactos is true only when both sums are exact.
        resultados.push_back({
            {"compania", utf8(p.compania)},
            {"nombre_compania", utf8(p.nombreCompania)},
            {"compania_destino", utf8(p.companiaDestino)},
            {"tipo", p.tipo},
            {"estado", std::string(palabraEstado(p.estado))},
            {"registros", r.registros},
            {"lineas", r.lineas},
            {"iguales", r.iguales},
            {"diferentes", r.diferentes},
            {"no_encontrados", r.noEncontrados},
            {"pendientes", r.pendientes},
            {"duplicados", r.duplicados},
            {"sin_origen", r.sinOrigen},
            // Null where deletions were not checked: vouchers, a pair that did not complete.
            {"borrados", r.borradosRevisados ? ordered_json(r.borrados) : ordered_json(nullptr)},
            {"sobrantes", r.borradosRevisados ? ordered_json(r.sobrantes) : ordered_json(nullptr)},
            {"total_origen", r.totalOrigen.suma.texto()},
            {"total_destino", r.totalDestino.suma.texto()},
            {"totales_exactos", r.totalOrigen.exacto && r.totalDestino.exacto},
            {"segundos", static_cast<double>(static_cast<long long>(p.segundos * 1000 + 0.5)) / 1000},
            {"reporte", r.reporte.empty() ? ordered_json(nullptr) : ordered_json(utf8(r.reporte))},
            {"error", p.error.empty() ? ordered_json(nullptr) : ordered_json(utf8(p.error))},
            {"incompleto", p.incompleto},
            {"hallazgos", textoONulo(p.hallazgos)},
            {"nuevos", p.comparacion ? ordered_json(p.comparacion->nuevos) : ordered_json(nullptr)},
            {"persistentes", p.comparacion ? ordered_json(p.comparacion->persistentes) : ordered_json(nullptr)},
            {"resueltos", p.comparacion ? ordered_json(p.comparacion->resueltos) : ordered_json(nullptr)},
            {"sin_verificar", p.comparacion ? ordered_json(p.comparacion->sinVerificar) : ordered_json(nullptr)},
            {"comparada_con", textoONulo(p.comparacion ? p.comparadaCon : std::string())},
            {"arrastrados", arrastrados(p)},
        });
    }
    // Unreviewed pairs carry only their company, destination and type, because no counts exist for
    // them.
    ordered_json sinRevisar = ordered_json::array();
    for (const auto& p : v.sinRevisar)
        sinRevisar.push_back(
            {{"compania", utf8(p.compania)}, {"compania_destino", utf8(p.companiaDestino)}, {"tipo", p.tipo}});
    ordered_json avisos = ordered_json::array(), borradas = ordered_json::array();
    for (const auto& a : v.avisos) avisos.push_back(utf8(a));
    for (const auto& b : v.borradas) borradas.push_back(utf8(b));
    // versionResumen marks the layout, so readers of the file can tell which set of keys to
    // expect.
    const ordered_json documento = {
        {"version", versionResumen},
        {"inicio", v.inicio},
        {"fin", v.fin},
        {"origen", utf8(v.origen)},
        {"destino", utf8(v.destino)},
        {"desde", plataforma::textoIso(v.desde)},
        {"hasta", plataforma::textoIso(v.hasta)},
        {"margen_minutos", v.margenMinutos},
        {"ahora_origen", v.ahoraOrigen.empty() ? ordered_json(nullptr) : ordered_json(v.ahoraOrigen)},
        {"tolerancia", v.tolerancia.texto()},
        {"estado_salida", v.estadoSalida},
        {"interrumpido", v.interrumpida},
        {"mensaje", textoONulo(v.mensaje)},
        {"comparada_con", textoONulo(v.comparadaCon)},
        {"reverificacion_de", textoONulo(v.reverificacionDe)},
        {"avisos", avisos},
        {"borradas", borradas},
        {"resultados", resultados},
        {"sin_revisar", sinRevisar},
    };
    // A trailing newline is added after the indented dump so the file ends with a line break.
    return documento.dump(2) + "\n";
}

}  // namespace autorep::conciliacion
