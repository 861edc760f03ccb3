#include "lote/revision.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_set>

#include "ctrlaccesoautorep/enomanejada.h"
#include "ctrlaccesoautorep/traduccion.h"
#include "lote/anteriores.h"
#include "lote/arrastre.h"
#include "lote/par.h"
#include "platform/bloqueo.h"
#include "platform/cp1252.h"
#include "platform/motivos.h"
#include "platform/rutas.h"
#include "platform/sistema.h"
#include "platform/texto.h"
#include "reconcile/catalogo.h"
#include "reconcile/corrida.h"
#include "reconcile/formato.h"
#include "reconcile/hallazgos.h"
#include "reconcile/historial.h"
#include "reconcile/reglas.h"
#include "reconcile/revision_leida.h"
#include "reconcile/resumen_html.h"
#include "reconcile/resumen_json.h"

namespace autorep::lote {

namespace {

using conciliacion::ParRevision;
using plataforma::ansi;

// Findings kept per pair for the summary page; the report holds them all.
constexpr std::size_t hallazgosPorPar = 300;

// A run's display, as one line of the revision's board.
class VistaPar final : public conciliacion::VistaCorrida {
public:
    VistaPar(TableroRevision& tablero, const std::string& compania, std::int64_t tipo)
        : tablero_(tablero), compania_(compania), tipo_(tipo) {}
    void mostrarEstado(const std::string&) override {}
    void ocultarEstado() override {}
    void fase(conciliacion::Fase fase, std::size_t hechos, std::size_t total) override {
        fase_ = fase;
        tablero_.avanzar(compania_, tipo_, fase, hechos, total);
    }
    void iniciarProgreso(std::size_t total) override {
        fase_ = conciliacion::Fase::Escribiendo;
        total_ = total;
        hechos_ = 0;
        tablero_.avanzar(compania_, tipo_, fase_, 0, total_);
    }
    void conocerTotal(std::size_t total, std::size_t) override {
        total_ = total;
        tablero_.avanzar(compania_, tipo_, fase_, hechos_, total_);
    }
    void mostrarRegistro() override {}
    void ocultarRegistro() override {}
    void avanzar(const std::string&) override {
        ++hechos_;
        if (hechos_ % 256 == 0 || hechos_ == total_) tablero_.avanzar(compania_, tipo_, fase_, hechos_, total_);
    }
    void avisarEspera(const std::string& reporte) override {
        tablero_.avisar(compania_, tipo_, conciliacion::textoEsperaReporte(reporte));
    }
    void avisar(const std::string& texto) override { tablero_.avisar(compania_, tipo_, texto); }

private:
    TableroRevision& tablero_;
    const std::string& compania_;
    std::int64_t tipo_;
    conciliacion::Fase fase_ = conciliacion::Fase::LeyendoAuditoria;
    std::size_t total_ = 0, hechos_ = 0;
};

// Message boxes of a run have nowhere to go in a revision: its errors are
// recorded with their pair.
class AvisadorMudo final : public app::Avisador {
public:
    void mensaje(const std::string&) override {}
    void informacion(const std::string&) override {}
};

// Why a folder could not be made or claimed, in the user's words.
std::string porque(const std::error_code& error, const std::string& carpeta) {
    return plataforma::enPalabras(plataforma::motivoDelSistema(error, carpeta));
}
std::string porque(int numero, const std::string& carpeta) {
    return plataforma::enPalabras(plataforma::motivoDeErrno(numero, carpeta));
}

// A revision claims its folder by creating its lock file, which no other
// revision can create again, and holds the lock while it runs.
bool reclamar(const std::string& carpeta, plataforma::CerrojoNuevo& cerrojo) {
    return cerrojo.tomar(plataforma::rutaArchivo(carpeta, "\\" + std::string(conciliacion::archivoCerrojoRevision)));
}

// <directorio>/revisiones/AAAAMMDD-HHMMSS, or -2, -3... when two start in one second.
std::string carpetaPorOmision(const std::string& directorio, const plataforma::FechaHora& m,
                              plataforma::CerrojoNuevo& cerrojo) {
    const std::string padre = plataforma::rutaArchivo(directorio, "\\revisiones");
    std::error_code error;
    if (!plataforma::crearCarpetas(padre, &error))
        throw ErrorRevision(ansi("No se pudo crear la carpeta ") + padre + ": " + porque(error, padre));
    char nombre[32];
    std::snprintf(nombre, sizeof nombre, "%04d%02u%02u-%02u%02u%02u", m.fecha.anio, m.fecha.mes, m.fecha.dia, m.hora.hora,
                  m.hora.minuto, m.hora.segundo);
    for (int n = 1; n < 1000; ++n) {
        const std::string carpeta =
            plataforma::rutaArchivo(padre, "\\" + std::string(nombre) + (n > 1 ? "-" + std::to_string(n) : ""));
        if (plataforma::crearCarpeta(carpeta, &error)) {
            if (!reclamar(carpeta, cerrojo)) {
                const int fallo = errno;
                throw ErrorRevision(ansi("No se pudo tomar la carpeta de la revisión ") + carpeta + ": " +
                                    porque(fallo, carpeta));
            }
            return carpeta;
        }
        if (!plataforma::existe(carpeta))
            throw ErrorRevision(ansi("No se pudo crear la carpeta de la revisión ") + carpeta + ": " + porque(error, carpeta));
    }
    throw ErrorRevision(ansi("No se pudo crear la carpeta de la revisión en ") + padre + ansi(": ya hay mil de ese segundo."));
}

// A folder given with --revision: empty or new, and claimed before anything
// is written into it, so that of two revisions given one folder only one runs.
std::string carpetaDada(const std::string& carpeta, plataforma::CerrojoNuevo& cerrojo) {
    const std::string cerrojoDeOtra =
        plataforma::rutaArchivo(carpeta, "\\" + std::string(conciliacion::archivoCerrojoRevision));
    auto deOtra = [&] {
        return ErrorRevision(ansi("La carpeta de revisión ") + carpeta +
                             ansi(" ya es de otra revisión: use otra carpeta, para no mezclar dos revisiones."));
    };
    if (plataforma::existe(cerrojoDeOtra)) throw deOtra();
    if (plataforma::existe(carpeta) && !plataforma::carpetaVacia(carpeta))
        throw ErrorRevision(ansi("La carpeta de revisión ") + carpeta +
                            ansi(" no está vacía: use otra, o vacíela, para no mezclar dos revisiones."));
    std::error_code error;
    if (!plataforma::crearCarpetas(carpeta, &error))
        throw ErrorRevision(ansi("No se pudo crear la carpeta de revisión ") + carpeta + ": " + porque(error, carpeta));
    if (!reclamar(carpeta, cerrojo)) {
        const int fallo = errno;
        if (fallo == EEXIST) throw deOtra();
        throw ErrorRevision(ansi("No se pudo tomar la carpeta de revisión ") + carpeta + ": " + porque(fallo, carpeta));
    }
    // Given through a link, it is where the link leads: its history is there.
    return plataforma::rutaReal(carpeta);
}

// One company's pairs, its types in order: they share its connections.
struct Trabajo {
    std::string compania;
    std::vector<std::size_t> pares;  // indexes into the revision's pairs
};

// What a pair cannot be reviewed for whatever the databases say (a company
// not in COMPANIA, a code that cannot name a folder, a type without a rule):
// such a pair carries its error from here and connects nothing.
void revisarPares(std::vector<ParRevision>& pares, const OpcionesLote& o, const principal::ListaCompanias& lista) {
    // Codes that differ only in letter case would share one folder on Windows.
    std::map<std::string, std::set<std::string>> plegados;
    for (const auto& p : pares) plegados[plataforma::mayusculasAscii(p.compania)].insert(p.compania);
    std::map<std::string, std::string> errores;
    for (auto& p : pares) {
        const auto* fila = lista.buscar(p.compania);
        if (fila && p.nombreCompania.empty()) p.nombreCompania = fila->nombre;
        if (!p.error.empty()) continue;
        const auto [conocido, nuevo] = errores.try_emplace(p.compania);
        std::string& error = conocido->second;
        if (nuevo) {
            error = motivoCarpeta(p.compania);
            if (error.empty() && plegados[plataforma::mayusculasAscii(p.compania)].size() > 1)
                error = ansi("El código de compañía \"") + plataforma::textoVisible(p.compania) +
                        ansi("\" difiere de otro de la revisión solo en mayúsculas: Windows les daría la misma carpeta.");
            if (error.empty() && !fila) {
                try {
                    companiaListada(lista, p.compania, o.origen);
                } catch (const std::exception& e) {
                    error = e.what();
                }
            }
        }
        p.error = error.empty() ? conciliacion::motivoSinRegla(p.tipo) : error;
    }
}

// The pairs the options name, in (company, type) order.
std::vector<ParRevision> elegirPares(const OpcionesLote& o, const principal::ListaCompanias& lista) {
    std::vector<std::string> companias = o.companias;
    if (o.todasLasCompanias)
        for (const auto& c : lista.filas()) companias.push_back(c.codigo);
    std::sort(companias.begin(), companias.end());
    companias.erase(std::unique(companias.begin(), companias.end()), companias.end());
    std::vector<std::int64_t> tipos;
    if (o.todosLosTipos) tipos = conciliacion::tiposConRegla();
    for (const auto& t : o.tipos) tipos.push_back(*conciliacion::tipoEntero(t));
    std::sort(tipos.begin(), tipos.end());
    tipos.erase(std::unique(tipos.begin(), tipos.end()), tipos.end());

    std::vector<ParRevision> pares;
    for (const auto& c : companias) {
        const auto destino = o.destinos.find(c);
        for (const auto tipo : tipos) {
            ParRevision p;
            p.compania = c;
            p.companiaDestino = destino != o.destinos.end() ? destino->second : c;
            p.tipo = tipo;
            pares.push_back(std::move(p));
        }
    }
    revisarPares(pares, o, lista);
    return pares;
}

// The revision at work: its pairs, run company by company on worker threads.
class Revisor {
public:
    Revisor(const OpcionesLote& o, EntornoRevision& entorno, const app::ValoresIngreso& valores,
            const principal::ListaCompanias& lista, ResultadoRevision& resultado, conciliacion::Conteo conteo,
            const Anteriores& anteriores, bool reverificando)
        : o_(o), entorno_(entorno), valores_(valores), lista_(lista), resultado_(resultado), conteo_(std::move(conteo)),
          anteriores_(anteriores), reverificando_(reverificando),
          registrar_(mudo_, entorno.regional, entorno.reloj, [&] { return entorno_.directorio; },
                     [&] { return valores_.UsuarioOrigen; }) {}

