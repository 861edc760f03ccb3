/*
 * Keeps the history of a parent folder's revisions. Under the historial.lock lock it reads the
 * catalog of revision folders, can delete old ones, adds the new revision as its summary now
 * reads, and rewrites historial.jsonl and indice.html. Each revision folder becomes one JSON line
 * through `linea`, oldest first by start. The page is built only from those lines, read back field
 * by field through `texto` and `numero`, plus the catalog's interrupted or summary-less folders.
 * `finUltimaCompleta` picks the end of the latest usable revision of a server pair, and
 * `conRevisiones` lets a caller look at the catalog under the same lock.
 */
#include "reconcile/historial.h"

#include <kainjow/mustache.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "platform/bloqueo.h"
#include "platform/cp1252.h"
#include "platform/fecha.h"
#include "platform/motivos.h"
#include "platform/rutas.h"
#include "platform/sistema.h"
#include "plantilla_indice.h"
#include "reconcile/formato.h"

namespace autorep::conciliacion {
namespace {

using Json = nlohmann::ordered_json;
using Datos = kainjow::mustache::data;
using plataforma::ansi;

// A revision still running holds the lock for less than a second; one that
// waits longer than this gives up on the history, not on itself.
constexpr std::chrono::seconds esperaCerrojo{120};
// Bars drawn in the chart: the latest revisions, enough for a year of nights.
constexpr std::size_t barrasGrafico = 400;

// The keys of a line's "pares" object, in the order written; a pair whose estado is none of these
// is counted in `porEstado` but never reaches the line.
const char* const estados[] = {"igual", "diferencias", "sin_movimientos", "error", "incompleto"};
// The keys of a line's "hallazgos" object. Their order is also the stacking order of a chart bar,
// first at the bottom, and each doubles as a template key with "Alerta" appended.
const char* const clases[] = {"no_encontrados", "diferentes", "duplicados", "sobrantes", "pendientes"};

// The file `nombre` inside `carpeta`, with the separator put before the name.
std::string enCarpeta(const std::string& carpeta, std::string_view nombre) {
    return plataforma::rutaArchivo(carpeta, "\\" + std::string(nombre));
}

// Zero when the key is missing or its value is not an unsigned integer, so a negative, fractional
// or text count reads as 0 instead of throwing.
std::uint64_t cuenta(const Json& objeto, const char* clave) {
    const auto it = objeto.find(clave);
    return it != objeto.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

std::string utf8(const std::string& texto) { return plataforma::cp1252AUtf8(texto); }
// An empty text becomes JSON null, so a revision compared with nothing writes "comparada_con":
// null; other text is converted from CP1252 to UTF-8 first.
Json textoONulo(const std::string& texto) { return texto.empty() ? Json(nullptr) : Json(utf8(texto)); }

// A revision's line, from its summary as read. The counts are in range
// (each at most cuentaMaxima, and so their sums): they add up without wrapping.
Json linea(const CarpetaRevision& c) {
    // Precondition: the folder's summary was read, since the revision pointer is dereferenced
    // without a check.
    const RevisionLeida& r = *c.revision;
    std::map<std::string, std::uint64_t> porEstado, porClase;
    std::optional<std::uint64_t> nuevos, persistentes, resueltos, sinVerificar;
    for (const auto& par : r.pares) {
        // An incomplete pair counts only as "incompleto", whatever its estado: a pair with estado
        // "igual" and incompleto set adds 1 to incompleto and 0 to igual.
        ++porEstado[par.incompleto ? "incompleto" : par.estado];
        // The earlier findings a pair checked again count as its own.
        porClase["no_encontrados"] += par.todosNoEncontrados();
        porClase["diferentes"] += par.todosDiferentes();
        porClase["duplicados"] += par.todosDuplicados();
        porClase["sobrantes"] += par.todosSobrantes();
        porClase["pendientes"] += par.todosPendientes();
        // Version 1 has no comparison; a pair left uncompared says null.
        auto sumar = [](std::optional<std::uint64_t>& total, const std::optional<std::uint64_t>& n) {
            // A total stays empty until some pair brings a number, so null in the line means no
            // pair was compared; pairs with 3 and with nothing give 3, not null.
            if (n) total = total.value_or(0) + *n;
        };
        sumar(nuevos, par.nuevos);
        sumar(persistentes, par.persistentes);
        sumar(resueltos, par.resueltos);
        sumar(sinVerificar, par.sinVerificar);
    }
    Json pares = Json::object(), hallazgos = Json::object();
    // std::map's operator[] yields 0 for an absent key, so all five states and all five classes
    // are always written, zeros included.
    for (const char* e : estados) pares[e] = porEstado[e];
    for (const char* k : clases) hallazgos[k] = porClase[k];
    auto opcional = [](const std::optional<std::uint64_t>& n) { return n ? Json(*n) : Json(nullptr); };
    // The page reads these names back ("inicio", "clase", "origen", "hallazgos" and the rest);
    // renaming one here needs the same change in fila, grafico and pagina.
    return Json{
        {"carpeta", utf8(c.nombre)},
        {"clase", r.reverificacion() ? "reverificacion" : "revision"},
        {"nocturna", r.nocturna},
        {"inicio", utf8(r.inicio)},
        {"fin", utf8(r.fin)},
        {"origen", utf8(r.origen)},
        {"destino", utf8(r.destino)},
        {"desde", plataforma::textoIso(r.desde)},
        {"hasta", plataforma::textoIso(r.hasta)},
        {"estado_salida", r.estadoSalida},
        {"interrumpido", r.interrumpida},
        {"pares", pares},
        {"hallazgos", hallazgos},
        {"nuevos", opcional(nuevos)},
        {"persistentes", opcional(persistentes)},
        {"resueltos", opcional(resueltos)},
        {"sin_verificar", opcional(sinVerificar)},
        {"comparada_con", textoONulo(r.comparadaCon)},
        {"reverificacion_de", textoONulo(r.reverificacionDe)},
    };
}

// Seconds since 1970 in UTC of an ISO 8601 moment, 2026-12-10T02:00:00-03:00
// (without an offset, taken as UTC).
std::optional<long long> segundosUtc(std::string_view iso) {
    const auto m = leerMomentoIso(iso);
    if (!m) return std::nullopt;
    // With an offset the UTC seconds are used; without one the clock reading itself counts as UTC,
    // so 2026-12-10T02:00:00-03:00 gives the seconds of 05:00 UTC, while 2026-12-10T02:00:00 gives
    // those of 02:00 UTC.
    return m->segundosUtc.value_or(m->segundosLocales);
}

// ---- The page ----

Datos lista() { return Datos(Datos::type::list); }

// Empty when the key is missing, null or not text, so a null "comparada_con" reads as no
// comparison.
std::string texto(const Json& l, const char* clave) {
    const auto it = l.find(clave);
    return it != l.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A count inside the object `grupo` of a line; 0 when the group or the key is missing.
std::uint64_t numero(const Json& l, const char* grupo, const char* clave) {
    const auto it = l.find(grupo);
    return it != l.end() && it->is_object() ? cuenta(*it, clave) : 0;
}

// 10/12/2026 02:00, as the summary page shows a moment.
std::string momentoTexto(const std::string& iso) {
    int a, m, d, h, mi;
    // Only the first five fields are parsed and the offset is ignored, so the moment shows in its
    // own local time: 2026-12-10T02:00:00-03:00 gives 10/12/2026 02:00. Text that does not parse,
    // the empty string included, is returned unchanged.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d", &a, &m, &d, &h, &mi) != 5) return iso;
    char t[32];
    std::snprintf(t, sizeof t, "%02d/%02d/%04d %02d:%02d", d, m, a, h, mi);
    return t;
}

std::string fechaTexto(const std::string& iso) {
    int a, m, d;
    // Only a bare date of exactly ten characters is turned around, 2026-12-10 to 10/12/2026;
    // anything longer or unparsable is shown as stored.
    if (iso.size() != 10 || std::sscanf(iso.c_str(), "%4d-%2d-%2d", &a, &m, &d) != 3) return iso;
    char t[16];
    std::snprintf(t, sizeof t, "%02d/%02d/%04d", d, m, a);
    return t;
}

// A folder name inside a link: every byte but the unreserved ones as %XX, so
// that '#', '?', '%' or a blank in a name still reach the file.
std::string enlace(const std::string& carpetaUtf8) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    // Works on bytes, so a UTF-8 letter becomes two escapes: "Rev 1#" gives Rev%201%23 and é gives
    // %C3%A9.
    for (unsigned char c : carpetaUtf8) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            // High nibble first, then low: '#' is 0x23, written %23.
            r += hex[c >> 4];
            r += hex[c & 15];
        }
    }
    // The link is relative to the page and points at the summary page inside the folder.
    return r + "/resumen.html";
}

// A row's outcome: a class name handed to the template and the words shown to the reader.
struct Estado {
    const char* clase;
    const char* texto;
};

Estado estadoDe(const Json& l) {
    const auto it = l.find("estado_salida");
    // A line without an integer estado_salida is shown as an error rather than left blank.
    if (it == l.end() || !it->is_number_integer()) return {"error", "Sin estado"};
    switch (it->get<long long>()) {
        case 0: return {"igual", "Completa"};
        case 1: return {"diferencias", "Diferencias"};
        case 2: return {"error", "Error"};
        case 3: return {"sinmovimientos", "Sin movimientos"};
        case 130: return {"interrumpida", "Interrumpida"};
        default: return {"error", "Otro estado"};
    }
}

std::string nombreCarpeta(const std::string& rutaUtf8) {
    const auto corte = rutaUtf8.find_last_of("/\\", rutaUtf8.find_last_not_of("/\\"));
    const std::string nombre = corte == std::string::npos ? rutaUtf8 : rutaUtf8.substr(corte + 1);
    return nombre.substr(0, nombre.find_last_not_of("/\\") + 1);
}

std::string formatear(double x) {
    char t[32];
    // Three decimals keep every drawing coordinate in the same short text form.
    std::snprintf(t, sizeof t, "%.3f", x);
    return t;
}

// How long between two moments: "3 días 4 h", "5 h 10 min", "12 min".
std::string lapso(long long segundos) {
    // Negative spans read as 0 min, and the day form drops minutes: 100000 s is 1666 min, 27 h, 1
    // day, so "1 día 3 h".
    const long long minutos = std::max(segundos, 0LL) / 60, horas = minutos / 60, dias = horas / 24;
    if (dias > 0) return plural(static_cast<std::uint64_t>(dias), "día", "días") + " " + std::to_string(horas % 24) + " h";
    if (horas > 0) return std::to_string(horas) + " h " + std::to_string(minutos % 60) + " min";
    return std::to_string(minutos) + " min";
}

// A night without a revision shows as a gap longer than this between two.
constexpr long long huecoMaximo = 26 * 3600;

// One table row from a history line; `hueco` is the text of a missed-night gap before it, empty
// when there is none.
Datos fila(const Json& l, const std::string& hueco) {
    Datos d;
    const std::string inicio = texto(l, "inicio"), fin = texto(l, "fin");
    d.set("hayEnlace", true);
    d.set("hayHueco", !hueco.empty());
    d.set("hueco", hueco);
    d.set("enlace", enlace(texto(l, "carpeta")));
    d.set("carpeta", texto(l, "carpeta"));
    d.set("inicio", momentoTexto(inicio));
    d.set("inicioIso", inicio);
    const auto a = segundosUtc(inicio), b = segundosUtc(fin);
    // A duration is shown only when both moments parse and the end is not before the start.
    d.set("hayDuracion", a && b && *b >= *a);
    d.set("duracion", a && b && *b >= *a ? duracion(static_cast<double>(*b - *a)) : std::string());
    d.set("origen", texto(l, "origen"));
    d.set("destino", texto(l, "destino"));
    d.set("desde", fechaTexto(texto(l, "desde")));
    d.set("hasta", fechaTexto(texto(l, "hasta")));
    const Estado e = estadoDe(l);
    d.set("clase", e.clase);
    d.set("estado", e.texto);

    std::string pares;
    // Only nonzero states are listed, joined by " · ", so 3 igual and 1 error give "3 iguales · 1
    // con error"; a line with no pairs says "ningún par".
    auto parte = [&](const char* clave, std::string_view singular, std::string_view varios) {
        const auto n = numero(l, "pares", clave);
        if (n == 0) return;
        if (!pares.empty()) pares += " · ";
        pares += plural(n, singular, varios);
    };
    parte("igual", "igual", "iguales");
    parte("diferencias", "con diferencias", "con diferencias");
    parte("sin_movimientos", "sin movimientos", "sin movimientos");
    parte("error", "con error", "con error");
    parte("incompleto", "incompleto", "incompletos");
    d.set("pares", pares.empty() ? std::string("ningún par") : pares);

    // Each class shows its count through miles and raises its alert flag only above zero.
    for (const char* c : clases) {
        const auto n = numero(l, "hallazgos", c);
        d.set(c, miles(n));
        d.set(std::string(c) + "Alerta", n > 0);
    }
    // A null or missing comparison count shows "—" and never alerts; sin_verificar is in the line
    // but not in the row.
    for (const char* c : {"nuevos", "persistentes", "resueltos"}) {
        const auto it = l.find(c);
        const bool hay = it != l.end() && it->is_number_unsigned();
        d.set(c, hay ? miles(it->get<std::uint64_t>()) : std::string("—"));
        d.set(std::string(c) + "Alerta", hay && it->get<std::uint64_t>() > 0);
    }
    const std::string comparada = texto(l, "comparada_con"), reverificada = texto(l, "reverificacion_de");
    d.set("hayComparada", !comparada.empty());
    // Only the compared folder's own name is shown, not its full path.
    d.set("comparada", nombreCarpeta(comparada));
    d.set("hayReverificada", !reverificada.empty());
    d.set("reverificada", nombreCarpeta(reverificada));
    return d;
}

// Findings over time, one stacked bar per revision, the newest at the right.
// The drawing stretches to the page's width: a handful of revisions keep
// narrow bars, hundreds become a dense strip.
Datos grafico(const std::vector<Json>& lineas) {
    // At most barrasGrafico lines are drawn, the newest: with 450 lines, desde is 50, and the
    // first 50 are left out of the chart but not out of the table.
    const std::size_t n = std::min(lineas.size(), barrasGrafico);
    const std::size_t desde = lineas.size() - n;
    // The tallest bar's total sets the scale, so that bar reaches the full height of 100 and the
    // others are in proportion.
    std::uint64_t maximo = 0;
    for (std::size_t i = desde; i < lineas.size(); ++i) {
        std::uint64_t total = 0;
        for (const char* c : clases) total += numero(lineas[i], "hallazgos", c);
        maximo = std::max(maximo, total);
    }
    // At least 20 columns wide, so a short history is drawn at the right with empty columns before
    // it; above 200 bars they touch, below that each keeps a 0.2 gap.
    const std::size_t ancho = std::max<std::size_t>(n, 20);
    const double alto = 100, barra = n > 200 ? 1.0 : 0.8;
    Datos barras = lista();
    for (std::size_t k = 0; k < n; ++k) {
        const Json& l = lineas[desde + k];
        // Bar k sits in column ancho - n + k, centred in it: with 5 bars, ancho is 20 and the
        // first bar's x is 15 + 0.1 = 15.1.
        const double x = static_cast<double>(ancho - n + k) + (1 - barra) / 2;
        Datos b;
        std::string titulo = momentoTexto(texto(l, "inicio")) + ": ";
        std::uint64_t total = 0;
        Datos tramos = lista();
        // Segments stack upward from the bottom at y = 100: with maximo 50, a class of 10 is 20
        // high and its top is at y = 80, where the next class starts.
        double base = alto;
        for (const char* c : clases) {
            const auto v = numero(l, "hallazgos", c);
            total += v;
            // Empty classes draw nothing; maximo 0 means every bar is empty, which also keeps the
            // division below from dividing by zero.
            if (v == 0 || maximo == 0) continue;
            const double h = alto * static_cast<double>(v) / static_cast<double>(maximo);
            base -= h;
            Datos t;
            t.set("clase", c);
            t.set("x", formatear(x));
            t.set("y", formatear(base));
            t.set("ancho", formatear(barra));
            t.set("alto", formatear(h));
            tramos.push_back(t);
        }
        titulo += total == 0 ? "sin hallazgos" : plural(total, "hallazgo", "hallazgos");
        // Under the bar, the revision's outcome: a night without findings
        // still shows whether it checked anything.
        const Estado e = estadoDe(l);
        titulo += std::string(" (") + e.texto + ")";
        b.set("titulo", titulo);
        b.set("tramos", tramos);
        b.set("estado", e.clase);
        b.set("x", formatear(x));
        b.set("ancho", formatear(barra));
        barras.push_back(b);
    }
    Datos g;
    g.set("ancho", std::to_string(ancho));
    g.set("barras", barras);
    g.set("maximo", plural(maximo, "hallazgo", "hallazgos"));
    g.set("sinHallazgos", maximo == 0);
    g.set("primera", n ? momentoTexto(texto(lineas[desde], "inicio")) : std::string());
    g.set("ultima", n ? momentoTexto(texto(lineas.back(), "inicio")) : std::string());
    // The first date stands under the first bar, unless the bars of a short
    // history, drawn at the right, leave it no room beside the last date.
    const double margen = 100.0 * static_cast<double>(ancho - n) / static_cast<double>(ancho);
    // The share of the width left empty at the left: 5 bars give 15/20 = 75 %, so the first date
    // is left out, while 6 give 70 % and keep it.
    g.set("margen", formatear(margen));
    g.set("conPrimera", n > 1 && margen <= 70);
    // Tells the page that older revisions exist beyond the chart.
    g.set("recortado", lineas.size() > n);
    g.set("mostradas", std::to_string(n));
    return g;
}

// A folder a killed revision left, or one whose summary could not be
// published: no summary, so no counts and no link.
Datos filaInterrumpida(const CarpetaRevision& c) {
    // Sets the same keys as fila, with dashes for what only a summary would give.
    Datos d;
    const std::string inicio = c.enCurso ? utf8(c.enCurso->inicio) : std::string();
    d.set("hayEnlace", false);
    d.set("hayHueco", false);
    d.set("carpeta", utf8(c.nombre));
    d.set("inicio", inicio.empty() ? std::string("—") : momentoTexto(inicio));
    d.set("inicioIso", inicio);
    d.set("hayDuracion", false);
    d.set("origen", c.enCurso ? utf8(c.enCurso->origen) : std::string("—"));
    d.set("destino", c.enCurso ? utf8(c.enCurso->destino) : std::string("—"));
    d.set("desde", std::string("—"));
    d.set("hasta", std::string("—"));
    // One that ran to its end but could not publish its summary says why.
    const bool terminada = c.enCurso && c.enCurso->terminada();
    // A folder whose en-curso record says it finished shows as an error with that record's
    // message; any other, one without a readable record included, shows as interrupted.
    d.set("clase", terminada ? "error" : "interrumpida");
    d.set("estado", terminada ? "Sin resumen" : "Interrumpida");
    d.set("pares", terminada ? "sin resumen: " + utf8(c.enCurso->mensaje)
                             : std::string("sin resumen: la revisión se cortó antes de escribirlo"));
    for (const char* k :
         {"no_encontrados", "diferentes", "duplicados", "sobrantes", "pendientes", "nuevos", "persistentes", "resueltos"}) {
        d.set(k, std::string("—"));
        d.set(std::string(k) + "Alerta", false);
    }
    d.set("hayComparada", false);
    d.set("hayReverificada", false);
    return d;
}

// `escrita` is the moment taken as now, the new revision's end as actualizarHistorial passes it;
// rows and chart come from `lineas`, oldest first, and the summary-less folders from `catalogo`.
std::string pagina(const std::vector<Json>& lineas, const Catalogo& catalogo, const std::string& escrita) {
    Datos d;
    d.set("cuantas", plural(lineas.size(), "revisión", "revisiones"));
    d.set("hayRevisiones", !lineas.empty());
    d.set("grafico", grafico(lineas));

    // When the latest revision (not a re-check) of each pair of servers
    // ended, and how long before this page was written: a night that did
    // not run shows here, and as a gap in the table.
    const auto ahora = segundosUtc(escrita);
    // Keyed by origin and destination text, so the latest-revisions table comes out sorted by
    // origin, then destination.
    std::map<std::pair<std::string, std::string>, const Json*> ultimas;
    std::vector<std::string> huecos(lineas.size());
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        const Json& l = lineas[i];
        if (texto(l, "clase") != "revision") continue;
        // Lines are in start order, so the pair's previous entry is the revision just before this
        // one: starts two nights apart, 172800 s, exceed 93600, and the row gets "2 días 0 h sin
        // revisión antes de esta".
        const Json*& ultima = ultimas[{texto(l, "origen"), texto(l, "destino")}];
        if (ultima) {
            // The sentinels mark a start that does not parse, and then no gap is reported.
            const long long antes = segundosUtc(texto(*ultima, "inicio")).value_or(LLONG_MAX),
                            esta = segundosUtc(texto(l, "inicio")).value_or(LLONG_MIN);
            if (antes != LLONG_MAX && esta != LLONG_MIN && esta - antes > huecoMaximo)
                huecos[i] = lapso(esta - antes) + " sin revisión antes de esta";
        }
        // Points into `lineas`, which stays unchanged while the page is built.
        ultima = &l;
    }
    Datos datosUltimas = lista();
    for (const auto& [servidores, l] : ultimas) {
        Datos u;
        const auto fin = segundosUtc(texto(*l, "fin"));
        // When either moment does not parse, the span is 0, shown as "0 min" and never late.
        const long long hace = fin && ahora ? *ahora - *fin : 0;
        u.set("origen", servidores.first);
        u.set("destino", servidores.second);
        u.set("fin", momentoTexto(texto(*l, "fin")));
        u.set("finIso", texto(*l, "fin"));
        u.set("hace", lapso(hace));
        u.set("atrasada", hace > huecoMaximo);
        datosUltimas.push_back(u);
    }
    d.set("hayUltimas", !datosUltimas.is_empty_list());
    d.set("ultimas", datosUltimas);
    d.set("escrita", momentoTexto(escrita));

