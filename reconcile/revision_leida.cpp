/*
 * Reads an earlier revision's resumen.json and rejects anything that is not a whole summary of a
 * supported version. The bytes are parsed without exceptions, and a version out of range is turned
 * away before any other check. `leer` then walks the object through `Campos`, which checks each
 * field's presence, type and range and throws `Invalido` at the first field that fails. `leerPar`
 * fills each pair, after which sums over the pairs are held within cuentaMaxima. `leerResumen`
 * turns `Invalido` into the error text, and `leerRevision` first fetches the bytes from the
 * folder. Texts are converted from UTF-8 to Windows-1252 as they are read.
 */
#include "reconcile/revision_leida.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/cp1252.h"
#include "platform/rutas.h"
#include "platform/sistema.h"
#include "reconcile/formato.h"

namespace autorep::conciliacion {

namespace {

using nlohmann::json;

std::optional<plataforma::Fecha> fechaIso(const std::string& t) {
    plataforma::Fecha f;
    unsigned mes = 0, dia = 0;
    char resto = 0;
    // sscanf must fill exactly three fields. A fourth character after the day fills `resto`, so
    // the call returns 4 and the text is rejected. Month and day are read as unsigned and then
    // checked by fechaValida.
    if (t.size() != 10 || std::sscanf(t.c_str(), "%d-%u-%u%c", &f.anio, &mes, &dia, &resto) != 3) return std::nullopt;
    f.mes = mes;
    f.dia = dia;
    if (!plataforma::fechaValida(f)) return std::nullopt;
    return f;
}

// A findings file named relative to its revision: "EMPRESA/hallazgos21.jsonl".
// Only a file inside a company folder of that revision is taken.
std::optional<std::string> rutaHallazgos(const std::string& carpeta, const std::string& relativa) {
    const auto barra = relativa.find('/');
    // There must be exactly one slash, and not as the first character. "EMPRESA/" leaves an empty
    // name, which the next check turns away.
    if (barra == std::string::npos || barra == 0 || relativa.find('/', barra + 1) != std::string::npos) return std::nullopt;
    const std::string compania = relativa.substr(0, barra), nombre = relativa.substr(barra + 1);
    // Each part may not be empty, "." or "..", and may hold no backslash or colon. The result
    // therefore cannot climb out of the folder or name another drive.
    for (const auto& parte : {compania, nombre})
        if (parte.empty() || parte == "." || parte == ".." || parte.find('\\') != std::string::npos ||
            parte.find(':') != std::string::npos)
            return std::nullopt;
    // Joins the parts as carpeta\compania\nombre.
    return plataforma::rutaArchivo(plataforma::rutaArchivo(carpeta, "\\" + compania), "\\" + nombre);
}

// Why a summary is not taken: the first field that fails the rule.
class Invalido {
public:
    explicit Invalido(std::string motivo) : motivo(std::move(motivo)) {}
    std::string motivo;
};

// The fields of one JSON object, each read with its type and range, or Invalido.
class Campos {
public:
    // Holds a reference to the JSON, which must outlive this object. A value that is not an object
    // throws here, so later lookups always run on an object.
    Campos(const json& objeto, std::string donde) : o_(objeto), donde_(std::move(donde)) {
        if (!o_.is_object()) fallar("no es un objeto");
    }
    const json* buscar(const char* k) const {
        const auto it = o_.find(k);
        return it == o_.end() ? nullptr : &*it;
    }
    // The reasons are written in UTF-8 here, and go out as program text.
    [[noreturn]] void fallar(const std::string& por) const { throw Invalido(donde_ + ": " + plataforma::ansi(por)); }
    [[noreturn]] void fallar(const char* k, const char* por) const {
        throw Invalido(donde_ + ", " + k + ": " + plataforma::ansi(por));
    }

