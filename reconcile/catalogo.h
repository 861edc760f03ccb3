#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sistema.h"
#include "reconcile/revision_leida.h"

// The revision folders side by side in one folder (by default
// <application directory>/revisiones), each read once from its own files:
// what a new revision compares its pairs with, what --conservar may remove,
// and what the history lists. Folders are told apart by their identity on
// the disk, links are never followed into, and a folder is a revision only
// when its own resumen.json says so.
namespace autorep::conciliacion {

// A revision holds this file's lock while it runs (created new when it
// claims its folder), and writes what it compares with into the other as
// soon as it has chosen.
inline constexpr std::string_view archivoCerrojoRevision = "revision.lock";
inline constexpr std::string_view archivoEnCurso = "en_curso.json";

// What a revision at work declares in en_curso.json: when it began, which
// servers, and the folders it compares with or checks again, which no
// other revision's --conservar may remove under it.
struct EnCurso {
    std::string inicio, origen, destino;  // Windows-1252, like every text
    std::vector<std::string> bases;
    // Set when the revision ran to its end but could not publish its
    // summary: when it ended and why (empty while it runs).
    std::string fin, mensaje;
    bool terminada() const { return !fin.empty(); }
};
std::string textoEnCurso(const EnCurso& enCurso);
std::optional<EnCurso> leerEnCurso(std::string_view bytes);

struct CarpetaRevision {
    enum class Clase {
        Revision,     // a whole resumen.json this program wrote
        EnCurso,      // no summary yet, and its revision still holds the folder
        Interrumpida, // no summary, and no revision holds it: one that was killed
        Ilegible,     // a resumen.json that is not one this program wrote
    };
    Clase clase = Clase::Ilegible;
    std::string nombre;  // its name in the parent folder
    std::string ruta;    // the parent's path and that name
    std::optional<plataforma::Identidad> identidad;
    bool enUso = false;  // a running revision holds it (also once its summary is out)
    std::optional<RevisionLeida> revision;  // Revision
    std::optional<EnCurso> enCurso;         // what it declared, when it did and it reads
};

struct Catalogo {
    std::string padre;
    bool leido = false;  // false when the folder could not be listed
    std::vector<CarpetaRevision> carpetas;
    std::vector<std::string> avisos;  // summaries and names that could not be read
};

// Whether two server texts name the same database as the client reaches it:
// the host's name in any letter case, with or without the default port
// ("srv2:/erp", "SRV2/3050:/erp"); the path as written. Revisions of one
// replica must not pass for another's, nor split in two by how they were typed.
bool mismoServidor(std::string_view a, std::string_view b);

// Lists and reads the revisions of `padre`.
Catalogo leerCatalogo(const std::string& padre);

// A pair of a revision, by its origin company, destination company and type.
struct ClavePar {
    std::string compania, companiaDestino;
    std::int64_t tipo = 0;
};

// The revision a new one compares a pair with: of the same two servers, not
// a re-check, ended before `inicioUtc` (a sibling that ran beside it is not
// earlier), and of those the latest in which that pair completed and was
// compared with an earlier one (so its list holds the findings it carried);
// failing that, the oldest in which it completed. None when the pair never
// completed before.
struct Base {
    const RevisionLeida* revision = nullptr;
    const ParLeido* par = nullptr;
};
// `descartadas`: revisions not to take (their list of that pair could not
// be read): the one before them is taken instead.
std::optional<Base> baseDe(const Catalogo& catalogo, const ClavePar& par, const std::string& origen,
                           const std::string& destino, long long inicioMs,
                           const std::vector<const RevisionLeida*>& descartadas = {});

// The revision just run, before its summaries are published.
struct RevisionNueva {
    std::string carpeta;
    std::string origen, destino;
    long long inicioUtc = 0;
    long long inicioMs = 0;  // the same in milliseconds
    std::string fin;  // ISO 8601 with the offset: when the history is written
    std::vector<std::string> nombradas;  // what its pairs were compared with, what it checked again
    // The pairs it completed (none for a re-check): their next run compares
    // with it, so what came before it is no longer needed for them.
    std::vector<ClavePar> completos;
};

// The folders --conservar removes so that the newest `conservar` revisions of
// the same two servers remain, the new one among them. Never a folder that
// is not a whole revision of those servers, that a running revision holds,
// that ended after the new one began, that the new one names, that a
// revision still running or not earlier than the new one names, nor the
// new one itself.
std::vector<const CarpetaRevision*> paraBorrar(const Catalogo& catalogo, const RevisionNueva& nueva,
                                               unsigned conservar);

}  // namespace autorep::conciliacion