    void correr(std::vector<ParRevision> pares) {
        pares_ = std::move(pares);
        hechos_.assign(pares_.size(), 0);
        for (std::size_t i = 0; i < pares_.size(); ++i) {
            if (trabajos_.empty() || trabajos_.back().compania != pares_[i].compania)
                trabajos_.push_back({pares_[i].compania, {}});
            trabajos_.back().pares.push_back(i);
        }
        repartir();
        auto& revision = resultado_.revision;
        for (std::size_t i = 0; i < pares_.size(); ++i)
            (hechos_[i] ? revision.pares : revision.sinRevisar).push_back(std::move(pares_[i]));
        // A stop that came once every pair was done leaves a whole revision.
        revision.interrumpida = cortada_ || !revision.sinRevisar.empty();
        resultado_.sentencias = sentencias_;
        resultado_.filasAuditoria = filasAuditoria_;
    }

private:
    // Each worker takes the next company. A worker that cannot be started
    // leaves its companies to the others: nothing goes unreviewed for it.
    void repartir() {
        const std::size_t hilos = std::max<std::size_t>(
            1, std::min<std::size_t>(o_.paralelo ? o_.paralelo : std::thread::hardware_concurrency(), trabajos_.size()));
        auto trabajar = [this] {
            for (std::size_t k; (k = siguiente_++) < trabajos_.size();) revisarCompania(trabajos_[k]);
        };
        std::vector<std::thread> grupo;
        for (std::size_t h = 1; h < hilos; ++h) {
            try {
                grupo.emplace_back(trabajar);
            } catch (const std::system_error&) {
                break;
            }
        }
        trabajar();
        for (auto& h : grupo) h.join();
    }

