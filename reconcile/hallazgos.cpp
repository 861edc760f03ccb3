/*
 * Writes findings as JSON lines and reads them back, and compares a run's finding codes with those
 * an earlier file kept. Texts are CP1252 in memory and UTF-8 on disk: lineaHallazgo converts on
 * the way out and leerLineaHallazgo on the way in. Moments use textoMomento's fixed text and come
 * back through leerMomento. A list is accepted only when every line parses and ends with a
 * newline. HallazgosAnteriores keeps one finding per code, the one with the latest momento, and
 * comparar splits the earlier codes missing now into resolved and unverified.
 */
#include "reconcile/hallazgos.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "platform/sistema.h"
#include "reconcile/formato.h"
#include "reconcile/revision_leida.h"

namespace autorep::conciliacion {

std::string nombreArchivoHallazgos(std::int64_t tipo) { return "hallazgos" + std::to_string(tipo) + ".jsonl"; }
std::string nombreArchivoArrastrados(std::int64_t tipo) { return "arrastrados" + std::to_string(tipo) + ".txt"; }

// Precedence goes pendiente, sobra, noEncontrado, diferente; a finding with none of these flags is
// named "duplicado". A pending difference is therefore classed "pendiente", and its other flags
// are still written as booleans of their own.
std::string_view claseHallazgo(const Hallazgo& h) {
    if (h.pendiente) return "pendiente";
    if (h.sobra) return "sobra";
    if (h.noEncontrado) return "no_encontrado";
    if (h.diferente) return "diferente";
    return "duplicado";
}

std::string_view palabraMarca(Hallazgo::Marca marca) {
    switch (marca) {
        case Hallazgo::Marca::Nuevo: return "nuevo";
        case Hallazgo::Marca::Persistente: return "persistente";
        case Hallazgo::Marca::Ninguna: break;
    }
    return "";
}

std::string textoMomento(const plataforma::FechaHora& m) {
    char buf[48];
    // The year is padded to four digits. Wider or negative years print longer, which leerMomento
    // allows by finding the first hyphen after position 0.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u.%03u", m.fecha.anio, m.fecha.mes, m.fecha.dia,
                  m.hora.hora, m.hora.minuto, m.hora.segundo, m.hora.milisegundo);
    return buf;
}

std::optional<plataforma::FechaHora> leerMomento(std::string_view t) {
    // AAAA-MM-DDTHH:MM:SS.mmm, the year possibly of other widths.
    const auto guion = t.find('-', 1);
    // The part after the year, "-MM-DDTHH:MM:SS.mmm", is exactly 19 characters. The search starts
    // at 1 so that a negative year's sign is not taken for the separator.
    if (guion == std::string_view::npos || t.size() != guion + 19) return std::nullopt;
    int anio = 0;
    if (std::from_chars(t.data(), t.data() + guion, anio).ptr != t.data() + guion) return std::nullopt;
    unsigned v[6];
    const std::size_t pos[6] = {1, 4, 7, 10, 13, 16}, largo[6] = {2, 2, 2, 2, 2, 3};
    const char sep[6] = {'-', 'T', ':', ':', '.', 0};
    for (int i = 0; i < 6; ++i) {
        const char* a = t.data() + guion + pos[i];
        // from_chars must consume exactly the field's width, and each field except the
        // milliseconds must be followed by its separator.
        if (std::from_chars(a, a + largo[i], v[i]).ptr != a + largo[i]) return std::nullopt;
        if (sep[i] && a[largo[i]] != sep[i]) return std::nullopt;
    }
    plataforma::FechaHora m{{anio, v[0], v[1]}, {v[2], v[3], v[4], v[5]}};
    // Second 60 is refused here, unlike in leerMomentoIso; the milliseconds are limited only by
    // their three digits.
    if (!plataforma::fechaValida(m.fecha) || m.hora.hora > 23 || m.hora.minuto > 59 || m.hora.segundo > 59)
        return std::nullopt;
    return m;
}

namespace {
std::string utf8(const std::string& t) { return plataforma::cp1252AUtf8(t); }
std::string cp1252(const std::string& t) { return plataforma::utf8ACp1252(t); }
}  // namespace