    // Newest first, the folders killed revisions left among them.
    std::vector<std::pair<long long, Datos>> filas;
    // Walked from the end so that history lines go in newest first; a start that does not parse
    // sorts as LLONG_MIN, at the bottom.
    for (std::size_t i = lineas.size(); i-- > 0;)
        filas.emplace_back(segundosUtc(texto(lineas[i], "inicio")).value_or(LLONG_MIN), fila(lineas[i], huecos[i]));
    // Interrupted folders, and folders without a read summary whose record says they finished,
    // also get a row.
    for (const auto& c : catalogo.carpetas)
        if (c.clase == CarpetaRevision::Clase::Interrumpida ||
            (c.clase != CarpetaRevision::Clase::Revision && c.enCurso && c.enCurso->terminada()))
            filas.emplace_back(c.enCurso ? segundosUtc(utf8(c.enCurso->inicio)).value_or(LLONG_MIN) : LLONG_MIN,
                               filaInterrumpida(c));
    // Stable and descending by start: on equal starts, history lines stay before summary-less
    // folders and keep their newest-first order.
    std::stable_sort(filas.begin(), filas.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Datos datosFilas = lista();
    for (auto& [momento, f] : filas) datosFilas.push_back(f);
    d.set("hayFilas", !filas.empty());
    d.set("filas", datosFilas);
    // The template is parsed for each page; a broken one throws logic_error out through
    // actualizarHistorial.
    kainjow::mustache::mustache plantilla{std::string(plantillaIndice)};
    if (!plantilla.is_valid()) throw std::logic_error("plantilla de indice.html: " + plantilla.error_message());
    return plantilla.render(d);
}

// One compact JSON object per line, each ending in a newline; no lines give an empty file.
std::string jsonl(const std::vector<Json>& lineas) {
    std::string r;
    for (const auto& l : lineas) r += l.dump() + "\n";
    return r;
}

}  // namespace

