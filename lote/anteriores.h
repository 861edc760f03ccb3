#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "lote/opciones_lote.h"
#include "reconcile/catalogo.h"
#include "reconcile/hallazgos.h"
#include "reconcile/revision.h"

// What a revision compares each of its pairs with, and what a re-check
// checks again: read whole before any pair runs, so that nothing that
// happens to those folders meanwhile changes the answer.
namespace autorep::lote {

// A pair by its origin company, destination company and type.
using ClavePar = std::tuple<std::string, std::string, std::int64_t>;
ClavePar claveDe(const conciliacion::ParRevision& par);

// A pair's findings in the revision it is compared with.
struct Anterior {
    std::string carpeta;  // that revision's folder
    std::string inicio;  // when that revision began, ISO 8601 with its offset
    long long inicioUtc = 0;
    bool legible = true;  // false: its findings could not be read, and the pair goes uncompared
    std::vector<conciliacion::Hallazgo> filas;  // every finding, as its file lists them
    conciliacion::HallazgosAnteriores documentos;
};
using Anteriores = std::map<ClavePar, Anterior>;

// Each pair with the latest earlier revision of the same servers in which
// it completed (see conciliacion::baseDe), or with `compararCon` when given
// (a folder read here), its findings read. A base whose list cannot be read
// is a warning and gives way to the one before it; a pair with none
// readable goes uncompared; a pair that never completed before is simply new.
Anteriores elegirAnteriores(const std::vector<conciliacion::ParRevision>& pares,
                            const conciliacion::Catalogo& catalogo, const OpcionesLote& o, long long inicioMs,
                            std::vector<std::string>& avisos);

// Refuses (ErrorRevision) a --comparar-con that cannot be compared with,
// before the revision claims its folder: the user named the base.
void exigirCompararCon(const OpcionesLote& o, long long inicioMs);

// A re-check of revision `carpeta`: its pairs with findings, each against
// its own destination company, and the pairs that cannot be checked again
// (they did not complete there, were never reached, or their findings
// cannot be read) as error pairs that say why.
struct Reverificacion {
    conciliacion::RevisionLeida revision;
    std::vector<conciliacion::ParRevision> pares;  // in (company, type) order; errors carry theirs
    Anteriores anteriores;
};
// Throws ErrorRevision when the revision cannot be read at all.
Reverificacion prepararReverificacion(const std::string& carpeta);

}  // namespace autorep::lote