std::string lineaHallazgo(const Hallazgo& h) {
    auto leido = [](const std::optional<std::string>& t) {
        // An absent optional is written as JSON null, and leerLineaHallazgo reads that null back
        // as absent.
        return t ? nlohmann::ordered_json(utf8(*t)) : nlohmann::ordered_json(nullptr);
    };
    // ordered_json keeps the keys in the order listed, so every line has the same field order.
    // "clase" is written beside the flags, and the reader rebuilds each flag from either one.
    const nlohmann::ordered_json j = {
        {"codigo", utf8(h.codigo)},          {"iddoc", utf8(h.idDoc)},       {"oper", utf8(h.oper)},
        {"momento", textoMomento(h.momento)}, {"fecha", utf8(h.fecha)},       {"clase", std::string(claseHallazgo(h))},
        {"diferente", h.diferente},           {"duplicado", h.duplicado},     {"sobra", h.sobra},
        {"origen", utf8(h.importeOrigen)},    {"destino", utf8(h.importeDestino)},
        {"usuario", leido(h.usuario)},        {"envio", leido(h.envio)},
        {"visto_desde", h.vistoDesde.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(utf8(h.vistoDesde))},
        {"revisiones", h.revisiones},         {"arrastrado", h.arrastrado},
    };
    return j.dump() + "\n";
}

