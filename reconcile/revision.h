#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fecha.h"
#include "reconcile/decimal.h"
#include "reconcile/hallazgos.h"
#include "reconcile/resumen.h"

// A revision: many (company, type) pairs reconciled in one invocation, with
// what each pair found. Texts are Windows-1252 like every text of the program;
// the summary files turn them into UTF-8.
namespace autorep::conciliacion {

struct ParRevision {
    // SinMovimientos: the pair read no audit row in the range, so it compared
    // nothing; it is not a difference, but neither is it a check that passed.
    enum class Estado { Igual, Diferencias, SinMovimientos, Error };
    std::string compania;         // origin company code
    std::string nombreCompania;   // its COM_NOMBRE; may be empty
    std::string companiaDestino;  // destination company code
    std::int64_t tipo = 0;
    Estado estado = Estado::Error;
    Resumen resumen;              // counts, totals, findings and the report's path
    std::string error;            // the Spanish message of a pair that could not complete
    bool incompleto = false;      // cut short by a stop: its counts and findings are partial
    double segundos = 0;
    // Its findings file, relative to the revision folder ("EMPRESA/hallazgos21.jsonl");
    // empty when the pair did not complete.
    std::string hallazgos;
    std::size_t lineasHallazgos = 0;  // the findings written there, one a line
    // Beside the same pair of the revision compared with (documents new,
    // persistent, resolved and not verified again); none when there was no
    // such pair to compare.
    std::optional<HallazgosAnteriores::Cuentas> comparacion;
    std::string comparadaCon;  // that revision's folder
    // No earlier revision of these servers completed this pair: it starts
    // its history here (which is not something to warn of).
    bool nuevoEnLaHistoria = false;
    // The findings of the revision compared with whose audit rows lie
    // outside this revision's range, checked again by a run of their own
    // (its report beside the pair's, its findings in the pair's file); none
    // when there was none to check.
    std::optional<Resumen> arrastre;
    std::size_t arrastrados = 0;       // the documents of those findings
    std::size_t arrastradosVerificados = 0;  // of those, the ones looked up on both sides again
    double segundosArrastre = 0;       // what their run took (within `segundos`)
};

// Equal: nothing missing, different, duplicated or left over (pending rows
// allowed); without a single audit row, deletions included: SinMovimientos.
ParRevision::Estado estadoDe(const Resumen& resumen);
// The pair's state: error when it failed; otherwise its range's, and
// differences when an earlier finding checked again remains or one could not
// be looked up again. Set once the pair is compared with its earlier findings.
ParRevision::Estado estadoDe(const ParRevision& par);

// A pair's findings by kind: its range's and those of the earlier findings
// it checked again.
struct CuentasHallazgos {
    std::size_t diferentes = 0, noEncontrados = 0, pendientes = 0, duplicados = 0, sobrantes = 0;
};
CuentasHallazgos hallazgosDe(const ParRevision& par);

// What became of the earlier findings a pair carried from outside its range
// (UTF-8): "6 documentos con hallazgos <de dónde> se volvieron a verificar",
// or, when some could not be looked up again, "de 6 documentos con hallazgos
// <de dónde>, 4 se volvieron a verificar y 2 no se pudieron".
std::string textoArrastrados(std::size_t documentos, std::size_t verificados, std::string_view deDonde);

// The state's word in resumen.json and the history ("igual", "sin_movimientos"...).
std::string_view palabraEstado(ParRevision::Estado estado);
// The state as a person reads it, in the table and on the page (UTF-8).
std::string_view nombreEstado(ParRevision::Estado estado);

// The exit statuses of the batch command and of a revision.
namespace salida {
constexpr int completa = 0;       // every pair compared, all equal
constexpr int diferencias = 1;    // compared, with documents missing, different, duplicated or left over
constexpr int error = 2;          // something could not be checked
constexpr int sinAuditoria = 3;   // it ran, but not one audit row lay in the range: nothing compared
constexpr int interrumpida = 130; // a stop asked for
}  // namespace salida

struct Revision {
    std::string inicio, fin;        // ISO 8601 with the UTC offset
    std::string origen, destino;    // server texts
    // The origin server's clock when the revision began (ISO 8601, the
    // server's local time): the audit rows carry that clock, so the pending
    // window is measured from it. Empty when it could not be read.
    std::string ahoraOrigen;
    plataforma::Fecha desde, hasta;
    int margenMinutos = 0;
    Decimal tolerancia;
    int estadoSalida = 0;
    bool interrumpida = false;      // cut short: only the pairs that ran are listed
    // Why the revision as a whole did not pass, when no pair says it: nothing
    // to review, no audit row in the range, summaries that could not be written.
    std::string mensaje;
    // The earlier revision most of its pairs were compared with (each pair
    // says its own), and the one whose findings a re-check checks again
    // (folders; empty when none).
    std::string comparadaCon;
    std::string reverificacionDe;
    bool nocturna = false;  // --nocturna: the scheduled revision monitors watch
    // What the revision could not do but went on without (Spanish).
    std::vector<std::string> avisos;
    // The old revision folders --conservar removed after it.
    std::vector<std::string> borradas;
    std::vector<ParRevision> pares; // in (company, type) order
    // The pairs a stop left unreviewed (their company, destination and type).
    std::vector<ParRevision> sinRevisar;
};

// Sets the revision's exit status and, where no pair explains it, its message.
void concluir(Revision& revision);

// Whether the revision completed, so that old revisions may go after it
// (after `concluir`): every pair ran, and a failing status comes only from
// earlier findings not verified again, which the pairs' own findings files
// keep.
bool seCompleto(const Revision& revision);

}  // namespace autorep::conciliacion
