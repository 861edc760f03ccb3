/*
 * Picks which earlier findings' audit rows a restricted run asks for again, and carries a
 * finding's history forward from the revision it is compared with. Both selectors walk the earlier
 * list in order, hand each chosen finding to pedir, which grows the date span and records its
 * document, and then count the distinct documents.
 */
#include "lote/arrastre.h"

#include <algorithm>

namespace autorep::lote {

namespace {

// Both ends are inclusive: a row dated exactly desde or hasta is inside.
bool fuera(const plataforma::Fecha& f, const plataforma::Fecha& desde, const plataforma::Fecha& hasta) {
    return f < desde || hasta < f;
}

void pedir(FilasPedidas& r, const conciliacion::Hallazgo& h, std::unordered_set<std::string>& documentos) {
    const auto& f = h.momento.fecha;
    // The first row sets both bounds; until then they hold only default values.
    if (r.filas.empty() || f < r.desde) r.desde = f;
    if (r.filas.empty() || r.hasta < f) r.hasta = f;
    r.filas.push_back({h.idDoc, h.codigo, h.oper, h.momento});
    documentos.insert(h.codigo);
}

}  // namespace

FilasPedidas filasArrastradas(const Anterior& antes, const std::unordered_set<std::string>& revisados,
                              const plataforma::Fecha& desde, const plataforma::Fecha& hasta) {
    FilasPedidas r;
    std::unordered_set<std::string> documentos;
    for (const auto& h : antes.filas)
        if (!revisados.count(h.codigo) && fuera(h.momento.fecha, desde, hasta)) pedir(r, h, documentos);
    // Distinct document codes: three rows of one document count as one.
    r.documentos = documentos.size();
    return r;
}

FilasPedidas filasReverificadas(const Anterior& antes, const plataforma::Fecha& desde, const plataforma::Fecha& hasta) {
    FilasPedidas r;
    std::unordered_set<std::string> documentos;
    for (const auto& h : antes.filas)
        if (h.arrastrado || !fuera(h.momento.fecha, desde, hasta)) pedir(r, h, documentos);
    r.documentos = documentos.size();
    // The span also covers the revision's own range; with no rows it is that range alone.
    r.desde = r.filas.empty() ? desde : std::min(r.desde, desde);
    r.hasta = r.filas.empty() ? hasta : std::max(r.hasta, hasta);
    return r;
}

bool fueraDelRango(const conciliacion::Hallazgo& h, const plataforma::Fecha& desde, const plataforma::Fecha& hasta) {
    return fuera(h.momento.fecha, desde, hasta);
}

void seguir(conciliacion::Hallazgo& h, const Anterior* antes, const std::string& inicio) {
    const conciliacion::Hallazgo* previo = antes && antes->legible ? antes->documentos.buscar(h.codigo) : nullptr;
    if (!previo) {
        h.vistoDesde = inicio;
        h.revisiones = 1;
        return;
    }
    // A list written before findings carried their history: found since
    // that revision, at least.
    h.vistoDesde = previo->vistoDesde.empty() ? antes->inicio : previo->vistoDesde;
    // A count of 0 from an older list is taken as 1, so a second sighting gives at least 2; 3
    // before gives 4.
    h.revisiones = std::max<std::uint64_t>(previo->revisiones, 1) + 1;
}

}  // namespace autorep::lote
