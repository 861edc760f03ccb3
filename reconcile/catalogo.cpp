#include "reconcile/catalogo.h"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "platform/bloqueo.h"
#include "platform/cp1252.h"
#include "platform/motivos.h"
#include "platform/rutas.h"

namespace autorep::conciliacion {

namespace {

using plataforma::ansi;

std::string enCarpeta(const std::string& carpeta, std::string_view nombre) {
    return plataforma::rutaArchivo(carpeta, "\\" + std::string(nombre));
}

// Newest first: by when each began, then ended, then by name (a default
// name gets -2, -3... within its second).
bool masNueva(const RevisionLeida& a, const std::string& nombreA, const RevisionLeida& b, const std::string& nombreB) {
    return std::make_tuple(a.inicioUtc, a.finUtc, nombreA.size(), std::string_view(nombreA)) >
           std::make_tuple(b.inicioUtc, b.finUtc, nombreB.size(), std::string_view(nombreB));
}

}  // namespace

std::string textoEnCurso(const EnCurso& e) {
    nlohmann::ordered_json bases = nlohmann::ordered_json::array();
    for (const auto& b : e.bases) bases.push_back(plataforma::cp1252AUtf8(b));
    nlohmann::ordered_json j{{"inicio", plataforma::cp1252AUtf8(e.inicio)},
                             {"origen", plataforma::cp1252AUtf8(e.origen)},
                             {"destino", plataforma::cp1252AUtf8(e.destino)},
                             {"bases", bases}};
    if (e.terminada()) {
        j["fin"] = plataforma::cp1252AUtf8(e.fin);
        j["mensaje"] = plataforma::cp1252AUtf8(e.mensaje);
    }
    return j.dump(2) + "\n";
}

std::optional<EnCurso> leerEnCurso(std::string_view bytes) {
    const auto j = nlohmann::json::parse(bytes, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    EnCurso e;
    for (auto [clave, destino] : {std::pair{"inicio", &e.inicio}, {"origen", &e.origen}, {"destino", &e.destino}}) {
        const auto it = j.find(clave);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        *destino = plataforma::utf8ACp1252(it->get<std::string>());
    }
    for (auto [clave, destino] : {std::pair{"fin", &e.fin}, {"mensaje", &e.mensaje}}) {
        const auto it = j.find(clave);
        if (it == j.end()) continue;
        if (!it->is_string()) return std::nullopt;
        *destino = plataforma::utf8ACp1252(it->get<std::string>());
    }
    if (const auto it = j.find("bases"); it != j.end()) {
        if (!it->is_array()) return std::nullopt;
        for (const auto& b : *it) {
            if (!b.is_string()) return std::nullopt;
            e.bases.push_back(plataforma::utf8ACp1252(b.get<std::string>()));
        }
    }
    return e;
}

namespace {

// "host[/puerto]:ruta" with the host in small letters and the default port
// dropped; a local path (or "C:\\...", a drive letter) as it is.
std::string servidorNormal(std::string_view t) {
    const auto dosPuntos = t.find(':');
    if (dosPuntos == std::string_view::npos || dosPuntos < 2) return std::string(t);
    std::string anfitrion(t.substr(0, dosPuntos));
    if (anfitrion.size() > 5 && anfitrion.compare(anfitrion.size() - 5, 5, "/3050") == 0)
        anfitrion.resize(anfitrion.size() - 5);
    for (char& c : anfitrion)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return anfitrion + std::string(t.substr(dosPuntos));
}

}  // namespace

bool mismoServidor(std::string_view a, std::string_view b) { return servidorNormal(a) == servidorNormal(b); }

Catalogo leerCatalogo(const std::string& padre) {
    Catalogo c;
    c.padre = padre;
    std::vector<std::string> nombres, omitidas;
    c.leido = plataforma::carpetasEn(padre, nombres, &omitidas);
    if (!c.leido) {
        c.avisos.push_back(ansi("No se pudo leer la carpeta de revisiones ") + padre + ".");
        return c;
    }
    for (const auto& o : omitidas)
        c.avisos.push_back(ansi("Se pasó por alto la carpeta \"") + o + ansi("\" de ") + padre +
                           ansi(": su nombre no es texto que este programa escriba; no es una de sus revisiones."));
    std::sort(nombres.begin(), nombres.end());
    for (const auto& nombre : nombres) {
        CarpetaRevision cr;
        cr.nombre = nombre;
        cr.ruta = enCarpeta(padre, nombre);
        const std::string resumen = enCarpeta(cr.ruta, "resumen.json"), cerrojo = enCarpeta(cr.ruta, archivoCerrojoRevision);
        const bool conResumen = plataforma::existe(resumen);
        // A folder with neither was not made by a revision.
        if (!conResumen && !plataforma::existe(cerrojo)) continue;
        cr.identidad = plataforma::identidad(cr.ruta);
        cr.enUso = plataforma::archivoBloqueado(cerrojo);
        if (conResumen) {
            std::string error;
            cr.revision = leerRevision(cr.ruta, error);
            cr.clase = cr.revision ? CarpetaRevision::Clase::Revision : CarpetaRevision::Clase::Ilegible;
            if (!cr.revision)
                c.avisos.push_back(ansi("La carpeta ") + cr.ruta + ansi(" no cuenta como revisión: ") + plataforma::conPunto(error));
        } else {
            cr.clase = cr.enUso ? CarpetaRevision::Clase::EnCurso : CarpetaRevision::Clase::Interrumpida;
        }
        if (std::string bytes; !cr.revision && plataforma::leerArchivo(enCarpeta(cr.ruta, archivoEnCurso), bytes))
            cr.enCurso = leerEnCurso(bytes);
        c.carpetas.push_back(std::move(cr));
    }
    return c;
}

std::optional<Base> baseDe(const Catalogo& catalogo, const ClavePar& clave, const std::string& origen,
                           const std::string& destino, long long inicioMs,
                           const std::vector<const RevisionLeida*>& descartadas) {
    // A pair compared with an earlier revision carried that one's open
    // findings on; one that was not (--sin-comparar, a list that could not
    // be read) holds only its own range's, and a later one that took it for
    // its base would forget the rest. Such a pair is a base only when no
    // pair compared in a chain is there, and then the oldest: the start of
    // the history.
    std::optional<Base> mejor, primera;
    const std::string *nombreMejor = nullptr, *nombrePrimera = nullptr;
    for (const auto& c : catalogo.carpetas) {
        if (c.clase != CarpetaRevision::Clase::Revision) continue;
        const RevisionLeida& r = *c.revision;
        if (std::find(descartadas.begin(), descartadas.end(), &r) != descartadas.end()) continue;
        if (r.reverificacion() || !mismoServidor(r.origen, origen) || !mismoServidor(r.destino, destino) ||
            r.finMs >= inicioMs)
            continue;
        const auto par = std::find_if(r.pares.begin(), r.pares.end(), [&](const ParLeido& p) {
            return p.compania == clave.compania && p.companiaDestino == clave.companiaDestino && p.tipo == clave.tipo;
        });
        if (par == r.pares.end() || !par->completo()) continue;
        if (par->comparadaCon.empty()) {
            if (primera && masNueva(r, c.nombre, *primera->revision, *nombrePrimera)) continue;
            primera = Base{&r, &*par};
            nombrePrimera = &c.nombre;
            continue;
        }
        if (mejor && !masNueva(r, c.nombre, *mejor->revision, *nombreMejor)) continue;
        mejor = Base{&r, &*par};
        nombreMejor = &c.nombre;
    }
    return mejor ? mejor : primera;
}

std::vector<const CarpetaRevision*> paraBorrar(const Catalogo& catalogo, const RevisionNueva& nueva,
                                               unsigned conservar) {
    const auto propia = plataforma::identidad(nueva.carpeta);
    std::vector<plataforma::Identidad> protegidas;
    auto proteger = [&](const std::vector<std::string>& carpetas) {
        for (const auto& carpeta : carpetas)
            if (const auto id = plataforma::identidad(carpeta)) protegidas.push_back(*id);
    };
    proteger(nueva.nombradas);
    // What the next revision of each pair of these servers would compare
    // with, this one's pairs or not: a pair this revision did not run (a
    // run by hand of one company) still needs the list that carries its
    // open findings.
    std::vector<ClavePar> claves;
    for (const auto& c : catalogo.carpetas) {
        if (c.clase != CarpetaRevision::Clase::Revision || !mismoServidor(c.revision->origen, nueva.origen) ||
            !mismoServidor(c.revision->destino, nueva.destino))
            continue;
        for (const auto& p : c.revision->pares)
            if (std::none_of(claves.begin(), claves.end(), [&](const ClavePar& k) {
                    return k.compania == p.compania && k.companiaDestino == p.companiaDestino && k.tipo == p.tipo;
                }))
                claves.push_back({p.compania, p.companiaDestino, p.tipo});
    }
    for (const auto& k : claves)
        if (std::none_of(nueva.completos.begin(), nueva.completos.end(),
                         [&](const ClavePar& c) {
                             return c.compania == k.compania && c.companiaDestino == k.companiaDestino &&
                                    c.tipo == k.tipo;
                         }))
            if (const auto base = baseDe(catalogo, k, nueva.origen, nueva.destino, nueva.inicioMs))
                proteger({base->revision->carpeta});
    for (const auto& c : catalogo.carpetas) {
        // What a revision at work, or one not earlier than this, compares
        // with: it may not have said so in a summary yet.
        if (c.revision && (c.enUso || c.revision->finMs >= nueva.inicioMs)) proteger(c.revision->nombradas());
        if (c.enUso && c.enCurso) proteger(c.enCurso->bases);
    }
    // The revisions of these two servers, newest first; the new one counts.
    struct Fila {
        const CarpetaRevision* carpeta;  // null: the new one
        long long inicio, fin;
        std::string_view nombre;
    };
    std::vector<Fila> filas = {{nullptr, nueva.inicioUtc, nueva.inicioUtc, {}}};
    for (const auto& c : catalogo.carpetas) {
        if (c.clase != CarpetaRevision::Clase::Revision || !mismoServidor(c.revision->origen, nueva.origen) ||
            !mismoServidor(c.revision->destino, nueva.destino) || (propia && c.identidad == propia))
            continue;
        filas.push_back({&c, c.revision->inicioUtc, c.revision->finUtc, c.nombre});
    }
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) {
        return std::make_tuple(a.inicio, a.fin, a.nombre.size(), a.nombre) >
               std::make_tuple(b.inicio, b.fin, b.nombre.size(), b.nombre);
    });
    std::vector<const CarpetaRevision*> r;
    for (std::size_t i = conservar; i < filas.size(); ++i) {
        const CarpetaRevision* c = filas[i].carpeta;
        if (!c || c->enUso || !c->identidad || c->revision->finMs >= nueva.inicioMs ||
            std::find(protegidas.begin(), protegidas.end(), *c->identidad) != protegidas.end())
            continue;
        r.push_back(c);
    }
    return r;
}

}  // namespace autorep::conciliacion
