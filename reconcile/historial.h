#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reconcile/catalogo.h"

// The history of the revisions kept side by side in one folder (by default
// <application directory>/revisiones): historial.jsonl for a monitor, one line
// per revision, oldest first, and indice.html for a person, newest first.
// Both are derived from the revisions' own resumen.json files, read afresh
// each time: deleting or damaging either loses nothing, and neither decides
// anything.
namespace autorep::conciliacion {

struct ResultadoHistorial {
    bool escrito = false;               // both files published
    std::vector<std::string> borradas;  // revision folders --conservar removed
    std::vector<std::string> avisos;    // in Spanish: what was skipped or could not be done
    // When the latest revision of the new one's servers that completed
    // ended (see finUltimaCompleta), the new one included.
    std::optional<long long> finUltimaCompleta;
};

// When the latest revision of these two servers that completed (status 0, 1
// or 3; a re-check is not one) ended, seconds since 1970 in UTC; none when
// no such revision is in the folder. Once any revision of those servers is
// marked as the scheduled one (--nocturna), only marked ones count.
std::optional<long long> finUltimaCompleta(const Catalogo& catalogo, const std::string& origen,
                                           const std::string& destino);

// Runs `hacer` with the revisions of `padre` read, holding the history's lock
// (historial.lock), so that no --conservar of another revision removes a
// folder while this one chooses what to compare with. A lock not obtained
// within two minutes is a warning, and `hacer` runs all the same.
void conRevisiones(const std::string& padre, const std::function<void(const Catalogo&)>& hacer,
                   std::vector<std::string>& avisos);

// After the revision `nueva` (a folder inside `padre`) has run, holding the
// history's lock: with `conservar`, removes the revisions that paraBorrar
// names, each read again just before; then calls `publicar` with what was
// removed and the warnings so far, for the revision's summaries to name
// them; then rewrites historial.jsonl and indice.html, the new revision as
// its published resumen.json reads. Without the lock nothing is removed and
// no history written, and `publicar` is called all the same.
ResultadoHistorial actualizarHistorial(const std::string& padre, const RevisionNueva& nueva,
                                       std::optional<unsigned> conservar,
                                       const std::function<void(const ResultadoHistorial&)>& publicar = {});

// The history's line of a revision (UTF-8 JSON, without its end of line).
std::string lineaHistorial(const CarpetaRevision& carpeta);

}  // namespace autorep::conciliacion
