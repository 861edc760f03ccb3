#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fecha.h"
#include "reconcile/resumen.h"

// A pair's findings file: every finding of its run, one JSON object per line
// (UTF-8), so that the next revision can tell what is new, what persists and
// what was resolved, and a re-check can find the audit rows again.
namespace autorep::conciliacion {

// hallazgos21.jsonl, beside the pair's report.
std::string nombreArchivoHallazgos(std::int64_t tipo);
// arrastrados21.txt, beside it: the report of the earlier findings a
// revision checked again because their audit rows lie outside its range.
std::string nombreArchivoArrastrados(std::int64_t tipo);

// Its kind as the file and resumen.json name it: "no_encontrado",
// "diferente", "duplicado", "sobra", "pendiente" (a pending deletion is
// "pendiente" with "sobra" true).
std::string_view claseHallazgo(const Hallazgo& h);

std::string lineaHallazgo(const Hallazgo& h);
std::optional<Hallazgo> leerLineaHallazgo(std::string_view linea);

// 2026-12-10T13:02:00.125, and back.
std::string textoMomento(const plataforma::FechaHora& m);
std::optional<plataforma::FechaHora> leerMomento(std::string_view texto);

// The words of a finding beside the revision before it.
std::string_view palabraMarca(Hallazgo::Marca marca);

// Every finding of a findings file; nothing, with the reason, when the file
// cannot be read or is not whole. `leerListaHallazgos` reads its bytes,
// named `nombre` in the reason.
std::optional<std::vector<Hallazgo>> leerHallazgos(const std::string& ruta, std::string& error);
std::optional<std::vector<Hallazgo>> leerListaHallazgos(std::string_view bytes, const std::string& nombre,
                                                        std::string& error);

// A pair's findings as the revision it is compared with recorded them, by
// document code.
class HallazgosAnteriores {
public:
    HallazgosAnteriores() = default;
    explicit HallazgosAnteriores(const std::vector<Hallazgo>& hallazgos);
    // Reads a findings file; nothing, with the reason, when it cannot.
    static std::optional<HallazgosAnteriores> leer(const std::string& ruta, std::string& error);
    bool contiene(const std::string& codigo) const { return documentos_.count(codigo) != 0; }
    // The latest finding of a document; null when it had none.
    const Hallazgo* buscar(const std::string& codigo) const {
        const auto it = documentos_.find(codigo);
        return it == documentos_.end() ? nullptr : &it->second;
    }
    std::size_t documentos() const { return documentos_.size(); }

    // A document found before that was not looked up again, and why.
    struct NoVerificado {
        Hallazgo hallazgo;  // its latest finding
        // Its audit row was read, but its document is gone from the origin;
        // otherwise the row itself is gone or changed (purged, edited), or
        // the run never got to it.
        bool sinOrigen = false;
    };
    struct Cuentas {
        std::size_t nuevos = 0, persistentes = 0, resueltos = 0;
        // Documents found before that this run did not look up.
        std::size_t sinVerificar = 0;
        // Each of those, in audit order: what the page lists.
        std::vector<NoVerificado> noVerificados = {};
        // The latest earlier finding of each resolved document, in audit
        // order: the page names them.
        std::vector<Hallazgo> resueltosAntes = {};
    };
    // Each document found before ends as exactly one of: persistent (a
    // finding now too), resolved (looked up now, its line written, and found
    // right) or not verified (not looked up). `actuales` are the documents
    // found now; `revisados` the documents whose audit rows this run looked
    // up on both sides; `sinOrigen` those whose rows it read with their
    // document gone from the origin. A document found now and not before is new.
    Cuentas comparar(const std::unordered_set<std::string>& actuales, const std::unordered_set<std::string>& revisados,
                     const std::unordered_set<std::string>& sinOrigen = {}) const;

private:
    std::unordered_map<std::string, Hallazgo> documentos_;  // each with its latest finding
};

}  // namespace autorep::conciliacion