    bool pedida() const { return entorno_.interrupcion && entorno_.interrupcion->pedida(); }

    void terminar(std::size_t i) {
        hechos_[i] = 1;
        entorno_.tablero.terminar(pares_[i]);
    }

    void revisarCompania(const Trabajo& t) {
        if (pedida()) return;
        std::vector<std::size_t> aCorrer;
        for (const std::size_t i : t.pares) {
            if (pares_[i].error.empty()) aCorrer.push_back(i);
            else terminar(i);
        }
        if (aCorrer.empty()) return;
        auto fallarTodo = [&](const std::string& mensaje) {
            for (const std::size_t i : aCorrer) {
                pares_[i].error = mensaje;
                terminar(i);
            }
        };
        const std::string carpeta = plataforma::rutaArchivo(resultado_.carpeta, "\\" + t.compania);
        std::error_code error;
        if (!plataforma::crearCarpetas(carpeta, &error)) {
            fallarTodo(ansi("No se pudo crear la carpeta ") + carpeta + ansi(" de la compañía: ") + porque(error, carpeta));
            return;
        }
        bd::Conexion DbCia("DbCia"), DBEnvio("DBEnvio");
        principal::configurarConexionCompania(DbCia);
        principal::configurarConexionCompania(DBEnvio);
        try {
            conectarOrigen(DbCia, valores_, t.compania);
        } catch (const std::exception& e) {
            registrar_(e);
            fallarTodo(e.what());
            return;
        }
        // The statements of the company's connections, however its pairs end.
        struct Contar {
            Revisor& r;
            bd::Conexion &a, &b;
            ~Contar() { r.sentencias_ += a.sentenciasEjecutadas() + b.sentenciasEjecutadas(); }
        } contar{*this, DbCia, DBEnvio};
        // The pairs leave both connections open for the next one, and their
        // lookup connections too.
        std::vector<std::unique_ptr<bd::Conexion>> busquedas;
        struct Cerrar {
            bd::Conexion &a, &b;
            std::vector<std::unique_ptr<bd::Conexion>>& busquedas;
            ~Cerrar() { bd::desconectarTodas({&a, &b}, busquedas); }
        } cerrar{DbCia, DBEnvio, busquedas};
        bool primero = true;
        // The company's pairs share one destination: once it could not be
        // connected, the others are not tried again (each try may wait for a
        // time-out, and would add a line to errorenvio.txt); they fail with
        // its message.
        std::string destinoFallido;
        for (const std::size_t i : aCorrer) {
            if (pedida()) return;
            if (!destinoFallido.empty()) {
                pares_[i].error = destinoFallido;
                terminar(i);
                continue;
            }
            // A connection kept from the pair before may have gone with its
            // server in between: it is opened afresh, as every pair's was.
            if (!primero)
                for (bd::Conexion* c : {&DbCia, &DBEnvio})
                    if (c->conectada() && !c->responde()) c->desconectar();
            primero = false;
            if (!correrPar(pares_[i], DbCia, DBEnvio, busquedas, carpeta)) destinoFallido = pares_[i].error;
            terminar(i);
            if (!pares_[i].error.empty() && pedida()) return;
        }
    }