std::optional<Hallazgo> leerLineaHallazgo(std::string_view linea) {
    // Parses without exceptions; text that is not JSON yields a discarded value, which is not an
    // object and is refused.
    const auto j = nlohmann::json::parse(linea, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    auto texto = [&](const char* k) -> std::optional<std::string> {
        const auto it = j.find(k);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return cp1252(it->get<std::string>());
    };
    auto logico = [&](const char* k) {
        const auto it = j.find(k);
        return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    const auto codigo = texto("codigo"), idDoc = texto("iddoc"), oper = texto("oper"), momento = texto("momento"),
               clase = texto("clase");
    // These five keys are required strings, while fecha, origen and destino default to empty text.
    if (!codigo || !idDoc || !oper || !momento || !clase) return std::nullopt;
    const auto m = leerMomento(*momento);
    if (!m) return std::nullopt;
    Hallazgo h;
    h.codigo = *codigo;
    h.idDoc = *idDoc;
    h.oper = *oper;
    h.momento = *m;
    h.fecha = texto("fecha").value_or("");
    h.importeOrigen = texto("origen").value_or("");
    h.importeDestino = texto("destino").value_or("");
    h.pendiente = *clase == "pendiente";
    h.noEncontrado = *clase == "no_encontrado";
    // A flag is set when its boolean is true or when clase names it; pendiente and noEncontrado
    // come only from clase.
    h.diferente = logico("diferente") || *clase == "diferente";
    h.duplicado = logico("duplicado") || *clase == "duplicado";
    h.sobra = logico("sobra") || *clase == "sobra";
    // A line whose class and flags name no kind of finding is refused.
    if (!h.pendiente && !h.noEncontrado && !h.diferente && !h.duplicado && !h.sobra) return std::nullopt;
    // Written by this program since findings are carried from revision to
    // revision; a line written before has none of them. Present with another
    // type, the line is not one of ours.
    for (auto [k, destino] : {std::pair{"usuario", &h.usuario}, {"envio", &h.envio}}) {
        const auto it = j.find(k);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) return std::nullopt;
        *destino = cp1252(it->get<std::string>());
    }
    // visto_desde must parse as an ISO moment carrying Z or an offset. It is kept as written,
    // without the CP1252 conversion used for the other texts.
    if (const auto it = j.find("visto_desde"); it != j.end() && !it->is_null()) {
        if (!it->is_string()) return std::nullopt;
        const auto m = leerMomentoIso(it->get<std::string>());
        if (!m || !m->segundosUtc) return std::nullopt;
        h.vistoDesde = it->get<std::string>();
    }
    if (const auto it = j.find("revisiones"); it != j.end()) {
        // revisiones must be a non-negative integer no greater than cuentaMaxima; negative or
        // fractional numbers refuse the line.
        if (!it->is_number_unsigned() || it->get<std::uint64_t>() > cuentaMaxima) return std::nullopt;
        h.revisiones = it->get<std::uint64_t>();
    }
    if (const auto it = j.find("arrastrado"); it != j.end()) {
        if (!it->is_boolean()) return std::nullopt;
        h.arrastrado = it->get<bool>();
    }
    return h;
}

std::optional<std::vector<Hallazgo>> leerListaHallazgos(std::string_view bytes, const std::string& nombre,
                                                        std::string& error) {
    std::vector<Hallazgo> r;
    std::size_t numero = 0;
    // Lines are numbered from 1 for the error text. An empty file gives an empty list, and a blank
    // line fails as not being a finding.
    for (std::size_t inicio = 0; inicio < bytes.size();) {
        const auto fin = bytes.find('\n', inicio);
        ++numero;
        // A line without its end was cut short: the file is not whole.
        if (fin == std::string::npos) {
            error = nombre + plataforma::ansi(" está cortado en la línea ") + std::to_string(numero);
            return std::nullopt;
        }
        auto h = leerLineaHallazgo(bytes.substr(inicio, fin - inicio));
        if (!h) {
            error = nombre + plataforma::ansi(": la línea ") + std::to_string(numero) + plataforma::ansi(" no es un hallazgo");
            return std::nullopt;
        }
        r.push_back(std::move(*h));
        inicio = fin + 1;
    }
    return r;
}

std::optional<std::vector<Hallazgo>> leerHallazgos(const std::string& ruta, std::string& error) {
    std::string bytes;
    if (!plataforma::leerArchivo(ruta, bytes)) {
        error = plataforma::ansi("no se pudo leer ") + ruta;
        return std::nullopt;
    }
    return leerListaHallazgos(bytes, ruta, error);
}

HallazgosAnteriores::HallazgosAnteriores(const std::vector<Hallazgo>& hallazgos) {
    for (const auto& h : hallazgos) {
        // When a code repeats, the finding with the later momento wins; at equal moments the first
        // one read stays.
        auto [it, nuevo] = documentos_.emplace(h.codigo, h);
        if (!nuevo && it->second.momento < h.momento) it->second = h;
    }
}

std::optional<HallazgosAnteriores> HallazgosAnteriores::leer(const std::string& ruta, std::string& error) {
    const auto hallazgos = leerHallazgos(ruta, error);
    if (!hallazgos) return std::nullopt;
    return HallazgosAnteriores(*hallazgos);
}

HallazgosAnteriores::Cuentas HallazgosAnteriores::comparar(const std::unordered_set<std::string>& actuales,
                                                          const std::unordered_set<std::string>& revisados,
                                                          const std::unordered_set<std::string>& sinOrigen) const {
    Cuentas c;
    // Each current code is counted once: as persistent if an earlier finding has it, otherwise as
    // new.
    for (const auto& codigo : actuales) ++(contiene(codigo) ? c.persistentes : c.nuevos);
    std::vector<const Hallazgo*> noVerificados, resueltos;
    for (const auto& [codigo, hallazgo] : documentos_) {
        if (actuales.count(codigo)) continue;
        // An earlier code that is not found now counts as resolved only if this run checked it
        // (revisados); otherwise it stays unverified.
        if (revisados.count(codigo)) {
            ++c.resueltos;
            resueltos.push_back(&hallazgo);
        } else {
            ++c.sinVerificar;
            noVerificados.push_back(&hallazgo);
        }
    }
    // In the audit order, as the page lists findings.
    const auto enOrden = [](const Hallazgo* a, const Hallazgo* b) {
        // Ties on momento are broken by codigo, so the order does not depend on the hash map's
        // iteration.
        return a->momento < b->momento || (!(b->momento < a->momento) && a->codigo < b->codigo);
    };
    std::sort(noVerificados.begin(), noVerificados.end(), enOrden);
    std::sort(resueltos.begin(), resueltos.end(), enOrden);
    // Each unverified finding carries whether its code is among sinOrigen.
    for (const Hallazgo* h : noVerificados) c.noVerificados.push_back({*h, sinOrigen.count(h->codigo) > 0});
    for (const Hallazgo* h : resueltos) c.resueltosAntes.push_back(*h);
    return c;
}

}  // namespace autorep::conciliacion
