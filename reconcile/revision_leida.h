#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fecha.h"

// An earlier revision as its resumen.json tells it: what a new revision
// compares itself with, what a re-check checks again, what the history lists
// and what --conservar may remove. The file is untrusted input: one reader,
// one rule of validity, for all of them. Texts are Windows-1252, as
// everywhere in the program.
namespace autorep::conciliacion {

// The counts of a pair as read back: each at most this (more than any
// installation audits), so that sums over thousands of pairs and revisions
// neither wrap nor lose their units in a chart.
constexpr std::uint64_t cuentaMaxima = 1'000'000'000'000'000ULL;

struct ParLeido {
    std::string compania, nombreCompania, companiaDestino;
    std::int64_t tipo = 0;
    std::string estado;  // "igual", "diferencias", "sin_movimientos", "error"
    bool incompleto = false;
    // The findings file's path; empty when the pair has none (it did not
    // complete, or its list could not be written).
    std::string hallazgos;
    std::uint64_t registros = 0, lineas = 0, iguales = 0, diferentes = 0, noEncontrados = 0, pendientes = 0,
                  duplicados = 0, sinOrigen = 0;
    // Beside the revision it was compared with; none when it was not.
    std::optional<std::uint64_t> nuevos, persistentes, resueltos, sinVerificar;
    // The deletions read and the documents left over; none when not checked.
    std::optional<std::uint64_t> borrados, sobrantes;
    std::string comparadaCon;  // that revision's folder; empty when none
    // The earlier findings outside its range it checked again, by a run of
    // their own: how many documents and what that run counted; none when
    // there were none (or the summary was written before findings were carried).
    struct Arrastre {
        std::uint64_t documentos = 0, registros = 0, lineas = 0, iguales = 0, diferentes = 0, noEncontrados = 0,
                      pendientes = 0, duplicados = 0, sinOrigen = 0;
        std::optional<std::uint64_t> sobrantes;
    };
    std::optional<Arrastre> arrastre;
    // Its findings of each kind, its range's and its carried ones'.
    std::uint64_t todosDiferentes() const { return diferentes + (arrastre ? arrastre->diferentes : 0); }
    std::uint64_t todosNoEncontrados() const { return noEncontrados + (arrastre ? arrastre->noEncontrados : 0); }
    std::uint64_t todosPendientes() const { return pendientes + (arrastre ? arrastre->pendientes : 0); }
    std::uint64_t todosDuplicados() const { return duplicados + (arrastre ? arrastre->duplicados : 0); }
    std::uint64_t todosSobrantes() const {
        return sobrantes.value_or(0) + (arrastre ? arrastre->sobrantes.value_or(0) : 0);
    }
    // Whether the pair ran to its end: its counts and findings are whole.
    bool completo() const { return estado != "error" && !incompleto; }
};

struct RevisionLeida {
    std::string carpeta;
    int version = 0;
    std::string inicio, fin, origen, destino;
    long long inicioUtc = 0, finUtc = 0;  // seconds since 1970, to order revisions by the clock
    plataforma::Fecha desde, hasta;
    int margenMinutos = 0;
    std::string tolerancia;
    int estadoSalida = 0;
    bool interrumpida = false;
    std::string comparadaCon;      // the folder most of its pairs were compared with; empty when none
    std::string reverificacionDe;  // for a re-check, the revision it checked again; empty otherwise
    std::vector<ParLeido> pares;
    std::vector<ParLeido> sinRevisar;  // company, destination and type only
    std::vector<std::string> borradas;  // folders --conservar removed after it
    bool reverificacion() const { return !reverificacionDe.empty(); }
    // Whether its pairs keep their findings (files written since version 2).
    bool conHallazgos() const { return version >= 2; }
    // Every folder it names as compared with or checked again.
    std::vector<std::string> nombradas() const;
};

// The version of resumen.json this program writes, and the oldest it reads.
constexpr int versionResumen = 2;

// resumen.json's bytes as the revision of `carpeta`; nothing, with the
// reason (Spanish), when they are not a whole summary this program wrote:
// every field of its version there with its type, dates and moments that
// read, counts in range, and findings files inside the folder.
std::optional<RevisionLeida> leerResumen(std::string_view bytes, const std::string& carpeta, std::string& error);

// Reads <carpeta>/resumen.json; nothing, with the reason, when the folder
// holds none, or one that leerResumen does not take.
std::optional<RevisionLeida> leerRevision(const std::string& carpeta, std::string& error);

}  // namespace autorep::conciliacion