    // False when the destination could not be connected.
    bool correrPar(ParRevision& p, bd::Conexion& DbCia, bd::Conexion& DBEnvio,
                   std::vector<std::unique_ptr<bd::Conexion>>& busquedas, const std::string& carpeta) {
        entorno_.tablero.empezar(p.compania, p.tipo);
        VistaPar vista(entorno_.tablero, p.compania, p.tipo);
        conciliacion::EntornoCorrida corrida{entorno_.regional,      entorno_.reloj, [&] { return entorno_.directorio; },
                                             mudo_,                  vista,          entorno_.interrupcion,
                                             entorno_.esperaReporte, [&] { return carpeta; }};
        corrida.conservarConexiones = true;
        corrida.busquedasLibres = &busquedas;
        // Every finding goes to the pair's findings file, with since when its
        // document is found, and its document to the set the revision before
        // is compared with; of the documents found there, those this run
        // looks up on both sides, and those it finds gone from the origin.
        const auto anterior = anteriores_.find(claveDe(p));
        const Anterior* antes = anterior == anteriores_.end() ? nullptr : &anterior->second;
        const auto& revision = resultado_.revision;
        std::string lineas;
        std::unordered_set<std::string> documentos, revisados, sinOrigen;
        auto conteo = conteo_;
        conteo.anotarHallazgo = [&](const conciliacion::Hallazgo& h) {
            conciliacion::Hallazgo anotado = h;
            seguir(anotado, antes, revision.inicio);
            anotado.arrastrado = fueraDelRango(h, revision.desde, revision.hasta);
            lineas += conciliacion::lineaHallazgo(anotado);
            documentos.insert(h.codigo);
        };
        if (antes) {
            conteo.anotarFila = [&](const std::string& codigo) {
                if (antes->documentos.contiene(codigo)) revisados.insert(codigo);
            };
            conteo.anotarSinOrigen = [&](const std::string& codigo) {
                if (antes->documentos.contiene(codigo)) sinOrigen.insert(codigo);
            };
        }
        auto entradas = entradasPar(o_, valores_, *lista_.buscar(p.compania), p.companiaDestino,
                                    std::to_string(p.tipo), conteo);
        // A re-check reads only the audit rows of the findings it checks again.
        if (reverificando_) {
            FilasPedidas pedidas;
            if (antes) pedidas = filasReverificadas(*antes, o_.desde, o_.hasta);
            entradas.desde->fecha = pedidas.desde;
            entradas.hasta->fecha = pedidas.hasta;
            entradas.soloFilas = std::move(pedidas.filas);
        }
        std::size_t filasAuditoria = 0;
        corrida.filasAuditoria = &filasAuditoria;
        const auto t0 = std::chrono::steady_clock::now();
        bool destino = true;
        // What the pair counted before a failure or a stop stays with it, as
        // do the whole lines its report holds.
        try {
            conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, corrida, p.resumen);
            if (antes && antes->legible && !reverificando_)
                arrastrar(p, *antes, revisados, DbCia, DBEnvio, corrida, conteo, carpeta);
            if (p.error.empty()) {
                comparar(p, antes, documentos, revisados, sinOrigen, lineas);
                p.estado = conciliacion::estadoDe(p);
                guardarHallazgos(p, carpeta, lineas);
            }
        } catch (const conciliacion::CorridaInterrumpida& e) {
            p.error = e.what();
            p.incompleto = true;
            cortada_ = true;
        } catch (const std::exception& e) {
            registrar_(e);
            p.error = mensajeDe(e);
            destino = !dynamic_cast<const conciliacion::ErrorDestino*>(&e);
        }
        p.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        filasAuditoria_ += filasAuditoria;
        return destino;
    }

