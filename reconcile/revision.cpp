/*
 * Works out each pair's state from its counts, totals its findings by kind, and turns states and
 * carried-finding outcomes into words. `concluir` then folds every pair into the revision's exit
 * status and, where no pair explains a failure, a message. `seCompleto` reads that status to
 * decide whether older revisions may go. The order matters: `estadoDe(ParRevision)` reads
 * `comparacion` and `arrastre`, so both must be set first. `concluir` reads each pair's `estado`,
 * and `seCompleto` reads `estadoSalida`, so each must run after the step before it.
 */
#include "reconcile/revision.h"

#include <cstdio>

#include "platform/cp1252.h"
#include "reconcile/formato.h"

namespace autorep::conciliacion {

// Pending rows are not in the sum, so a range whose only findings are pending counts as Igual. For
// example, registros 5, pendientes 2 and the other four counts 0 gives Igual. Zero rows and zero
// deletions give SinMovimientos whatever the other counts say.
ParRevision::Estado estadoDe(const Resumen& r) {
    // A deletion read is a movement: its document was looked up.
    if (r.registros == 0 && r.borrados == 0) return ParRevision::Estado::SinMovimientos;
    return r.diferentes + r.noEncontrados + r.duplicados + r.sobrantes == 0 ? ParRevision::Estado::Igual
                                                                            : ParRevision::Estado::Diferencias;
}

// The checks run in priority order: an error wins over everything, unverified findings come next,
// then the range's own state.
ParRevision::Estado estadoDe(const ParRevision& p) {
    if (!p.error.empty()) return ParRevision::Estado::Error;
    // An earlier finding not looked up again may still be there: the pair
    // can say neither that the replica holds everything nor that nothing moved.
    if (p.comparacion && p.comparacion->sinVerificar > 0) return ParRevision::Estado::Diferencias;
    const auto estado = estadoDe(p.resumen);
    // Without a carried run, the range decides alone.
    if (!p.arrastre) return estado;
    const Resumen& a = *p.arrastre;
    // Any carried finding turns Igual or SinMovimientos into Diferencias. A range with no movement
    // but one carried difference is Diferencias.
    return a.diferentes + a.noEncontrados + a.duplicados + a.sobrantes > 0 ? ParRevision::Estado::Diferencias : estado;
}

CuentasHallazgos hallazgosDe(const ParRevision& p) {
    CuentasHallazgos c;
    for (const Resumen* r : {&p.resumen, p.arrastre ? &*p.arrastre : nullptr}) {
        if (!r) continue;
        c.diferentes += r->diferentes;
        c.noEncontrados += r->noEncontrados;
        c.pendientes += r->pendientes;
        c.duplicados += r->duplicados;
        c.sobrantes += r->sobrantes;
    }
    return c;
}

// Builds the phrase in three shapes. Taking `verificados >= documentos` first keeps `faltan` from
// wrapping below zero, and it also takes documentos 0. With documentos 6 and verificados 4, faltan
// is 2, and the text ends "4 se volvieron a verificar y 2 no se pudieron".
std::string textoArrastrados(std::size_t documentos, std::size_t verificados, std::string_view deDonde) {
    const std::string cuales = plural(documentos, "documento", "documentos") + " con hallazgos " + std::string(deDonde);
    if (verificados >= documentos)
        return cuales + (documentos == 1 ? " se volvió a verificar" : " se volvieron a verificar");
    const std::size_t faltan = documentos - verificados;
    std::string r = "de " + cuales + ", ";
    // When none were looked up again, only the count still missing chooses the wording.
    if (verificados == 0)
        return r + (faltan == 1 ? "no se pudo volver a verificar" : "ninguno se pudo volver a verificar");
    return r + miles(verificados) + (verificados == 1 ? " se volvió a verificar" : " se volvieron a verificar") +
           " y " + miles(faltan) + (faltan == 1 ? " no se pudo" : " no se pudieron");
}

// Error breaks out of the switch to the final return, so any value the cases do not name also
// reads "error".
std::string_view palabraEstado(ParRevision::Estado e) {
    switch (e) {
        case ParRevision::Estado::Igual: return "igual";
        case ParRevision::Estado::Diferencias: return "diferencias";
        case ParRevision::Estado::SinMovimientos: return "sin_movimientos";
        case ParRevision::Estado::Error: break;
    }
    return "error";
}

// As in palabraEstado, Error and any unnamed value fall through to "Error".
std::string_view nombreEstado(ParRevision::Estado e) {
    switch (e) {
        case ParRevision::Estado::Igual: return "Igual";
        case ParRevision::Estado::Diferencias: return "Diferencias";
        case ParRevision::Estado::SinMovimientos: return "Sin movimientos";
        case ParRevision::Estado::Error: break;
    }
    return "Error";
}

void concluir(Revision& v) {
    bool error = false, diferencias = false, comparado = false;
    std::size_t noVerificados = 0;
    // Unverified findings are counted only for pairs that did not fail. `comparado` becomes true
    // once any pair read an audit row or a deletion.
    for (const auto& p : v.pares) {
        error = error || !p.error.empty();
        if (p.error.empty() && p.comparacion) noVerificados += p.comparacion->sinVerificar;
        diferencias = diferencias || p.estado == ParRevision::Estado::Diferencias;
        comparado = comparado || p.resumen.registros > 0 || p.resumen.borrados > 0;
    }
    char rango[64];
    // The range text appears only in the message for a revision that compared nothing.
    std::snprintf(rango, sizeof rango, "%02u/%02u/%04d al %02u/%02u/%04d", v.desde.dia, v.desde.mes, v.desde.anio,
                  v.hasta.dia, v.hasta.mes, v.hasta.anio);
    // The branches are ordered by priority: a stop, then a re-check, then nothing to review, a
    // failed pair, unverified findings, differences, no audit rows, and finally a clean pass.
    if (v.interrumpida) {
        v.estadoSalida = salida::interrumpida;
    } else if (!v.reverificacionDe.empty()) {
        // A re-check passes only when every finding it was asked about was
        // looked at again and found right; a pending one remains too: the
        // replica has not caught up with it.
        std::size_t quedan = 0, resueltos = 0, sinVerificar = 0, errores = 0;
        const ParRevision* primerError = nullptr;
        for (const auto& p : v.pares) {
            if (!p.error.empty()) {
                // Only the first failed pair is kept for the message; the rest are only counted.
                if (!primerError) primerError = &p;
                ++errores;
                continue;
            }
            if (!p.comparacion) continue;
            // New and persistent findings both remain; resolved ones are counted only for the
            // message. For example, persistentes 2, nuevos 1 and resueltos 5 give quedan 3, status
            // diferencias, and "Quedan 3 ...; se resolvieron 5."
            quedan += p.comparacion->persistentes + p.comparacion->nuevos;
            resueltos += p.comparacion->resueltos;
            sinVerificar += p.comparacion->sinVerificar;
        }
        v.estadoSalida = errores || sinVerificar ? salida::error : quedan ? salida::diferencias : salida::completa;
        // A revision without findings leaves nothing to look at again: a
        // re-check of it checked nothing, and does not pass.
        if (v.pares.empty() && v.sinRevisar.empty()) {
            // This replaces whatever status the line above chose; with no pairs, that status would
            // have been completa.
            v.estadoSalida = salida::sinAuditoria;
            if (v.mensaje.empty())
                v.mensaje = plataforma::ansi("La revisión ") + v.reverificacionDe +
                            plataforma::ansi(" no tenía hallazgos: no hubo nada que volver a verificar.");
        }
        // A message set earlier is kept. Otherwise the parts are joined in order: failed pairs,
        // then unverified documents, then what remains. When errores is nonzero, primerError is
        // set.
        if (v.mensaje.empty()) {
            std::string m;
            if (errores)
                m += plataforma::ansi(plural(errores, "par no se pudo volver a verificar", "pares no se pudieron volver a verificar")) +
                     " (" + primerError->compania + ", tipo " + std::to_string(primerError->tipo) + ": " +
                     primerError->error + (errores > 1 ? plataforma::ansi(" Los demás, en la tabla.") : "") + ") ";
            if (sinVerificar)
                m += plataforma::ansi(plural(sinVerificar, "documento con hallazgos no se pudo", "documentos con hallazgos no se pudieron")) +
                     plataforma::ansi(" volver a verificar: su fila de auditoría ya no está en el origen como estaba "
                                      "(borrada, cambiada o fuera del rango de la revisión), o su documento ya no está "
                                      "en el origen. ");
            if (quedan)
                m += plataforma::ansi("Quedan ") + std::to_string(quedan) +
                     plataforma::ansi(" documentos con hallazgos de la revisión ") + v.reverificacionDe +
                     plataforma::ansi("; se resolvieron ") + std::to_string(resueltos) + ".";
            else if (errores || sinVerificar)
                m += plataforma::ansi("De lo que se pudo verificar no queda ningún hallazgo; se resolvieron ") +
                     std::to_string(resueltos) + ".";
            else
                m += plataforma::ansi("No queda ningún hallazgo de la revisión ") + v.reverificacionDe +
                     plataforma::ansi(": se resolvieron ") + std::to_string(resueltos) + ".";
            v.mensaje = std::move(m);
        }
    } else if (v.pares.empty() && v.sinRevisar.empty()) {
        // No pair formed, and none was left unreviewed, so nothing was checked at all.
        v.estadoSalida = salida::error;
        if (v.mensaje.empty())
            v.mensaje = plataforma::ansi("No había nada que revisar: ninguna compañía ni tipo formó un par.");
    } else if (error) {
        // No message is set here: each failed pair carries its own error text.
        v.estadoSalida = salida::error;
    } else if (noVerificados) {
        // An earlier finding not looked up again may still be there: the
        // revision cannot say the replica is complete, nor only what differs.
        v.estadoSalida = salida::error;
        if (v.mensaje.empty())
            v.mensaje = plataforma::ansi(plural(noVerificados, "documento con hallazgos de la revisión anterior no se pudo",
                                                "documentos con hallazgos de la revisión anterior no se pudieron")) +
                        plataforma::ansi(" volver a verificar: su fila de auditoría ya no está en el origen como "
                                         "estaba (borrada o cambiada), o su documento ya no está en el origen. Siguen "
                                         "en la lista de hallazgos, y la próxima revisión los buscará de nuevo.");
    } else if (diferencias) {
        v.estadoSalida = salida::diferencias;
    } else if (!comparado) {
        v.estadoSalida = salida::sinAuditoria;
        // This branch writes the message even when one is already set.
        v.mensaje = plataforma::ansi("No se encontró ninguna fila de auditoría del ") + rango +
                    plataforma::ansi(": no se comparó ningún documento.");
    } else {
        v.estadoSalida = salida::completa;
    }
}

// Any status other than error or interrupted counts as completed, sinAuditoria included.
bool seCompleto(const Revision& v) {
    if (v.interrumpida || v.estadoSalida == salida::interrumpida) return false;
    if (v.estadoSalida != salida::error) return true;
    // With no pairs, or with pairs a stop skipped, an error status cannot be put down to
    // unverified findings alone.
    if (v.pares.empty() || !v.sinRevisar.empty()) return false;
    std::size_t noVerificados = 0;
    for (const auto& p : v.pares) {
        // A failed or cut-short pair, or unverified findings with no findings file of their own,
        // means the revision did not complete. For example, two pairs with sinVerificar 0 and 3,
        // the second having its file, give true.
        if (!p.error.empty() || p.incompleto) return false;
        const std::size_t n = p.comparacion ? p.comparacion->sinVerificar : 0;
        // Without its own findings file, those findings live only in older folders.
        if (n > 0 && p.hallazgos.empty()) return false;
        noVerificados += n;
    }
    // A failure that no pair explains is a revision that did not complete.
    return noVerificados > 0;
}

}  // namespace autorep::conciliacion
