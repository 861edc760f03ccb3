#include "lote/anteriores.h"

#include <algorithm>

#include "lote/revision.h"
#include "platform/cp1252.h"
#include "platform/motivos.h"
#include "platform/sistema.h"
#include "reconcile/decimal.h"

namespace autorep::lote {

namespace {

using conciliacion::ParRevision;
using plataforma::ansi;

std::string nombrePar(const std::string& compania, std::int64_t tipo) {
    return compania + ", tipo " + std::to_string(tipo);
}

// The first finding recorded as different whose two amounts (plain
// decimals; a voucher's "debit / credit" is left aside) differ by no more
// than `tolerancia`; none when every one differs by more.
std::optional<std::string> dentroDeLaTolerancia(const std::vector<conciliacion::Hallazgo>& filas,
                                                const std::string& tolerancia) {
    const auto limite = conciliacion::leerTolerancia(tolerancia);
    if (!limite) return std::nullopt;
    for (const auto& h : filas) {
        if (h.sinVerificar || conciliacion::claseHallazgo(h) != "diferente") continue;
        const auto a = conciliacion::Decimal::leer(h.importeOrigen), b = conciliacion::Decimal::leer(h.importeDestino);
        if (!a || !b) continue;
        const auto resta = a->menos(*b);
        if (resta && resta->absoluto().comparar(*limite) <= 0) return h.codigo;
    }
    return std::nullopt;
}

}  // namespace

ClavePar claveDe(const ParRevision& p) { return {p.compania, p.companiaDestino, p.tipo}; }

namespace {

// The revision --comparar-con names, when it can be compared with: the same
// replica checked before, by a revision of its own that keeps its findings.
// Else none, and `motivo` says why.
std::optional<conciliacion::RevisionLeida> leerNombrada(const std::string& dir, const OpcionesLote& o,
                                                        long long inicioMs, std::string& motivo) {
    auto nombrada = conciliacion::leerRevision(dir, motivo);
    if (!nombrada) return std::nullopt;
    if (!nombrada->conHallazgos())
        motivo = ansi("no guarda la lista de sus hallazgos (la escribió una versión anterior del programa)");
    else if (!conciliacion::mismoServidor(nombrada->origen, o.origen) ||
             !conciliacion::mismoServidor(nombrada->destino, o.destino))
        motivo = ansi("revisó otros servidores (") + nombrada->origen + " y " + nombrada->destino + ")";
    else if (nombrada->reverificacion())
        motivo = ansi("es una reverificación, no una revisión");
    else if (nombrada->finMs >= inicioMs)
        motivo = ansi("no terminó antes de que empezara esta");
    else
        return nombrada;
    return std::nullopt;
}

}  // namespace

void exigirCompararCon(const OpcionesLote& o, long long inicioMs) {
    if (!o.compararCon || o.sinComparar) return;
    const std::string dir = plataforma::rutaAbsoluta(*o.compararCon);
    std::string motivo;
    // The user named the base: a revision compared with nothing instead
    // would drop the findings it was to carry, and pass.
    if (!leerNombrada(dir, o, inicioMs, motivo))
        throw ErrorRevision(ansi("No se puede comparar con la revisión ") + dir + ": " + motivo +
                            ansi(". Corrija --comparar-con, o quítelo para compararse con la última revisión."));
}

Anteriores elegirAnteriores(const std::vector<ParRevision>& pares, const conciliacion::Catalogo& catalogo,
                            const OpcionesLote& o, long long inicioMs, std::vector<std::string>& avisos) {
    Anteriores r;
    if (o.sinComparar) return r;
    std::optional<conciliacion::RevisionLeida> nombrada;
    if (o.compararCon) {
        // Checked before the revision began; here again in case it changed since.
        const std::string dir = plataforma::rutaAbsoluta(*o.compararCon);
        std::string motivo;
        nombrada = leerNombrada(dir, o, inicioMs, motivo);
        if (!nombrada) {
            avisos.push_back(ansi("No se comparó con la revisión ") + dir + ": " + motivo + ".");
            return r;
        }
    }
    for (const auto& p : pares) {
        if (!p.error.empty()) continue;
        // A base whose list of the pair cannot be read gives way to the one
        // before it: that list holds what it carried, so fewer findings are
        // lost than by comparing with nothing.
        std::vector<const conciliacion::RevisionLeida*> descartadas;
        std::optional<std::vector<conciliacion::Hallazgo>> filas;
        const conciliacion::RevisionLeida* revision = nullptr;
        while (!filas) {
            const conciliacion::ParLeido* par = nullptr;
            if (nombrada) {
                if (!descartadas.empty()) break;  // the one named, and only it
                revision = &*nombrada;
                const auto it = std::find_if(nombrada->pares.begin(), nombrada->pares.end(), [&](const auto& a) {
                    return a.compania == p.compania && a.companiaDestino == p.companiaDestino && a.tipo == p.tipo;
                });
                if (it != nombrada->pares.end() && it->completo()) par = &*it;
            } else if (const auto base = conciliacion::baseDe(catalogo, {p.compania, p.companiaDestino, p.tipo},
                                                              o.origen, o.destino, inicioMs, descartadas)) {
                revision = base->revision;
                par = base->par;
            }
            // Never completed before: new in the history, nothing to warn of;
            // else the last whose list could not be read, and no comparison.
            if (!par) {
                revision = descartadas.empty() ? nullptr : descartadas.back();
                break;
            }
            std::string error;
            if (!revision->conHallazgos())
                error = ansi("no guarda la lista de sus hallazgos (la escribió una versión anterior del programa)");
            else if (par->hallazgos.empty())
                error = ansi("allí no se pudo escribir la lista de hallazgos de ese par");
            else
                filas = conciliacion::leerHallazgosDelPar(*par, error);
            if (!filas) {
                avisos.push_back(ansi("No se comparó ") + nombrePar(p.compania, p.tipo) + ansi(" con la revisión ") +
                                 revision->carpeta + ": " + plataforma::conPunto(error));
                descartadas.push_back(revision);
            }
        }
        if (!revision) continue;
        Anterior a;
        a.carpeta = revision->carpeta;
        a.inicio = revision->inicio;
        a.inicioUtc = revision->inicioUtc;
        if (!filas) {
            a.legible = false;
            r.emplace(claveDe(p), std::move(a));
            continue;
        }
        a.documentos = conciliacion::HallazgosAnteriores(*filas);
        a.filas = std::move(*filas);
        r.emplace(claveDe(p), std::move(a));
    }
    return r;
}

Reverificacion prepararReverificacion(const std::string& dir) {
    const std::string carpeta = plataforma::rutaAbsoluta(dir);
    std::string error;
    auto revision = conciliacion::leerRevision(carpeta, error);
    if (!revision) throw ErrorRevision(ansi("No se puede volver a verificar la revisión ") + carpeta + ": " + plataforma::conPunto(error));
    if (!revision->conHallazgos())
        throw ErrorRevision(ansi("La revisión ") + carpeta +
                            ansi(" no guarda la lista de sus hallazgos (la escribió una versión anterior del "
                                 "programa): no se puede volver a verificar."));
    if (revision->pares.empty() && revision->sinRevisar.empty())
        throw ErrorRevision(ansi("La revisión ") + carpeta +
                            ansi(" no revisó ningún par: no hay nada que volver a verificar."));
    Reverificacion r;
    auto fallido = [&](const conciliacion::ParLeido& leido, std::string motivo) {
        ParRevision p;
        p.compania = leido.compania;
        p.nombreCompania = leido.nombreCompania;
        p.companiaDestino = leido.companiaDestino;
        p.tipo = leido.tipo;
        p.error = std::move(motivo);
        r.pares.push_back(std::move(p));
    };
    for (const auto& par : revision->pares) {
        if (!par.completo()) {
            fallido(par, ansi("El par no se completó en la revisión ") + carpeta +
                             ansi(": no hay hallazgos suyos que volver a verificar; revíselo con una revisión completa."));
            continue;
        }
        if (par.hallazgos.empty()) {
            fallido(par, ansi("La revisión ") + carpeta +
                             ansi(" no guardó la lista de hallazgos de este par (no se pudo escribir): no se sabe qué "
                                  "volver a verificar; revíselo con una revisión completa."));
            continue;
        }
        auto filas = conciliacion::leerHallazgosDelPar(par, error);
        if (!filas) {
            fallido(par, ansi("No se pudo leer la lista de hallazgos de este par en la revisión ") + carpeta + ": " +
                             error + ansi("; revíselo con una revisión completa."));
            continue;
        }
        // A finding recorded as different differed by more than the
        // revision's tolerance: one within it says the summary's tolerance
        // was changed since, and would pass what it found.
        if (const auto diferencia = dentroDeLaTolerancia(*filas, revision->tolerancia)) {
            fallido(par, ansi("La tolerancia de resumen.json (") + revision->tolerancia +
                             ansi(") no concuerda con los hallazgos de este par en la revisión ") + carpeta + ": " +
                             *diferencia + ansi(" difiere dentro de ella; revíselo con una revisión completa."));
            continue;
        }
        // Nothing wanted there: nothing to check again.
        if (filas->empty()) continue;
        ParRevision p;
        p.compania = par.compania;
        p.nombreCompania = par.nombreCompania;
        p.companiaDestino = par.companiaDestino;
        p.tipo = par.tipo;
        Anterior a;
        a.carpeta = carpeta;
        a.inicio = revision->inicio;
        a.inicioUtc = revision->inicioUtc;
        a.documentos = conciliacion::HallazgosAnteriores(*filas);
        a.filas = std::move(*filas);
        r.anteriores.emplace(claveDe(p), std::move(a));
        r.pares.push_back(std::move(p));
    }
    for (const auto& par : revision->sinRevisar)
        fallido(par, ansi("El par quedó sin revisar en la revisión ") + carpeta +
                         ansi(" (se interrumpió antes de llegar a él): no hay hallazgos suyos que volver a verificar."));
    std::stable_sort(r.pares.begin(), r.pares.end(), [](const ParRevision& a, const ParRevision& b) {
        return std::tie(a.compania, a.tipo, a.companiaDestino) < std::tie(b.compania, b.tipo, b.companiaDestino);
    });
    r.revision = std::move(*revision);
    return r;
}

}  // namespace autorep::lote