    // A pair's error as the window would show it: in the user's words as it
    // came, the engine's own text with the lead-in.
    static std::string mensajeDe(const std::exception& e) {
        const auto* explicado = dynamic_cast<const plataforma::ErrorExplicado*>(&e);
        return explicado && !explicado->original().empty() ? std::string(e.what()) : acceso::traducirMensaje(e.what());
    }

    // The earlier findings whose audit rows have left the range are looked
    // up again, within the pair, by a run restricted to their rows, into a
    // report of their own: the pair's report keeps the very lines a single
    // run of its range writes. Their findings join the pair's list. A
    // failure here leaves the pair in error, with what it counted.
    void arrastrar(ParRevision& p, const Anterior& antes, const std::unordered_set<std::string>& revisados,
                   bd::Conexion& DbCia, bd::Conexion& DBEnvio, const conciliacion::EntornoCorrida& corrida,
                   const conciliacion::Conteo& conteo, const std::string& carpeta) {
        auto pedidas = filasArrastradas(antes, revisados, o_.desde, o_.hasta);
        if (pedidas.filas.empty()) return;
        p.arrastrados = pedidas.documentos;
        auto entradas = entradasPar(o_, valores_, *lista_.buscar(p.compania), p.companiaDestino,
                                    std::to_string(p.tipo), conteo);
        entradas.desde->fecha = pedidas.desde;
        entradas.hasta->fecha = pedidas.hasta;
        entradas.soloFilas = std::move(pedidas.filas);
        auto entorno = corrida;
        const std::string ruta =
            plataforma::rutaArchivo(carpeta, "\\" + conciliacion::nombreArchivoArrastrados(p.tipo));
        entorno.rutaReporte = [ruta] { return ruta; };
        p.arrastre.emplace();
        const auto t0 = std::chrono::steady_clock::now();
        // The run adds each carried document it looks up on both sides to
        // `revisados` (none of them was there): the rest could not be verified.
        const std::size_t revisadosAntes = revisados.size();
        const auto medir = [&] {
            p.segundosArrastre = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            p.arrastradosVerificados = std::min(revisados.size() - revisadosAntes, p.arrastrados);
        };
        try {
            conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno, *p.arrastre);
        } catch (const conciliacion::CorridaInterrumpida&) {
            medir();
            throw;
        } catch (const std::exception& e) {
            registrar_(e);
            p.error = ansi("No se pudieron volver a verificar los hallazgos anteriores fuera del período: ") + mensajeDe(e);
        }
        medir();
    }

    void avisar(std::string aviso) {
        const std::lock_guard<std::mutex> cerrojo(avisos_);
        resultado_.revision.avisos.push_back(std::move(aviso));
    }

    // Published whole like the summaries: a later revision or a re-check
    // must not take a cut file for the whole list.
    void guardarHallazgos(ParRevision& p, const std::string& carpeta, const std::string& lineas) {
        const std::string nombre = conciliacion::nombreArchivoHallazgos(p.tipo);
        std::string error;
        if (plataforma::publicarArchivo(plataforma::rutaArchivo(carpeta, "\\" + nombre), lineas, error)) {
            p.hallazgos = p.compania + "/" + nombre;
            p.lineasHallazgos = static_cast<std::size_t>(std::count(lineas.begin(), lineas.end(), '\n'));
        }
        else
            avisar(ansi("No se pudo escribir la lista de hallazgos de ") + p.compania + ", tipo " +
                   std::to_string(p.tipo) + ": " + error + ansi(". La próxima revisión no podrá compararse con este par."));
    }

