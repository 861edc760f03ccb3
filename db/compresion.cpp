#include "db/compresion.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/cp1252.h"
#include "platform/texto.h"

namespace autorep::bd {

namespace {

// What the process knows of each server it reaches.
struct Enlace {
    std::optional<Decision> decision;  // auto's, once the link is measured
    std::optional<bool> aceptada;      // the server took compression when asked
    bool avisado = false;
    EleccionCompresion eleccion;
};

struct Estado {
    std::mutex mutex;
    Compresion porDefecto = Compresion::Auto;
    std::map<std::string, Enlace> enlaces;
    std::function<void(const std::string&)> aviso;
};

Estado& estado() {
    static Estado e;
    return e;
}

std::string milisegundos(std::chrono::microseconds d) {
    char t[32];
    std::snprintf(t, sizeof t, "%.1f", static_cast<double>(d.count()) / 1000.0);
    return t;
}

std::string megabitsTexto(double m) {
    char t[32];
    std::snprintf(t, sizeof t, m < 10 ? "%.1f" : "%.0f", m);
    return t;
}

// The notice for the error log, once per server: what auto turned on, or
// what a server did not take. Called with the mutex held; the notice itself
// goes out after it is released.
std::string avisoDe(Enlace& e, const std::string& servidor) {
    if (e.avisado || !e.aceptada) return {};
    const auto& el = e.eleccion;
    if (*e.aceptada && el.pedida != Compresion::Auto) return {};
    e.avisado = true;
    if (*e.aceptada)
        return plataforma::ansi("Compresión del protocolo activada para el servidor ") + servidor + " (" + el.motivo +
               plataforma::ansi("): el servidor la aceptó.");
    return plataforma::ansi("El servidor ") + servidor +
           plataforma::ansi(" no aceptó la compresión del protocolo (pedida: ") + textoCompresion(el.pedida) +
           (el.pedida == Compresion::Auto ? ", " + el.motivo : std::string()) +
           plataforma::ansi("): sus conexiones siguen sin comprimir.");
}

}  // namespace

std::optional<Compresion> leerCompresion(std::string_view texto) {
    const std::string t = plataforma::minusculasAscii(texto);
    if (t == "auto") return Compresion::Auto;
    // "sí" in either letter case (Windows-1252, as every text of the program).
    if (t == "si" || t == "s\xED" || t == "s\xCD") return Compresion::Si;
    if (t == "no") return Compresion::No;
    return std::nullopt;
}

const char* textoCompresion(Compresion c) {
    switch (c) {
        case Compresion::Si: return "si";
        case Compresion::No: return "no";
        case Compresion::Auto: break;
    }
    return "auto";
}

void ponerCompresionPorDefecto(Compresion c) {
    const std::lock_guard<std::mutex> g(estado().mutex);
    estado().porDefecto = c;
}

Compresion compresionPorDefecto() {
    const std::lock_guard<std::mutex> g(estado().mutex);
    return estado().porDefecto;
}

std::string servidorDeRuta(std::string_view ruta) {
    // inet://equipo:puerto/ruta: the same server as equipo/puerto:ruta.
    for (std::string_view esquema : {"inet://", "inet4://", "inet6://"}) {
        if (ruta.substr(0, esquema.size()) != esquema) continue;
        const std::string_view resto = ruta.substr(esquema.size());
        const std::string_view lugar = resto.substr(0, resto.find('/'));
        const auto dosPuntos = lugar.rfind(':');
        if (dosPuntos == std::string_view::npos || lugar.find(']', dosPuntos) != std::string_view::npos)
            return lugar.empty() ? std::string("localhost") : std::string(lugar);
        const std::string_view equipo = lugar.substr(0, dosPuntos);
        return (equipo.empty() ? std::string("localhost") : std::string(equipo)) + "/" +
               std::string(lugar.substr(dosPuntos + 1));
    }
    // \\equipo\ruta: named pipes, another way to the server.
    if (ruta.substr(0, 2) == "\\\\") {
        const auto barra = ruta.find('\\', 2);
        if (barra == std::string_view::npos || barra == 2) return {};
        return std::string(ruta.substr(0, barra));
    }
    // An IPv6 address in brackets holds colons of its own.
    std::size_t desde = 0;
    if (!ruta.empty() && ruta.front() == '[') {
        desde = ruta.find(']');
        if (desde == std::string_view::npos) return {};
    }
    const std::size_t dosPuntos = ruta.find(':', desde);
    if (dosPuntos == std::string_view::npos || dosPuntos == 0) return {};
    const std::string_view servidor = ruta.substr(0, dosPuntos);
    // A drive letter ("C:\datos") is a local path, and so is a path that
    // begins with a separator ("/datos/x:y").
    if (servidor.size() == 1 || servidor.front() == '/' || servidor.front() == '\\') return {};
    return std::string(servidor);
}

bool servidorLocal(std::string_view servidor) {
    // The port or service after the host goes, and named pipes' leading
    // backslashes; "." is this machine's pipe.
    std::string_view host = servidor;
    if (host.substr(0, 2) == "\\\\") {
        host.remove_prefix(2);
        if (host == ".") return true;
    }
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (const auto barra = host.find('/'); barra != std::string_view::npos) {
        host = host.substr(0, barra);
    }
    return plataforma::igualesSinMayusculas(host, "localhost") || host.rfind("127.", 0) == 0 || host == "[::1]";
}

Decision decidirCompresion(const MedidaEnlace& m) {
    const std::string ida = plataforma::ansi("ida y vuelta de ") + milisegundos(m.idaYVuelta) + " ms";
    // Wide far away, or fast near by.
    const std::string noEstrecho = m.idaYVuelta >= idaYVueltaLenta ? "enlace ancho: " : plataforma::ansi("enlace rápido: ");
    if (m.sinDemora) return {false, noEstrecho + plataforma::ansi("64 KB en menos de una ida y vuelta, ") + ida};
    if (m.megabits) {
        const std::string ancho = megabitsTexto(*m.megabits) + " Mbit/s, " + ida;
        if (*m.megabits < megabitsEstrechos) return {true, "enlace estrecho: " + ancho};
        return {false, noEstrecho + ancho};
    }
    // Without the rate, a long round trip is taken for a narrow link, as
    // most are.
    if (m.idaYVuelta >= idaYVueltaLenta) return {true, "enlace lento: " + ida};
    return {false, plataforma::ansi("enlace rápido: ") + ida};
}

std::vector<EleccionCompresion> eleccionesCompresion() {
    const std::lock_guard<std::mutex> g(estado().mutex);
    std::vector<EleccionCompresion> r;
    for (const auto& [servidor, e] : estado().enlaces) r.push_back(e.eleccion);
    return r;
}

std::string textoElecciones(const std::vector<EleccionCompresion>& elecciones) {
    std::string r;
    for (const auto& e : elecciones) {
        r += "compresion " + e.servidor + ": " + textoCompresion(e.pedida) + ", ";
        // Asked for and refused, the wire went as it was: off, and why.
        if (e.comprimida && e.aceptada == false)
            r += "desactivada (" + e.motivo + plataforma::ansi("; el servidor no la aceptó)");
        else
            r += std::string(e.comprimida ? "activada" : "desactivada") + " (" + e.motivo + ")" +
                 (e.comprimida && e.aceptada ? plataforma::ansi(", el servidor la aceptó") : std::string());
        r += "\n";
    }
    return r;
}

void ponerAvisoCompresion(std::function<void(const std::string&)> aviso) {
    const std::lock_guard<std::mutex> g(estado().mutex);
    estado().aviso = std::move(aviso);
}

void olvidarEnlaces() {
    const std::lock_guard<std::mutex> g(estado().mutex);
    estado().enlaces.clear();
}

namespace detalle {

Plan planear(const std::string& servidor, Compresion pedida) {
    Plan p;
    if (servidor.empty()) return p;
    const std::lock_guard<std::mutex> g(estado().mutex);
    Enlace& e = estado().enlaces[servidor];
    e.eleccion.servidor = servidor;
    e.eleccion.pedida = pedida;
    switch (pedida) {
        case Compresion::Si:
            p.comprimir = true;
            e.eleccion.motivo = "pedida";
            break;
        case Compresion::No:
            e.eleccion.motivo = "no pedida";
            break;
        case Compresion::Auto:
            if (servidorLocal(servidor)) {
                e.eleccion.motivo = "servidor en este equipo";
            } else if (e.decision) {
                p.comprimir = e.decision->comprimir;
                e.eleccion.motivo = e.decision->motivo;
            } else {
                p.medir = true;
                e.eleccion.motivo = plataforma::ansi("sin medir aún");
            }
            break;
    }
    e.eleccion.comprimida = p.comprimir;
    e.eleccion.aceptada = p.comprimir ? e.aceptada : std::nullopt;
    p.preguntarAceptacion = p.comprimir && !e.aceptada;
    return p;
}

void anotarMedida(const std::string& servidor, Compresion pedida, const MedidaEnlace& m) {
    const std::lock_guard<std::mutex> g(estado().mutex);
    Enlace& e = estado().enlaces[servidor];
    if (e.decision) return;  // another connection measured it first
    e.decision = decidirCompresion(m);
    e.eleccion.servidor = servidor;
    e.eleccion.pedida = pedida;
    // The measuring connection itself goes uncompressed: only the next
    // connections to the server follow the decision, and say so when they do.
    e.eleccion.motivo = e.decision->motivo;
    if (e.decision->comprimir && !e.eleccion.comprimida)
        e.eleccion.motivo += plataforma::ansi("; la conexión que midió el enlace no comprime y no hubo otra");
}

void anotarAceptacion(const std::string& servidor, Compresion pedida, bool aceptada) {
    std::string aviso;
    std::function<void(const std::string&)> avisar;
    {
        const std::lock_guard<std::mutex> g(estado().mutex);
        Enlace& e = estado().enlaces[servidor];
        e.aceptada = aceptada;
        e.eleccion.pedida = pedida;
        e.eleccion.aceptada = aceptada;
        aviso = avisoDe(e, servidor);
        avisar = estado().aviso;
    }
    if (!aviso.empty() && avisar) avisar(aviso);
}

}  // namespace detalle

}  // namespace autorep::bd
