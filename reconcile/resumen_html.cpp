/*
 * Turns a finished Revision into the HTML summary page. datosPagina walks the revision to build a
 * Mustache data tree, and paginaRevision renders that tree through the embedded plantillaResumen
 * template. Every CP1252 text taken from the revision is passed through cp1252AUtf8 before it
 * enters the tree. claseDe is the one classifier that the matrix, the verdict, the error list, the
 * detail blocks and the totals all use, so a pair gets the same class in each part of the page.
 * The tree holds a header, the verdict, warnings, a company-by-type matrix, and then per-pair
 * error entries, detail blocks and total rows.
 */
#include "reconcile/resumen_html.h"

#include <kainjow/mustache.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "platform/cp1252.h"
#include "platform/fecha.h"
#include "plantilla_resumen.h"
#include "reconcile/formato.h"
#include "reconcile/reglas.h"

namespace autorep::conciliacion {
namespace {

using Datos = kainjow::mustache::data;
using plataforma::cp1252AUtf8;

// A default-built Datos is an object node, but push_back and is_empty_list work on list nodes, so
// every section list starts here.
Datos lista() { return Datos(Datos::type::list); }

// Writes two-digit day and month and a four-digit, zero-padded year separated by slashes. The
// 16-byte buffer holds those 10 characters, and snprintf truncates anything longer instead of
// overrunning.
std::string fechaTexto(const plataforma::Fecha& f) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%02u/%02u/%04d", f.dia, f.mes, f.anio);
    return texto;
}

// Gives the template the raw ISO text plus a readable form. When leerMomentoIso cannot parse it,
// texto falls back to the raw text and hayZona is false, so the template still shows something.
Datos datosMomento(const std::string& iso) {
    const std::string utf8 = cp1252AUtf8(iso);
    Datos d;
    d.set("iso", utf8);
    const auto m = leerMomentoIso(utf8);
    d.set("texto", m ? m->texto : utf8);
    d.set("hayZona", m && !m->zona.empty());
    d.set("zona", m ? m->zona : std::string());
    return d;
}

// The page's class of a pair: its state, with an equal pair that excuses
// recent documents told apart as pending.
std::string_view claseDe(const ParRevision& par) {
    // Error breaks out of the switch and shares the final "error" with any value the switch does
    // not list.
    switch (par.estado) {
        // An equal pair becomes "pendiente" as soon as hallazgosDe counts one pending document,
        // and otherwise stays "igual".
        case ParRevision::Estado::Igual: return hallazgosDe(par).pendientes > 0 ? "pendiente" : "igual";
        case ParRevision::Estado::Diferencias: return "diferencias";
        case ParRevision::Estado::SinMovimientos: return "sinmovimientos";
        case ParRevision::Estado::Error: break;
    }
    return "error";
}

// Incompleteness outranks every state, including the pending case; only after those two checks
// does the state's own name from nombreEstado apply.
std::string nombreDe(const ParRevision& par) {
    if (par.incompleto) return "Incompleto";
    if (claseDe(par) == "pendiente") return "Pendiente";
    return std::string(nombreEstado(par.estado));
}

// Empty for a zero tolerance, so callers can append the result unconditionally. Otherwise it
// starts with a space so it reads after a count such as "3 iguales".
std::string conTolerancia(const Revision& revision) {
    return revision.tolerancia.esCero() ? std::string() : " con tolerancia de " + revision.tolerancia.texto();
}

// A pair with no error text still gets a readable message in the cell and in the error list.
std::string mensajeError(const ParRevision& par) {
    return par.error.empty() ? std::string("No se pudo revisar.") : cp1252AUtf8(par.error);
}

// The cell's compact counts: its lines, then only what went wrong (the
// earlier findings it checked again among them).
Datos cuentas(const ParRevision& par) {
    const Resumen& l = par.resumen;
    const CuentasHallazgos r = hallazgosDe(par);
    Datos d = lista();
    auto agregar = [&](std::string texto, std::string titulo) {
        Datos c;
        c.set("texto", std::move(texto));
        c.set("titulo", std::move(titulo));
        d.push_back(c);
    };
    // The line count is always the first entry, even when it is zero. Each later entry appears
    // only when its count is nonzero, for example diferentes = 2 adds "≠ 2" with the title "2
    // diferentes".
    agregar(plural(l.lineas, "línea", "líneas"), plural(l.lineas, "línea del reporte", "líneas del reporte"));
    if (r.diferentes) agregar("≠ " + miles(r.diferentes), plural(r.diferentes, "diferente", "diferentes"));
    if (r.noEncontrados)
        agregar("✗ " + miles(r.noEncontrados), plural(r.noEncontrados, "no encontrado", "no encontrados"));
    if (r.pendientes) agregar("◷ " + miles(r.pendientes), plural(r.pendientes, "pendiente", "pendientes"));
    if (r.duplicados) agregar("❐ " + miles(r.duplicados), plural(r.duplicados, "duplicado", "duplicados"));
    if (r.sobrantes)
        agregar("⊕ " + miles(r.sobrantes), plural(r.sobrantes, "sobra en la réplica", "sobran en la réplica"));
    return d;
}

// Indexed by month minus one; desde checks that the month is within 1..12 before indexing.
const char* const meses[] = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                             "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};

// "desde el 3 de diciembre, 9 revisiones": the day of the revision that first
// found it, on that revision's own clock, with its year when not `anio`.
std::string desde(const Hallazgo& h, int anio) {
    // Reads the leading YYYY-MM-DD of vistoDesde. A text shorter than 10 characters, a failed
    // parse or a month outside 1..12 returns empty, which hallazgo takes as having nothing to
    // show. The day is not range-checked. With the default anio of 0, any parsed year other than 0
    // is appended.
    int a = 0;
    unsigned m = 0, d = 0;
    if (h.vistoDesde.size() < 10 || std::sscanf(h.vistoDesde.c_str(), "%4d-%2u-%2u", &a, &m, &d) != 3 || m < 1 || m > 12)
        return {};
    std::string r = "desde el " + std::to_string(d) + " de " + meses[m - 1];
    if (a != anio) r += " de " + std::to_string(a);
    if (h.revisiones > 1) r += ", " + plural(h.revisiones, "revisión", "revisiones");
    return r;
}

// AUDI_USUARIO or AUDI_ENVIO as read; NULL said apart from an empty text.
Datos leido(const std::optional<std::string>& t) {
    // nulo is true only for an absent value, so the template can show NULL differently from a
    // present but empty text; in the NULL case texto is empty.
    Datos d;
    d.set("nulo", !t.has_value());
    d.set("texto", t ? cp1252AUtf8(*t) : std::string());
    return d;
}

// Builds one finding row. ausente marks a document missing from the replica: either not found, or
// pending with neither a difference nor a surplus. The voucher flag only affects soloDebe. anio
// defaults to 0 for callers that do not care about the year.
Datos hallazgo(const Hallazgo& h, bool comprobante, int anio = 0) {
    // A pending update was found, with the amounts it had before: both shown.
    const bool ausente = h.noEncontrado || (h.pendiente && !h.diferente && !h.sobra);
    Datos d;
    d.set("codigo", cp1252AUtf8(h.codigo));
    d.set("fecha", cp1252AUtf8(h.fecha));
    d.set("origen", cp1252AUtf8(h.importeOrigen));
    // A missing voucher's line has no sums: its origin amount is the debit sum alone.
    d.set("soloDebe", comprobante && ausente && !h.importeOrigen.empty());
    d.set("destino", cp1252AUtf8(h.importeDestino));
    d.set("ausente", ausente);
    // Deleted in the origin: no origin amount, the replica's beside it.
    d.set("borrado", h.sobra);
    // Tags are added in a fixed order, and each is skipped when its condition is false. A pending
    // finding swaps its plain tags for combined ones: pendiente with diferente gives "pendiente"
    // and "importe aún distinto" but not "diferente".
    Datos etiquetas = lista();
    auto etiqueta = [&](bool marcado, const char* clase, const char* texto) {
        if (!marcado) return;
        Datos e;
        e.set("clase", clase);
        e.set("texto", texto);
        etiquetas.push_back(e);
    };
    etiqueta(h.pendiente, "pendiente", "pendiente");
    etiqueta(h.noEncontrado, "noencontrado", "no encontrado");
    etiqueta(h.diferente && !h.pendiente, "diferente", "diferente");
    etiqueta(h.diferente && h.pendiente, "distinto", "importe aún distinto");
    etiqueta(h.duplicado, "duplicado", "duplicado");
    etiqueta(h.sobra && !h.pendiente, "sobra", "sobra en la réplica");
    etiqueta(h.sobra && h.pendiente, "distinto", "borrado, aún en la réplica");
    etiqueta(h.marca == Hallazgo::Marca::Persistente, "persistente", "persistente");
    etiqueta(h.marca == Hallazgo::Marca::Nuevo, "nuevo", "nuevo");
    d.set("etiquetas", etiquetas);
    // Only persistent findings get the "desde" text; for every other finding hayDesde is false.
    const std::string visto = h.marca == Hallazgo::Marca::Persistente ? desde(h, anio) : std::string();
    d.set("hayDesde", !visto.empty());
    d.set("desde", visto);
    d.set("vistoDesde", cp1252AUtf8(h.vistoDesde));
    d.set("usuario", leido(h.usuario));
    d.set("envio", leido(h.envio));
    return d;
}

// The findings a pair lists: its range's and the earlier ones it checked
// again, the persistent first, oldest first, then the new in audit order.
std::vector<const Hallazgo*> ordenados(const ParRevision& par) {
    // Returns pointers into par.resumen and par.arrastre, so they stay valid only as long as par
    // does; datosPagina uses them at once.
    std::vector<const Hallazgo*> r;
    for (const auto& h : par.resumen.hallazgos) r.push_back(&h);
    if (par.arrastre)
        for (const auto& h : par.arrastre->hallazgos) r.push_back(&h);
    // The key is (not persistent, first-seen UTC seconds, moment). Persistent findings sort first,
    // oldest first. A persistent finding whose vistoDesde does not parse takes 0 as its seconds.
    // Every non-persistent finding gets the same key, so stable_sort keeps them in insertion
    // order: the range's findings, then the carried-over ones.
    auto clave = [](const Hallazgo* h) {
        const bool persistente = h->marca == Hallazgo::Marca::Persistente;
        const auto m = persistente ? leerMomentoIso(h->vistoDesde) : std::nullopt;
        return std::make_tuple(!persistente, m && m->segundosUtc ? *m->segundosUtc : 0LL,
                               persistente ? h->momento : plataforma::FechaHora{});
    };
    std::stable_sort(r.begin(), r.end(), [&](const Hallazgo* a, const Hallazgo* b) { return clave(a) < clave(b); });
    return r;
}

// What changed beside the revision compared with: "2 nuevos · 1 persistente
// · 3 resueltos", and the documents not looked at again when there are some.
std::string cambios(const HallazgosAnteriores::Cuentas& c) {
    // New, persistent and resolved are always shown, even at zero. The unverified part is added
    // only when its count is nonzero, for example "0 nuevos · 2 persistentes · 1 resuelto · 3 sin
    // verificar".
    return plural(c.nuevos, "nuevo", "nuevos") + " · " + plural(c.persistentes, "persistente", "persistentes") + " · " +
           plural(c.resueltos, "resuelto", "resueltos") +
           (c.sinVerificar ? " · " + plural(c.sinVerificar, "sin verificar", "sin verificar") : std::string());
}

// A row of the totals table: a run's counts, each flagged when it is a finding.
void ponerConteos(Datos& fila, const Resumen& r) {
    // Counts are formatted with miles. The alerta* flags are separate booleans so the template can
    // highlight a nonzero finding count without parsing the formatted text.
    fila.set("registros", miles(r.registros));
    fila.set("lineas", miles(r.lineas));
    fila.set("iguales", miles(r.iguales));
    fila.set("diferentes", miles(r.diferentes));
    fila.set("noEncontrados", miles(r.noEncontrados));
    fila.set("pendientes", miles(r.pendientes));
    fila.set("duplicados", miles(r.duplicados));
    // A dash where deletions were not checked (vouchers).
    fila.set("sobrantes", r.borradosRevisados ? miles(r.sobrantes) : std::string("—"));
    fila.set("alertaSobrantes", r.sobrantes > 0);
    fila.set("alertaDiferentes", r.diferentes > 0);
    fila.set("alertaNoEncontrados", r.noEncontrados > 0);
    fila.set("alertaPendientes", r.pendientes > 0);
    fila.set("alertaDuplicados", r.duplicados > 0);
    fila.set("sinOrigen", miles(r.sinOrigen));
}

// exacto is passed along so the template can mark a sum that is not exact.
Datos total(const Total& t) {
    Datos d;
    d.set("suma", t.suma.texto());
    d.set("exacto", t.exacto);
    return d;
}

// Tallies each pair once, and incomplete pairs are counted before their class. It builds a count
// sentence such as "5 de 7 pares revisados: 3 iguales, 1 con diferencias, 1 con error." The "N de"
// prefix appears only when some pairs were left unreviewed. The headline comes from estadoSalida
// alone, except that the error case looks at the counts.
Datos veredicto(const Revision& revision) {
    std::size_t iguales = 0, diferencias = 0, pendientes = 0, sinMovimientos = 0, errores = 0, incompletos = 0;
    for (const auto& par : revision.pares) {
        const auto clase = claseDe(par);
        if (par.incompleto) ++incompletos;
        else if (clase == "igual") ++iguales;
        else if (clase == "pendiente") ++pendientes;
        else if (clase == "diferencias") ++diferencias;
        else if (clase == "sinmovimientos") ++sinMovimientos;
        else ++errores;
    }
    std::string cuenta = plural(revision.pares.size(), "par revisado", "pares revisados");
    if (!revision.sinRevisar.empty())
        cuenta = std::to_string(revision.pares.size()) + " de " +
                 plural(revision.pares.size() + revision.sinRevisar.size(), "par revisado", "pares revisados");
    std::string detalle;
    // Zero counts add nothing. The first part to be added opens with ": ", and each later one with
    // ", ".
    auto parte = [&](std::size_t n, std::string_view singular, std::string_view varios, std::string sufijo = {}) {
        if (n == 0) return;
        detalle += detalle.empty() ? ": " : ", ";
        detalle += plural(n, singular, varios) + sufijo;
    };
    parte(iguales, "igual", "iguales", conTolerancia(revision));
    parte(diferencias, "con diferencias", "con diferencias");
    parte(pendientes, "con pendientes", "con pendientes");
    parte(sinMovimientos, "sin movimientos", "sin movimientos");
    parte(errores, "con error", "con error");
    parte(incompletos, "incompleto", "incompletos");
    cuenta += detalle + ".";

    std::string clase, texto;
    switch (revision.estadoSalida) {
        case salida::completa: clase = "igual", texto = "La réplica está completa"; break;
        case salida::diferencias: clase = "diferencias", texto = "Hay diferencias"; break;
        // An empty revision, pairs that failed or were incomplete, and any other failure each get
        // their own headline.
        case salida::error:
            clase = "error";
            if (revision.pares.empty() && revision.sinRevisar.empty()) texto = "No se revisó ningún par";
            else if (errores + incompletos > 0) texto = "Hay pares que no se pudieron revisar";
            else texto = "La revisión no pudo completarse";
            break;
        case salida::sinAuditoria:
            clase = "sinmovimientos", texto = "No se encontró ninguna fila de auditoría en el rango";
            break;
        case salida::interrumpida: clase = "interrumpida", texto = "Revisión interrumpida"; break;
        // An exit code outside the listed ones is shown by its number under the error class.
        default:
            clase = "error", texto = "Estado de salida " + std::to_string(revision.estadoSalida);
    }
    Datos d;
    d.set("clase", clase);
    d.set("texto", texto);
    d.set("cuenta", cuenta);
    d.set("hayMotivo", !revision.mensaje.empty());
    d.set("motivo", cp1252AUtf8(revision.mensaje));
    return d;
}

// A pair that gets a block of documents: what it found, or what a stop let
// it find.
bool conDetalle(const ParRevision& par) {
    // A detail block goes to incomplete pairs and pairs with differences. It also goes to pending
    // pairs that have findings in the range or in the carried-over report, and to any pair whose
    // comparison counts unverified or resolved documents.
    const auto clase = claseDe(par);
    return par.incompleto || clase == "diferencias" ||
           (clase == "pendiente" && (!par.resumen.hallazgos.empty() || (par.arrastre && !par.arrastre->hallazgos.empty()))) ||
           (par.comparacion && par.comparacion->sinVerificar + par.comparacion->resueltos > 0);
}

// A cell of the matrix: its outcome, counts, and a link to what explains it.
Datos celda(const ParRevision& par) {
    // The anchor is "detalle-<compania>-<tipo>" when a detail block exists, and otherwise
    // "error-…". It is built from the same UTF-8 company and decimal type that datosPagina puts in
    // the error and detail entries. An incomplete pair's class gets " incompleto" added, for
    // example "error incompleto".
    const std::string clase(claseDe(par)), compania = cp1252AUtf8(par.compania), tipo = std::to_string(par.tipo);
    const bool conError = clase == "error", detalle = conDetalle(par);
    Datos c;
    c.set("vacia", false);
    c.set("compania", compania);
    c.set("tipo", tipo);
    c.set("clase", par.incompleto ? clase + " incompleto" : clase);
    c.set("estado", nombreDe(par));
    c.set("conError", conError);
    c.set("mensaje", conError ? mensajeError(par) : std::string());
    c.set("hayEnlace", conError || detalle);
    c.set("enlace", (detalle ? "detalle-" : "error-") + compania + "-" + tipo);
    // Counts are left out for no-movement pairs and for plain errors. An incomplete pair keeps the
    // counts of what it did read, even when its state is Error.
    const bool sinCuentas = (conError && !par.incompleto) || clase == "sinmovimientos";
    c.set("cuentas", sinCuentas ? lista() : cuentas(par));
    return c;
}

// One matrix row: a company and its reviewed pairs, pointing into revision.pares, which stays
// unchanged while the page is built.
struct Fila {
    std::string compania;
    std::vector<const ParRevision*> pares;
};

Datos datosPagina(const Revision& revision) {
    Datos d;
    d.set("origen", cp1252AUtf8(revision.origen));
    d.set("destino", cp1252AUtf8(revision.destino));
    d.set("desde", fechaTexto(revision.desde));
    d.set("hasta", fechaTexto(revision.hasta));
    if (!revision.inicio.empty()) d.set("inicio", datosMomento(revision.inicio));
    if (!revision.fin.empty()) d.set("fin", datosMomento(revision.fin));
    // The duration is shown only when both moments parse with UTC seconds and the end is not
    // before the start. Both are converted to UTF-8 first, as datosMomento does.
    const auto inicio = leerMomentoIso(cp1252AUtf8(revision.inicio)), fin = leerMomentoIso(cp1252AUtf8(revision.fin));
    if (inicio && fin && inicio->segundosUtc && fin->segundosUtc && *fin->segundosUtc >= *inicio->segundosUtc) {
        d.set("hayDuracion", true);
        d.set("duracion", duracion(static_cast<double>(*fin->segundosUtc - *inicio->segundosUtc)));
    }
    // A zero margin hides the whole margin line, including the origin server's clock.
    if (revision.margenMinutos != 0) {
        d.set("hayMargen", true);
        d.set("margen", std::to_string(revision.margenMinutos));
        // The window ends at the origin server's clock, not the reader's.
        if (!revision.ahoraOrigen.empty()) d.set("ahoraOrigen", datosMomento(revision.ahoraOrigen));
    }
    if (!revision.tolerancia.esCero()) {
        d.set("hayTolerancia", true);
        d.set("tolerancia", revision.tolerancia.texto());
    }
    d.set("conTolerancia", conTolerancia(revision));
    d.set("veredicto", veredicto(revision));
    d.set("interrumpida", revision.interrumpida);
    d.set("hayComparada", !revision.comparadaCon.empty());
    d.set("comparadaCon", cp1252AUtf8(revision.comparadaCon));
    d.set("hayReverificacion", !revision.reverificacionDe.empty());
    d.set("reverificacionDe", cp1252AUtf8(revision.reverificacionDe));
    // One short block whatever their number: the matrix stays in sight.
    Datos avisos = lista();
    for (const auto& a : revision.avisos) avisos.push_back(Datos("texto", cp1252AUtf8(a)));
    d.set("avisos", avisos);
    // Separate flags for exactly one warning and for several let the template show a single line
    // or a collapsed block.
    d.set("unAviso", revision.avisos.size() == 1);
    d.set("variosAvisos", revision.avisos.size() > 1);
    d.set("cuantosAvisos", plural(revision.avisos.size(), "aviso", "avisos"));
    d.set("hayPares", !revision.pares.empty());

    // Types and companies are collected in order of first appearance, with a linear search for
    // duplicates. Pairs of the same company share one row.
    std::vector<std::int64_t> tipos;
    std::vector<Fila> filas;
    for (const auto& par : revision.pares) {
        if (std::find(tipos.begin(), tipos.end(), par.tipo) == tipos.end()) tipos.push_back(par.tipo);
        auto fila = std::find_if(filas.begin(), filas.end(), [&](const Fila& f) { return f.compania == par.compania; });
        // insert returns an iterator to the new row, so the pair goes into that row.
        if (fila == filas.end()) fila = filas.insert(filas.end(), Fila{par.compania, {}});
        fila->pares.push_back(&par);
    }
    // The pairs a stop left out keep their row and column, with empty cells.
    for (const auto& par : revision.sinRevisar) {
        if (std::find(tipos.begin(), tipos.end(), par.tipo) == tipos.end()) tipos.push_back(par.tipo);
        if (std::none_of(filas.begin(), filas.end(), [&](const Fila& f) { return f.compania == par.compania; }))
            filas.push_back(Fila{par.compania, {}});
    }
    // Rows are ordered by the raw CP1252 company text, and columns by type number.
    std::sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) { return a.compania < b.compania; });
    std::sort(tipos.begin(), tipos.end());

    Datos datosTipos = lista();
    for (auto tipo : tipos) {
        Datos t("tipo", std::to_string(tipo));
        t.set("nombreTipo", std::string(nombreTipo(tipo)));
        datosTipos.push_back(t);
    }
    d.set("tipos", datosTipos);
    d.set("numeroTipos", std::to_string(tipos.size()));

    Datos datosFilas = lista();
    for (const auto& fila : filas) {
        Datos f;
        const std::string compania = cp1252AUtf8(fila.compania);
        f.set("compania", compania);
        // The name is taken from the first unreviewed pair of the company, and failing that from
        // the first reviewed one. destinos keeps each distinct destination company that differs
        // from the row's own company, in order of appearance.
        std::string nombre;
        std::vector<std::string> destinos;
        for (const auto& par : revision.sinRevisar)
            if (par.compania == fila.compania && nombre.empty()) nombre = par.nombreCompania;
        for (const auto* par : fila.pares) {
            if (nombre.empty()) nombre = par->nombreCompania;
            if (par->companiaDestino != par->compania &&
                std::find(destinos.begin(), destinos.end(), par->companiaDestino) == destinos.end())
                destinos.push_back(par->companiaDestino);
        }
        f.set("nombre", cp1252AUtf8(nombre));
        Datos datosDestinos = lista();
        for (const auto& destino : destinos) datosDestinos.push_back(Datos("destino", cp1252AUtf8(destino)));
        f.set("destinos", datosDestinos);

        Datos celdas = lista();
        // Every row gets one cell per column. The first pair of that type in the row fills the
        // cell, and a type the company lacks gives an empty cell.
        for (auto tipo : tipos) {
            const auto par = std::find_if(fila.pares.begin(), fila.pares.end(),
                                          [&](const ParRevision* p) { return p->tipo == tipo; });
            celdas.push_back(par == fila.pares.end() ? Datos("vacia", true) : celda(**par));
        }
        f.set("celdas", celdas);
        datosFilas.push_back(f);
    }
    d.set("filas", datosFilas);

    // The error list, the detail blocks and the totals follow the order of revision.pares, not the
    // sorted matrix order.
    Datos errores = lista(), detalles = lista(), totales = lista();
    bool hayIncompletos = false;
    for (const auto& par : revision.pares) {
        const std::string clase(claseDe(par));
        const auto& r = par.resumen;
        hayIncompletos = hayIncompletos || par.incompleto;
        Datos base;
        base.set("compania", cp1252AUtf8(par.compania));
        base.set("nombre", cp1252AUtf8(par.nombreCompania));
        base.set("tipo", std::to_string(par.tipo));
        base.set("nombreTipo", std::string(nombreTipo(par.tipo)));
        base.set("hayNombreTipo", !nombreTipo(par.tipo).empty());
        base.set("incompleto", par.incompleto);

        // Only pairs of class "error" get an entry here, whether or not they are incomplete.
        if (clase == "error") {
            Datos e = base;
            e.set("mensaje", mensajeError(par));
            errores.push_back(e);
        }
        if (conDetalle(par)) {
            Datos det = base;
            det.set("mensaje", par.incompleto ? mensajeError(par) : std::string());
            det.set("destinoDistinto", par.companiaDestino != par.compania);
            det.set("destino", cp1252AUtf8(par.companiaDestino));
            // As many as the page lists of the findings, then how many more
            // and where they all are: the findings file holds every one (the
            // report has no line for a deletion), the report when that file
            // could not be written.
            constexpr std::size_t listados = 300;
            // The year comes from the first four characters of revision.inicio. atoi yields 0 when
            // inicio is empty or not numeric, and then desde appends every year.
            const int anio = std::atoi(revision.inicio.substr(0, 4).c_str());
            const bool comprobante = par.tipo == tipoComprobante;
            const auto encontrados = ordenados(par);
            Datos hallazgos = lista();
            // At most 300 findings are rendered. omitidos adds the documents the producers already
            // left out to those beyond 300. For example, 350 found and 20 already omitted gives
            // 300 rows and "Y 70 documentos más". When none are listed, the text reads "70
            // documentos".
            for (std::size_t i = 0; i < encontrados.size() && i < listados; ++i)
                hallazgos.push_back(hallazgo(*encontrados[i], comprobante, anio));
            const std::size_t omitidos = r.hallazgosOmitidos + (par.arrastre ? par.arrastre->hallazgosOmitidos : 0) +
                                         (encontrados.size() > listados ? encontrados.size() - listados : 0);
            det.set("hayHallazgos", !encontrados.empty());
            det.set("hallazgos", hallazgos);
            det.set("hayOmitidos", omitidos > 0);
            det.set("omitidos", encontrados.empty() ? plural(omitidos, "documento", "documentos")
                                               : "Y " + plural(omitidos, "documento más", "documentos más"));
            det.set("enLista", !par.hallazgos.empty());
            det.set("listaHallazgos", cp1252AUtf8(par.hallazgos));
            det.set("nadaHallado", encontrados.empty() && omitidos == 0);
            det.set("reporte", cp1252AUtf8(r.reporte));
            // The earlier findings checked again, in a report of their own.
            det.set("hayArrastrados", par.arrastre.has_value());
            // Compared with another revision than most pairs were.
            const bool otra = par.comparacion && !par.comparadaCon.empty() && par.comparadaCon != revision.comparadaCon;
            const std::string frente =
                otra ? "la revisión " + cp1252AUtf8(par.comparadaCon) : std::string("la revisión anterior");
            // How many of them were looked up again, and how many could not be.
            std::string arrastrados = textoArrastrados(par.arrastrados, par.arrastradosVerificados,
                                                       "de " + frente + " cuyas filas de auditoría caen fuera del período");
            // Uppercases the first byte so that the sentence textoArrastrados returns starts with
            // a capital.
            arrastrados[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(arrastrados[0])));
            det.set("arrastrados", arrastrados);
            det.set("reporteArrastrados", par.arrastre ? cp1252AUtf8(par.arrastre->reporte) : std::string());
            det.set("hayCambios", par.comparacion.has_value());
            if (par.comparacion) det.set("cambios", cambios(*par.comparacion));
            det.set("frente", frente);
            det.set("nuevoEnLaHistoria", par.nuevoEnLaHistoria);
            Datos noVerificados = lista();
            std::size_t mostrados = 0;
            // Lists at most 300 unverified documents: the post-increment breaks on the 301st. Each
            // reuses the finding row, but its tags are replaced by a single "sin verificar" tag
            // and a reason is added.
            if (par.comparacion)
                for (const auto& v : par.comparacion->noVerificados) {
                    if (mostrados++ == listados) break;
                    Datos dv = hallazgo(v.hallazgo, comprobante, anio);
                    Datos etiquetas = lista();
                    Datos e;
                    e.set("clase", "sinverificar");
                    e.set("texto", "sin verificar");
                    etiquetas.push_back(e);
                    dv.set("etiquetas", etiquetas);
                    dv.set("motivo", v.sinOrigen ? "su documento ya no está en el origen"
                                                 : "su fila de auditoría ya no está en el origen como estaba");
                    noVerificados.push_back(dv);
                }
            // The "more" text is based on the comparison's own count, not on how many entries
            // noVerificados holds.
            const std::size_t sinVerificar = par.comparacion ? par.comparacion->sinVerificar : 0;
            det.set("haySinVerificar", sinVerificar > 0);
            det.set("noVerificados", noVerificados);
            det.set("sinVerificarOmitidos", sinVerificar > listados
                                                ? "Y " + plural(sinVerificar - listados, "documento más", "documentos más") + "."
                                                : std::string());
            // The documents resolved since the revision compared with, by code.
            std::string resueltos;
            // Codes are joined with ", ", at most 300 of them, followed by " y N más" for the
            // rest.
            const std::size_t cuantosResueltos = par.comparacion ? par.comparacion->resueltosAntes.size() : 0;
            for (std::size_t i = 0; i < cuantosResueltos && i < listados; ++i)
                resueltos += (i ? ", " : "") + cp1252AUtf8(par.comparacion->resueltosAntes[i].codigo);
            if (cuantosResueltos > listados)
                resueltos += " y " + plural(cuantosResueltos - listados, "más", "más");
            det.set("hayResueltos", cuantosResueltos > 0);
            det.set("resueltos", resueltos);
            detalles.push_back(det);
        }

        // Every pair gets a totals row, whatever its class, built from the same base fields as its
        // error and detail entries.
        Datos t = base;
        t.set("clase", clase);
        t.set("estado", nombreDe(par));
        ponerConteos(t, r);
        t.set("totalOrigen", total(r.totalOrigen));
        t.set("totalDestino", total(r.totalDestino));
        t.set("tiempo", duracion(par.segundos));
        // Pairs with nothing new, persistent or resolved say nothing of it.
        t.set("hayCambios", par.nuevoEnLaHistoria ||
                                (par.comparacion && par.comparacion->nuevos + par.comparacion->persistentes +
                                                        par.comparacion->resueltos + par.comparacion->sinVerificar > 0));
        // Without a comparison, a pair that is new in the history still gets a short text.
        if (par.comparacion) t.set("cambios", cambios(*par.comparacion));
        else if (par.nuevoEnLaHistoria) t.set("cambios", std::string("nuevo en la historia"));
        // The earlier findings checked again: a row of their own under the
        // pair's, whose counts are those of their report.
        t.set("hayArrastre", par.arrastre.has_value());
        // The carried-over row reuses ponerConteos, so its columns line up with the pair's own
        // row.
        if (par.arrastre) {
            const Resumen& a = *par.arrastre;
            Datos x;
            ponerConteos(x, a);
            x.set("documentos", plural(par.arrastrados, "hallazgo anterior", "hallazgos anteriores"));
            t.set("arrastre", x);
        }
        totales.push_back(t);
    }
    d.set("hayIncompletos", hayIncompletos);
    // is_empty_list works here because errores and detalles were created as lists by lista.
    d.set("hayErrores", !errores.is_empty_list());
    d.set("errores", errores);
    d.set("hayDetalles", !detalles.is_empty_list());
    d.set("detalles", detalles);
    d.set("totales", totales);
    return d;
}

}  // namespace

// The template is parsed again on every call. A template that fails to parse throws logic_error
// with Mustache's message instead of rendering a broken page.
std::string paginaRevision(const Revision& revision) {
    kainjow::mustache::mustache plantilla{std::string(plantillaResumen)};
    if (!plantilla.is_valid()) throw std::logic_error("plantilla de resumen.html: " + plantilla.error_message());
    return plantilla.render(datosPagina(revision));
}

}  // namespace autorep::conciliacion