    // New, persistent, resolved and not verified documents beside the same
    // pair of the revision it is compared with; the listed findings (the
    // range's and the carried ones') marked, with since when they are found.
    // The earlier findings not verified again stay in the pair's file, each
    // of its rows as it was, marked so: they are not forgotten the night
    // after, and a re-check asks for them.
    void comparar(ParRevision& p, const Anterior* antes, const std::unordered_set<std::string>& documentos,
                  const std::unordered_set<std::string>& revisados, const std::unordered_set<std::string>& sinOrigen,
                  std::string& lineas) {
        const auto& revision = resultado_.revision;
        for (auto* lista : {&p.resumen.hallazgos, p.arrastre ? &p.arrastre->hallazgos : nullptr})
            if (lista)
                for (auto& h : *lista) {
                    seguir(h, antes, revision.inicio);
                    h.arrastrado = fueraDelRango(h, revision.desde, revision.hasta);
                }
        if (!antes) {
            p.nuevoEnLaHistoria = !o_.sinComparar && !reverificando_;
            return;
        }
        if (!antes->legible) return;
        p.comparacion = antes->documentos.comparar(documentos, revisados, sinOrigen);
        p.comparadaCon = antes->carpeta;
        std::unordered_set<std::string> noVerificados;
        for (const auto& v : p.comparacion->noVerificados) noVerificados.insert(v.hallazgo.codigo);
        for (auto h : antes->filas)
            if (noVerificados.count(h.codigo)) {
                h.sinVerificar = true;
                h.marca = conciliacion::Hallazgo::Marca::Ninguna;
                h.arrastrado = fueraDelRango(h, revision.desde, revision.hasta);
                lineas += conciliacion::lineaHallazgo(h);
            }
        for (auto* lista : {&p.resumen.hallazgos, p.arrastre ? &p.arrastre->hallazgos : nullptr})
            if (lista)
                for (auto& h : *lista)
                    h.marca = antes->documentos.contiene(h.codigo) ? conciliacion::Hallazgo::Marca::Persistente
                                                                   : conciliacion::Hallazgo::Marca::Nuevo;
    }

    const OpcionesLote& o_;
    EntornoRevision& entorno_;
    const app::ValoresIngreso& valores_;
    const principal::ListaCompanias& lista_;
    ResultadoRevision& resultado_;
    const conciliacion::Conteo conteo_;
    const Anteriores& anteriores_;
    const bool reverificando_;
    std::mutex avisos_;
    AvisadorMudo mudo_;
    const acceso::ENoManejada registrar_;
    std::vector<ParRevision> pares_;
    std::vector<char> hechos_;
    std::vector<Trabajo> trabajos_;
    std::atomic<std::size_t> siguiente_{0};
    std::atomic<bool> cortada_{false};
    std::atomic<std::size_t> sentencias_{0}, filasAuditoria_{0};
};

// The page first and resumen.json last, each published whole: a monitor that
// sees resumen.json sees a finished revision, and its estado_salida is the
// exit status. Summaries that cannot be written make the revision fail.
void escribirResumenes(ResultadoRevision& r, const EntornoRevision& entorno) {
    auto& revision = r.revision;
    const auto publicar = [&](const std::string& ruta, const std::string& bytes, std::string& error) {
        return entorno.publicar ? entorno.publicar(ruta, bytes, error) : plataforma::publicarArchivo(ruta, bytes, error);
    };
    const std::string pagina = plataforma::rutaArchivo(r.carpeta, "\\resumen.html");
    const std::string json = plataforma::rutaArchivo(r.carpeta, "\\resumen.json");
    auto fallar = [&](const std::string& ruta, const std::string& error) {
        if (revision.estadoSalida != conciliacion::salida::interrumpida) revision.estadoSalida = conciliacion::salida::error;
        revision.mensaje = ansi("No se pudo escribir el resumen ") + ruta + ": " + plataforma::conPunto(error);
    };
    std::string error;
    if (!publicar(pagina, conciliacion::paginaRevision(revision), error)) fallar(pagina, error);
    if (publicar(json, conciliacion::jsonRevision(revision), error)) {
        r.resumen = json;
        return;
    }
    fallar(json, error);
    // The page may say the revision passed: it must not outlive the failure.
    std::string ignorado;
    if (!publicar(pagina, conciliacion::paginaRevision(revision), ignorado)) plataforma::borrarArchivo(pagina);
}

}  // namespace