    std::string texto(const char* k) const {
        const json* v = buscar(k);
        if (!v) fallar(k, "falta");
        if (!v->is_string()) fallar(k, "no es un texto");
        return plataforma::utf8ACp1252(v->get<std::string>());
    }
    // A text that may be null or absent: empty then.
    std::string textoONulo(const char* k) const {
        const json* v = buscar(k);
        if (!v || v->is_null()) return {};
        if (!v->is_string()) fallar(k, "no es un texto");
        return plataforma::utf8ACp1252(v->get<std::string>());
    }
    // The default applies only when the key is absent. A key that is present with null still
    // fails.
    bool logico(const char* k, std::optional<bool> omision = std::nullopt) const {
        const json* v = buscar(k);
        if (!v && omision) return *omision;
        if (!v) fallar(k, "falta");
        if (!v->is_boolean()) fallar(k, "no es verdadero ni falso");
        return v->get<bool>();
    }
    std::int64_t entero(const char* k, std::int64_t minimo, std::int64_t maximo,
                        std::optional<std::int64_t> omision = std::nullopt) const {
        const json* v = buscar(k);
        if (!v && omision) return *omision;
        if (!v) fallar(k, "falta");
        // An unsigned above the signed range would come back negative.
        if (!v->is_number_integer() ||
            (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(maximo)))
            fallar(k, "no es un entero en su rango");
        const auto n = v->get<std::int64_t>();
        if (n < minimo || n > maximo) fallar(k, "fuera de rango");
        return n;
    }
    std::uint64_t cuenta(const char* k) const {
        // Counts run from 0 to cuentaMaxima.
        return static_cast<std::uint64_t>(entero(k, 0, static_cast<std::int64_t>(cuentaMaxima)));
    }
    // Null and absent both read as "none". Any other value must be a count in range.
    std::optional<std::uint64_t> cuentaONula(const char* k) const {
        const json* v = buscar(k);
        if (!v || v->is_null()) return std::nullopt;
        return cuenta(k);
    }
    // A moment as the program writes them, with its offset: seconds since 1970 in UTC.
    long long momento(const char* k, std::string& texto) const {
        texto = this->texto(k);
        const auto m = leerMomentoIso(texto);
        if (!m || !m->segundosUtc) fallar(k, "no es un momento con su zona");
        return *m->segundosUtc;
    }
    plataforma::Fecha fecha(const char* k) const {
        const auto f = fechaIso(texto(k));
        if (!f) fallar(k, "no es una fecha AAAA-MM-DD");
        return *f;
    }
    const json& lista(const char* k, bool requerida) const {
        // A shared empty array lets callers iterate over an optional list that is absent.
        static const json vacia = json::array();
        const json* v = buscar(k);
        if (!v && !requerida) return vacia;
        if (!v) fallar(k, "falta");
        if (!v->is_array()) fallar(k, "no es una lista");
        return *v;
    }
    // Only validates the value, which is then discarded. Null or absent passes; a negative,
    // infinite or non-numeric value fails.
    void numeroONulo(const char* k) const {
        const json* v = buscar(k);
        if (v && !v->is_null() && (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 0))
            fallar(k, "no es un número");
    }

private:
    const json& o_;
    std::string donde_;
};

ParLeido leerPar(const json& p, const std::string& carpeta, std::size_t n, bool comoSinRevisar,
                 const std::string& comparadaCon) {
    // `n` is zero-based, while the reason names the entry one-based, so the first entry reads
    // "resultados 1".
    const Campos c(p, (comoSinRevisar ? "sin_revisar " : "resultados ") + std::to_string(n + 1));
    ParLeido par;
    par.compania = c.texto("compania");
    par.companiaDestino = c.texto("compania_destino");
    par.tipo = c.entero("tipo", std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    // An unreviewed pair carries only its identity, so nothing else is read.
    if (comoSinRevisar) return par;
    par.nombreCompania = c.textoONulo("nombre_compania");
    par.estado = c.texto("estado");
    // The accepted words are the four that palabraEstado writes.
    if (par.estado != "igual" && par.estado != "diferencias" && par.estado != "sin_movimientos" && par.estado != "error")
        c.fallar("estado", "no es un estado de un par");
    // Absent means the pair ran to its end.
    par.incompleto = c.logico("incompleto", false);
    par.registros = c.cuenta("registros");
    par.lineas = c.cuenta("lineas");
    par.iguales = c.cuenta("iguales");
    par.diferentes = c.cuenta("diferentes");
    par.noEncontrados = c.cuenta("no_encontrados");
    par.pendientes = c.cuenta("pendientes");
    par.duplicados = c.cuenta("duplicados");
    par.sinOrigen = c.cuenta("sin_origen");
    par.nuevos = c.cuentaONula("nuevos");
    par.persistentes = c.cuentaONula("persistentes");
    par.resueltos = c.cuentaONula("resueltos");
    par.sinVerificar = c.cuentaONula("sin_verificar");
    // Null where deletions were not checked.
    par.borrados = c.cuentaONula("borrados");
    par.sobrantes = c.cuentaONula("sobrantes");
    // These fields are validated for their type, but their values are not kept.
    for (const char* k : {"error", "reporte", "total_origen", "total_destino"}) c.textoONulo(k);
    c.logico("totales_exactos", true);
    c.numeroONulo("segundos");
    // A named findings file must resolve inside a company folder of this revision, or the whole
    // summary is rejected.
    if (const auto h = c.textoONulo("hallazgos"); !h.empty()) {
        const auto ruta = rutaHallazgos(carpeta, h);
        if (!ruta) c.fallar("hallazgos", "no es un archivo dentro de la revisión");
        par.hallazgos = *ruta;
    }
    // A null or absent entry means nothing was carried.
    if (const json* a = c.buscar("arrastrados"); a && !a->is_null()) {
        const Campos x(*a, (comoSinRevisar ? "sin_revisar " : "resultados ") + std::to_string(n + 1) + ", arrastrados");
        ParLeido::Arrastre r;
        r.documentos = x.cuenta("documentos");
        r.registros = x.cuenta("registros");
        r.lineas = x.cuenta("lineas");
        r.iguales = x.cuenta("iguales");
        r.diferentes = x.cuenta("diferentes");
        r.noEncontrados = x.cuenta("no_encontrados");
        r.pendientes = x.cuenta("pendientes");
        r.duplicados = x.cuenta("duplicados");
        r.sinOrigen = x.cuenta("sin_origen");
        r.sobrantes = x.cuentaONula("sobrantes");
        x.textoONulo("reporte");
        x.numeroONulo("segundos");
        par.arrastre = r;
    }
    // Written per pair since revisions compare pair by pair; before, the
    // revision's own comparada_con held for every pair it compared.
    if (c.buscar("comparada_con")) par.comparadaCon = c.textoONulo("comparada_con");
    else if (par.nuevos) par.comparadaCon = comparadaCon;
    return par;
}

RevisionLeida leer(const json& j, const std::string& carpeta) {
    const Campos c(j, "resumen.json");
    RevisionLeida r;
    r.carpeta = carpeta;
    // Versions from 1 to versionResumen are accepted.
    r.version = static_cast<int>(c.entero("version", 1, versionResumen));
    r.inicioUtc = c.momento("inicio", r.inicio);
    r.finUtc = c.momento("fin", r.fin);
    // Both moments are compared in UTC seconds, so different offsets still order correctly.
    if (r.finUtc < r.inicioUtc) c.fallar("fin", "es anterior al inicio");
    r.origen = c.texto("origen");
    r.destino = c.texto("destino");
    r.desde = c.fecha("desde");
    r.hasta = c.fecha("hasta");
    if (r.hasta < r.desde) c.fallar("hasta", "es anterior a desde");
    // An absent margin reads as 0.
    r.margenMinutos = static_cast<int>(c.entero("margen_minutos", 0, 5256000, 0));
    // An absent tolerance reads as "0"; a present one must be text.
    r.tolerancia = c.buscar("tolerancia") ? c.texto("tolerancia") : "0";
    r.estadoSalida = static_cast<int>(c.entero("estado_salida", 0, 130));
    // Only 0 to 3 and 130 are accepted, the values of the salida constants.
    if (r.estadoSalida > 3 && r.estadoSalida != 130) c.fallar("estado_salida", "no es un estado de salida");
    r.interrumpida = c.logico("interrumpido");
    // The flag must match the status: true exactly when the status is 130.
    if (r.interrumpida != (r.estadoSalida == 130)) c.fallar("interrumpido", "no concuerda con estado_salida");
    c.textoONulo("mensaje");
    c.textoONulo("ahora_origen");
    r.comparadaCon = c.textoONulo("comparada_con");
    r.reverificacionDe = c.textoONulo("reverificacion_de");
    // Every element of both lists is checked as text before the copy below, so get<std::string>
    // there finds only strings.
    for (const char* k : {"avisos", "borradas"})
        for (const auto& t : c.lista(k, false))
            if (!t.is_string()) c.fallar(k, "tiene algo que no es un texto");
    for (const auto& t : c.lista("borradas", false)) r.borradas.push_back(plataforma::utf8ACp1252(t.get<std::string>()));
    const auto& resultados = c.lista("resultados", true);
    // The results list is required, even when it is empty.
    for (std::size_t i = 0; i < resultados.size(); ++i)
        r.pares.push_back(leerPar(resultados[i], carpeta, i, false, r.comparadaCon));
    // The history adds each count over the pairs: the sums stay in range too.
    const std::pair<const char*, std::uint64_t ParLeido::*> cuentas[] = {
        {"registros", &ParLeido::registros},   {"lineas", &ParLeido::lineas},
        {"iguales", &ParLeido::iguales},       {"diferentes", &ParLeido::diferentes},
        {"no_encontrados", &ParLeido::noEncontrados}, {"pendientes", &ParLeido::pendientes},
        {"duplicados", &ParLeido::duplicados}, {"sin_origen", &ParLeido::sinOrigen}};
    // Each count is at most 10^18 and the sum is checked after every addition, so it never goes
    // above 2×10^18 and cannot wrap a uint64.
    for (const auto& [nombre, campo] : cuentas) {
        std::uint64_t suma = 0;
        for (const auto& p : r.pares)
            if ((suma += p.*campo) > cuentaMaxima) c.fallar(nombre, "su suma sobre los pares está fuera de rango");
    }
    // And so do the findings of each kind with the carried ones added.
    const std::pair<const char*, std::uint64_t (ParLeido::*)() const> todos[] = {
        {"diferentes", &ParLeido::todosDiferentes},   {"no_encontrados", &ParLeido::todosNoEncontrados},
        {"pendientes", &ParLeido::todosPendientes},   {"duplicados", &ParLeido::todosDuplicados},
        {"sobrantes", &ParLeido::todosSobrantes}};
    // Each total here adds two counts of at most 10^18. The running sum therefore stays under
    // 3×10^18 before it fails, still well inside uint64.
    for (const auto& [nombre, cuenta] : todos) {
        std::uint64_t suma = 0;
        for (const auto& p : r.pares)
            if ((suma += (p.*cuenta)()) > cuentaMaxima)
                c.fallar(nombre, "su suma sobre los pares, con los hallazgos arrastrados, está fuera de rango");
    }
    const std::pair<const char*, std::optional<std::uint64_t> ParLeido::*> comparadas[] = {
        {"nuevos", &ParLeido::nuevos}, {"persistentes", &ParLeido::persistentes},
        {"resueltos", &ParLeido::resueltos}, {"sin_verificar", &ParLeido::sinVerificar},
        {"borrados", &ParLeido::borrados},   {"sobrantes", &ParLeido::sobrantes}};
    // A pair with no value adds 0.
    for (const auto& [nombre, campo] : comparadas) {
        std::uint64_t suma = 0;
        for (const auto& p : r.pares)
            if ((suma += (p.*campo).value_or(0)) > cuentaMaxima)
                c.fallar(nombre, "su suma sobre los pares está fuera de rango");
    }
    // The unreviewed list is optional. Its entries are read as identity only, with no comparison
    // folder.
    const auto& sinRevisar = c.lista("sin_revisar", false);
    for (std::size_t i = 0; i < sinRevisar.size(); ++i)
        r.sinRevisar.push_back(leerPar(sinRevisar[i], carpeta, i, true, {}));
    return r;
}

}  // namespace

// The revision-wide folders come first, then each pair's own. Empty ones are skipped, and repeats
// are not removed.
std::vector<std::string> RevisionLeida::nombradas() const {
    std::vector<std::string> r;
    for (const std::string* c : {&comparadaCon, &reverificacionDe})
        if (!c->empty()) r.push_back(*c);
    for (const auto& p : pares)
        if (!p.comparadaCon.empty()) r.push_back(p.comparadaCon);
    return r;
}

std::optional<RevisionLeida> leerResumen(std::string_view bytes, const std::string& carpeta, std::string& error) {
    // Parsing without exceptions marks bad or truncated JSON as discarded instead of throwing.
    const json j = json::parse(bytes, nullptr, false);
    if (j.is_discarded()) {
        error = plataforma::ansi("no es JSON entero");
        return std::nullopt;
    }
    if (j.is_object()) {
        const auto v = j.find("version");
        // A version out of range gets its own reason here, before field checks would report some
        // other field. A version that is not an integer is left for leer to reject.
        if (v != j.end() && v->is_number_integer() && (v->get<std::int64_t>() > versionResumen || v->get<std::int64_t>() < 1)) {
            error = plataforma::ansi("es de otra versión (") + v->dump() + ")";
            return std::nullopt;
        }
    }
    // Only Invalido is caught.
    try {
        return leer(j, carpeta);
    } catch (const Invalido& e) {
        error = plataforma::ansi("no es un resumen completo de una revisión (") + e.motivo + ")";
        return std::nullopt;
    }
}

std::optional<RevisionLeida> leerRevision(const std::string& carpeta, std::string& error) {
    const std::string ruta = plataforma::rutaArchivo(carpeta, "\\resumen.json");
    std::string bytes;
    // The file's existence is checked before reading, so a missing summary and an unreadable one
    // give different reasons.
    if (!plataforma::existe(ruta)) {
        error = plataforma::ansi("no hay resumen.json en ") + carpeta;
        return std::nullopt;
    }
    if (!plataforma::leerArchivo(ruta, bytes)) {
        error = plataforma::ansi("no se pudo leer ") + ruta;
        return std::nullopt;
    }
    auto r = leerResumen(bytes, carpeta, error);
    // A rejected summary's reason is prefixed with its path. The read failures above already name
    // it.
    if (!r) error = ruta + " " + error;
    return r;
}

}  // namespace autorep::conciliacion