std::string lineaHistorial(const CarpetaRevision& carpeta) { return linea(carpeta).dump(); }

// The end, in UTC seconds, of the latest revision of this server pair that is not a re-check and
// did not end with status 2 or 130; statuses 1 and 3 still count. Empty when there is none.
std::optional<long long> finUltimaCompleta(const Catalogo& catalogo, const std::string& origen,
                                           const std::string& destino) {
    // Once the scheduled revision is marked (--nocturna), a run by hand
    // during the day must not pass for last night's.
    bool hayNocturnas = false;
    // Any nightly revision of the pair, in any folder, narrows the choice to nightly revisions
    // only.
    for (const auto& c : catalogo.carpetas)
        hayNocturnas = hayNocturnas || (c.clase == CarpetaRevision::Clase::Revision && c.revision->nocturna &&
                                        mismoServidor(c.revision->origen, origen) && mismoServidor(c.revision->destino, destino));
    std::optional<long long> r;
    for (const auto& c : catalogo.carpetas) {
        if (c.clase != CarpetaRevision::Clase::Revision) continue;
        const RevisionLeida& v = *c.revision;
        if (v.reverificacion() || !mismoServidor(v.origen, origen) || !mismoServidor(v.destino, destino) ||
            v.estadoSalida == 2 ||
            v.estadoSalida == 130 || (hayNocturnas && !v.nocturna))
            continue;
        // Latest by end, not by start.
        if (!r || v.finUtc > *r) r = v.finUtc;
    }
    return r;
}