namespace {

// Adds a warning once: the same unreadable folder is met when the revision
// chooses what to compare with and again when it writes the history.
void avisar(conciliacion::Revision& revision, const std::string& aviso) {
    if (std::find(revision.avisos.begin(), revision.avisos.end(), aviso) == revision.avisos.end())
        revision.avisos.push_back(aviso);
}

// The revision most pairs were compared with; of two with as many, the later.
std::string masComparada(const std::vector<ParRevision>& pares, const Anteriores& anteriores) {
    std::map<std::string, std::pair<std::size_t, long long>> cuentas;
    for (const auto& p : pares)
        if (p.comparacion) {
            auto& c = cuentas[p.comparadaCon];
            ++c.first;
            c.second = anteriores.at(claveDe(p)).inicioUtc;
        }
    const auto mejor = std::max_element(cuentas.begin(), cuentas.end(),
                                        [](const auto& a, const auto& b) { return a.second < b.second; });
    return mejor == cuentas.end() ? std::string() : mejor->first;
}

long long segundosUtc(const std::string& iso) {
    const auto m = conciliacion::leerMomentoIso(plataforma::cp1252AUtf8(iso));
    return m ? m->segundosUtc.value_or(m->segundosLocales) : 0;
}
long long milisegundosUtc(const std::string& iso) {
    const auto m = conciliacion::leerMomentoIso(plataforma::cp1252AUtf8(iso));
    return m ? m->segundosUtc.value_or(m->segundosLocales) * 1000 + m->milisegundos : 0;
}

}  // namespace

