#pragma once
#include <string>
#include <unordered_set>
#include <vector>

#include "lote/anteriores.h"
#include "platform/fecha.h"
#include "reconcile/corrida.h"
#include "reconcile/resumen.h"

// What a revision carries over from the revision a pair is compared with:
// a finding stays on the list until its document is looked up again, also
// once its audit row has left the range (the 1st of a month, a rolling
// range that moved on). Such findings are checked again, within the same
// pair, by a run restricted to their audit rows.
namespace autorep::lote {

// The audit rows a restricted run asks for, and a range that holds them.
struct FilasPedidas {
    std::vector<conciliacion::FilaBuscada> filas;
    plataforma::Fecha desde, hasta;
    std::size_t documentos = 0;  // the documents they belong to
};

// The earlier findings to carry into a revision of [desde, hasta]: every
// finding (each of its audit rows) of a document that this revision's run
// did not look up (`revisados`), whose audit row lies outside the range.
// A row inside the range that the run did not meet is gone or changed: it
// is not asked for again, and stays not verified.
FilasPedidas filasArrastradas(const Anterior& antes, const std::unordered_set<std::string>& revisados,
                              const plataforma::Fecha& desde, const plataforma::Fecha& hasta);

// The rows a re-check of a revision of [desde, hasta] asks for: its
// findings inside that range, and those it had carried from outside it
// (marked so when it wrote them), with a range that holds them all. A
// finding outside the range that was not carried (a summary's range edited
// since) is not asked for: it stays not verified.
FilasPedidas filasReverificadas(const Anterior& antes, const plataforma::Fecha& desde, const plataforma::Fecha& hasta);

// Whether a finding's audit row lies outside the range [desde, hasta].
bool fueraDelRango(const conciliacion::Hallazgo& h, const plataforma::Fecha& desde, const plataforma::Fecha& hasta);

// Since when the finding's document is found: from the earlier revision's
// finding of the same document, when there was one (its first sighting,
// one revision more), else from this revision (`inicio`, its start).
void seguir(conciliacion::Hallazgo& h, const Anterior* antes, const std::string& inicio);

}  // namespace autorep::lote