// Runs `hacer` on the catalog as read. If the lock is not taken within esperaCerrojo, a warning is
// added and `hacer` runs anyway; the lock object lives until `hacer` has returned.
void conRevisiones(const std::string& padre, const std::function<void(const Catalogo&)>& hacer,
                   std::vector<std::string>& avisos) {
    const plataforma::Cerrojo cerrojo(enCarpeta(padre, "historial.lock"), esperaCerrojo);
    if (!cerrojo.tomado())
        avisos.push_back(ansi("No se obtuvo el cerrojo del historial de ") + padre +
                         ansi(": otra revisión lo tiene tomado. Esta eligió con qué compararse sin él."));
    const Catalogo catalogo = leerCatalogo(padre);
    for (const auto& a : catalogo.avisos) avisos.push_back(a);
    hacer(catalogo);
}

ResultadoHistorial actualizarHistorial(const std::string& padre, const RevisionNueva& nueva,
                                       std::optional<unsigned> conservar,
                                       const std::function<void(const ResultadoHistorial&)>& publicar) {
    ResultadoHistorial r;
    const std::string archivo = enCarpeta(padre, "historial.jsonl"), indice = enCarpeta(padre, "indice.html");
    const plataforma::Cerrojo cerrojo(enCarpeta(padre, "historial.lock"), esperaCerrojo);
    // Without the lock nothing is deleted or written: `publicar` still gets the warning, and
    // finUltimaCompleta stays empty.
    if (!cerrojo.tomado()) {
        r.avisos.push_back(ansi("No se actualizó el historial de ") + padre +
                           ansi(" ni se borraron revisiones antiguas: otra revisión lo tiene tomado, o no se pudo "
                                "crear historial.lock."));
        if (publicar) publicar(r);
        return r;
    }
    Catalogo catalogo = leerCatalogo(padre);
    r.avisos = catalogo.avisos;
    // Old revisions are deleted only when a number to keep was given and the parent folder could
    // be read; paraBorrar chooses which.
    if (conservar && catalogo.leido) {
        for (const CarpetaRevision* c : paraBorrar(catalogo, nueva, *conservar)) {
            // What lies there now: the folder is not in use and still holds
            // the same whole revision.
            std::string error;
            // Each candidate is checked again just before deleting: its summary still reads, its
            // revision lock is not held, and its identity and start are those seen when it was
            // chosen.
            const auto ahora = leerRevision(c->ruta, error);
            if (!ahora || plataforma::archivoBloqueado(enCarpeta(c->ruta, archivoCerrojoRevision)) ||
                plataforma::identidad(c->ruta) != c->identidad || ahora->inicio != c->revision->inicio) {
                r.avisos.push_back(ansi("No se borró la revisión antigua ") + c->ruta +
                                   ansi(": cambió mientras se decidía qué borrar."));
                continue;
            }
            if (plataforma::borrarCarpeta(c->ruta, error)) r.borradas.push_back(c->ruta);
            else r.avisos.push_back(ansi("No se pudo borrar la revisión antigua ") + c->ruta + ": " + plataforma::conPunto(error));
        }
        // Deleted folders, and any that vanished meanwhile, leave the catalog so the page does not
        // list them.
        std::erase_if(catalogo.carpetas, [&](const CarpetaRevision& c) {
            return std::find(r.borradas.begin(), r.borradas.end(), c.ruta) != r.borradas.end() ||
                   !plataforma::existe(c.ruta);
        });
    }
    // `publicar` learns of deletions and warnings before the page is written; finUltimaCompleta is
    // not set yet at that point.
    if (publicar) publicar(r);

    // The new revision as its summary now reads; none when it could not be written.
    const auto propia = plataforma::identidad(nueva.carpeta);
    // The catalog may have read the new folder in any state, so each entry with its identity is
    // dropped and the folder read afresh; without an identity nothing is dropped or added.
    std::erase_if(catalogo.carpetas, [&](const CarpetaRevision& c) { return propia && c.identidad == propia; });
    if (propia) {
        CarpetaRevision c;
        c.ruta = nueva.carpeta;
        c.nombre = nombreCarpeta(nueva.carpeta);
        c.identidad = propia;
        std::string error;
        // Assigns and tests: a readable summary makes it a full revision.
        if ((c.revision = leerRevision(nueva.carpeta, error))) {
            c.clase = CarpetaRevision::Clase::Revision;
            catalogo.carpetas.push_back(std::move(c));
        } else if (std::string bytes; plataforma::leerArchivo(enCarpeta(nueva.carpeta, archivoEnCurso), bytes)) {
            // It ran to its end without a summary: the page says so, and why.
            c.enCurso = leerEnCurso(bytes);
            c.clase = CarpetaRevision::Clase::Ilegible;
            // Listed, as Ilegible, only when its record says it finished.
            if (c.enCurso && c.enCurso->terminada()) catalogo.carpetas.push_back(std::move(c));
        }
    }
    // Computed before the read check, so callers get it even when the history is not rewritten.
    r.finUltimaCompleta = finUltimaCompleta(catalogo, nueva.origen, nueva.destino);
    if (!catalogo.leido) {
        r.avisos.push_back(ansi("No se pudo leer la carpeta ") + padre + ansi(": el historial no se actualizó."));
        return r;
    }

    std::vector<const CarpetaRevision*> revisiones;
    for (const auto& c : catalogo.carpetas)
        if (c.clase == CarpetaRevision::Clase::Revision) revisiones.push_back(&c);
    // Oldest first by UTC start, the name breaking ties, so the history file and the chart end
    // with the newest revision.
    std::stable_sort(revisiones.begin(), revisiones.end(), [](const CarpetaRevision* a, const CarpetaRevision* b) {
        return std::tie(a->revision->inicioUtc, a->nombre) < std::tie(b->revision->inicioUtc, b->nombre);
    });
    std::vector<Json> lineas;
    for (const auto* c : revisiones) lineas.push_back(linea(*c));
    std::string error;
    // The page takes the new revision's end as now for its how-long-ago column.
    const bool escritoIndice = plataforma::publicarArchivo(indice, pagina(lineas, catalogo, nueva.fin), error);
    if (!escritoIndice) r.avisos.push_back(ansi("No se pudo escribir ") + indice + ": " + plataforma::conPunto(error));
    // Written even when the page failed; `error` is reused and then holds this write's reason.
    const bool escritoHistorial = plataforma::publicarArchivo(archivo, jsonl(lineas), error);
    if (!escritoHistorial) r.avisos.push_back(ansi("No se pudo escribir ") + archivo + ": " + plataforma::conPunto(error));
    // True only when both files were written.
    r.escrito = escritoIndice && escritoHistorial;
    return r;
}

}  // namespace autorep::conciliacion