ResultadoRevision ejecutarRevision(const OpcionesLote& opciones, EntornoRevision& entorno) {
    const auto inicio = entorno.reloj.ahora();
    ResultadoRevision resultado;
    conciliacion::Revision& revision = resultado.revision;
    OpcionesLote o = opciones;
    // A re-check reads the revision it checks again whole, here, and never
    // needs it again: its servers (unless given), range and rules, its pairs
    // each with its own destination, and every finding.
    std::optional<Reverificacion> reverificacion;
    if (o.reverificar) {
        reverificacion = prepararReverificacion(*o.reverificar);
        const auto& r = reverificacion->revision;
        revision.reverificacionDe = r.carpeta;
        if (o.origen.empty()) o.origen = r.origen;
        if (o.destino.empty()) o.destino = r.destino;
        o.desde = r.desde;
        o.hasta = r.hasta;
        o.margenMinutos = r.margenMinutos;
        o.tolerancia = r.tolerancia;
    }
    revision.inicio = plataforma::textoIso8601(inicio);
    revision.nocturna = o.nocturna;
    revision.origen = o.origen;
    revision.destino = o.destino;
    revision.desde = o.desde;
    revision.hasta = o.hasta;
    revision.margenMinutos = o.margenMinutos;
    revision.tolerancia = conciliacion::Decimal::leer(o.tolerancia).value_or(conciliacion::Decimal{});

    // The companies and the origin's clock first: without them there is no pair to run.
    principal::ListaCompanias lista;
    app::ValoresIngreso valores;
    plataforma::FechaHora ahoraOrigen;
    {
        AvisadorMudo mudo;
        const acceso::ENoManejada registrar(mudo, entorno.regional, entorno.reloj, [&] { return entorno.directorio; },
                                            [&] { return valores.UsuarioOrigen; });
        bd::Conexion DbGeneral("DbGeneral");
        try {
            valores = ingresarOrigen(DbGeneral, o, lista);
            ahoraOrigen = entorno.relojOrigen ? entorno.relojOrigen() : relojDelOrigen(DbGeneral);
        } catch (const std::exception& e) {
            registrar(e);
            throw ErrorRevision(e.what());
        }
    }
    revision.ahoraOrigen = plataforma::textoIso(ahoraOrigen);
    // A rolling range ends on the origin server's date, which the audit rows carry.
    if (o.dias) {
        fijarDias(o, ahoraOrigen.fecha);
        revision.desde = o.desde;
        revision.hasta = o.hasta;
    }

    if (!reverificacion) exigirCompararCon(o, milisegundosUtc(revision.inicio));
    // The logs go to the application directory: it must be there, not made up.
    if (!plataforma::existe(entorno.directorio))
        throw ErrorRevision(ansi("El directorio de la aplicación ") + entorno.directorio + ansi(" no existe."));
    // Held while the revision runs: no other revision takes the folder, and
    // no --conservar removes it.
    plataforma::CerrojoNuevo cerrojo;
    resultado.carpeta = plataforma::rutaAbsoluta(o.revision ? carpetaDada(*o.revision, cerrojo)
                                                            : carpetaPorOmision(entorno.directorio, inicio, cerrojo));
    const std::string padre = plataforma::carpetaPadre(resultado.carpeta);
    const std::string enCurso =
        plataforma::rutaArchivo(resultado.carpeta, "\\" + std::string(conciliacion::archivoEnCurso));

    auto pares = reverificacion ? std::move(reverificacion->pares) : elegirPares(o, lista);
    if (reverificacion) revisarPares(pares, o, lista);
    Anteriores anteriores;
    if (reverificacion) anteriores = std::move(reverificacion->anteriores);
    // What each pair compares with is chosen, and declared in en_curso.json,
    // while no other revision's --conservar can remove it.
    std::vector<std::string> avisos;
    conciliacion::conRevisiones(
        padre,
        [&](const conciliacion::Catalogo& catalogo) {
            if (!reverificacion) anteriores = elegirAnteriores(pares, catalogo, o, milisegundosUtc(revision.inicio), avisos);
            conciliacion::EnCurso declarado{revision.inicio, revision.origen, revision.destino, {}, {}, {}};
            if (reverificacion) declarado.bases.push_back(revision.reverificacionDe);
            for (const auto& [clave, anterior] : anteriores)
                if (std::find(declarado.bases.begin(), declarado.bases.end(), anterior.carpeta) == declarado.bases.end())
                    declarado.bases.push_back(anterior.carpeta);
            std::string error;
            if (!plataforma::publicarArchivo(enCurso, conciliacion::textoEnCurso(declarado), error))
                avisos.push_back(ansi("No se pudo escribir ") + enCurso + ": " + plataforma::conPunto(error));
        },
        avisos);
    for (const auto& a : avisos) avisar(revision, a);

    conciliacion::Conteo conteo;
    if (o.margenMinutos > 0) {
        conteo.pendientesDesde = plataforma::sumarMinutos(ahoraOrigen, -o.margenMinutos);
        conteo.pendientesHasta = ahoraOrigen;
    }
    conteo.tolerancia = revision.tolerancia;
    conteo.duplicados = true;
    conteo.totales = true;
    conteo.maximoHallazgos = hallazgosPorPar;
    Revisor(o, entorno, valores, lista, resultado, conteo, anteriores, reverificacion.has_value())
        .correr(std::move(pares));

    revision.comparadaCon = reverificacion ? revision.reverificacionDe : masComparada(revision.pares, anteriores);
    conciliacion::concluir(revision);
    revision.fin = plataforma::textoIso8601(entorno.reloj.ahora());

    // Old revisions go only after one that completed: nights of a replica out
    // of reach must not wipe out the last good revisions. One whose every
    // pair ran but that fails only for earlier findings it could not verify
    // again completed: those findings are in its own findings files. They go
    // before the summaries are written, which name them; the history, a view
    // of the summaries, follows. Failing to update it is worth a warning, not
    // a change of the revision's status: monitors read the summaries first.
    const bool completa = conciliacion::seCompleto(revision);
    if (o.conservar && !completa)
        avisar(revision, ansi("No se borraron revisiones antiguas (--conservar): esta no se completó."));
    conciliacion::RevisionNueva nueva{resultado.carpeta, revision.origen,         revision.destino,
                                      segundosUtc(revision.inicio), milisegundosUtc(revision.inicio), revision.fin,
                                      {}};
    if (!revision.reverificacionDe.empty()) nueva.nombradas.push_back(revision.reverificacionDe);
    for (const auto& [clave, anterior] : anteriores) nueva.nombradas.push_back(anterior.carpeta);
    if (revision.reverificacionDe.empty())
        for (const auto& p : revision.pares)
            if (p.error.empty() && !p.incompleto) nueva.completos.push_back({p.compania, p.companiaDestino, p.tipo});
    auto historial = conciliacion::actualizarHistorial(
        padre, nueva, completa ? o.conservar : std::nullopt, [&](const conciliacion::ResultadoHistorial& h) {
            revision.borradas = h.borradas;
            for (const auto& a : h.avisos) avisar(revision, a);
            escribirResumenes(resultado, entorno);
            // Without its summary the folder would pass for a killed
            // revision: en_curso.json says it ended, and why it has none.
            if (resultado.resumen.empty()) {
                conciliacion::EnCurso terminada{revision.inicio, revision.origen, revision.destino, {},
                                                revision.fin,    revision.mensaje};
                std::string error;
                plataforma::publicarArchivo(enCurso, conciliacion::textoEnCurso(terminada), error);
            }
        });
    for (const auto& a : historial.avisos) avisar(revision, a);
    resultado.finUltimaCompleta = historial.finUltimaCompleta;
    // The summary now says what the revision compared with.
    if (!resultado.resumen.empty()) plataforma::borrarArchivo(enCurso);
    return resultado;
}

}  // namespace autorep::lote
