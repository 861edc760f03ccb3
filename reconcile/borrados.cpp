#include "reconcile/borrados.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "db/error_bd.h"
#include "db/sql.h"
#include "platform/texto.h"
#include "reconcile/corrida.h"
#include "reconcile/importe.h"

namespace autorep::conciliacion {

namespace {

// Whether the origin still holds a document by its id. The sum rules (11 and
// 13) yield a row whether or not the document is there, so their header is
// counted instead.
std::string consultaOrigenPorId(const ReglaImporte& regla, const std::string& idDoc) {
    if (regla.tipo == 11) return "SELECT COUNT(*) FROM ENTRADAS WHERE ENTR_ID = " + idDoc;
    if (regla.tipo == 13) return "SELECT COUNT(*) FROM TRASFERENCIAS WHERE TRAN_ID = " + idDoc;
    return std::string(regla.consultaOrigen) + idDoc;
}

bool cuentaHeaders(const ReglaImporte& regla) { return !regla.conteoDestino.empty(); }

// Whether one side holds a document of this code, as the rule asks the
// destination: a row of the rule's query, or for the sum rules a header.
bool hayDocumento(bd::Conexion& base, const ReglaImporte& regla, const std::string& codigo) {
    if (cuentaHeaders(regla)) {
        const auto r = base.consultar(consultaConteoDestino(regla, codigo));
        return !r.filas.empty() && r.filas[0].at(0).comoEntero() > 0;
    }
    return !base.consultar(consultaDestinoImporte(regla, codigo)).filas.empty();
}

}  // namespace

bool borradosRevisables(std::int64_t tipo) { return reglaImporte(tipo) != nullptr; }

Borrados::Borrados(const ReglaImporte& regla, const plataforma::Regional& regional, const Conteo& conteo)
    : regla_(regla), regional_(regional), conteo_(conteo) {}

void Borrados::leer(bd::Conexion& DbCia, const std::string& tipo, const plataforma::Fecha& desde,
                    const plataforma::Fecha& hasta, const std::vector<FilaBuscada>* soloFilas,
                    const std::function<void()>& comprobar) {
    // A restricted run judges again only the deletions it was given.
    std::set<std::tuple<std::string, std::string, plataforma::FechaHora>> buscadas;
    if (soloFilas) {
        for (const auto& f : *soloFilas)
            if (f.oper == "D") buscadas.emplace(f.idDoc, f.codigo, f.momento);
        if (buscadas.empty()) return;
    }
    // Ordered by time, so that of two deletions of one code the later one is
    // kept. Every column, as the report's audit query reads them: an audit
    // table that lacks one fails here as it fails there.
    const std::string sql = "SELECT * FROM AUDITORIA WHERE TIDO_COD = " + tipo +
                            " AND AUDI_OPER = 'D' AND AUDI_FECHA >= " + bd::citar(plataforma::textoIso(desde)) +
                            " AND AUDI_FECHA <= " + bd::citar(plataforma::textoIso(hasta)) +
                            " ORDER BY AUDI_FECHA, AUDI_HORA, AUDI_IDDOC";
    std::vector<std::string> columnas;
    std::vector<std::size_t> i;
    auto columna = [&](std::string_view nombre) {
        const auto c = std::find_if(columnas.begin(), columnas.end(),
                                    [&](const std::string& x) { return plataforma::igualesSinMayusculas(x, nombre); });
        if (c == columnas.end()) throw bd::ErrorBaseDatos("CAuditor: Field '" + std::string(nombre) + "' not found");
        return static_cast<std::size_t>(c - columnas.begin());
    };
    auto exigirColumnas = [&] {
        for (std::string_view c : columnasAuditoria) columna(c);
        for (std::string_view c :
             {"AUDI_FECHA", "AUDI_HORA", "TIDO_COD", "AUDI_OPER", "AUDI_IDDOC", "AUDI_COD", "AUDI_USUARIO", "AUDI_ENVIO"})
            i.push_back(columna(c));
    };
    DbCia.recorrer(sql, {}, [&](const std::vector<bd::Valor>& v) {
        comprobar();
        if (i.empty()) exigirColumnas();
        const FilaAuditoria f = filaAuditoria(v[i[0]], v[i[1]], v[i[2]], v[i[3]], v[i[4]], v[i[5]], regional_);
        if (soloFilas && !buscadas.count({f.idDoc, f.codigo, f.momento})) return;
        ++leidas_;
        if (conteo_.anotarFila) conteo_.anotarFila(f.codigo);
        ultimos_[f.codigo] = {f.idDoc, f.fecha, f.momento, false, textoLeido(v[i[6]], regional_),
                              textoLeido(v[i[7]], regional_)};
    }, &columnas);
    if (i.empty()) exigirColumnas();
}

void Borrados::ver(const FilaAuditoria& fila) {
    if (ultimos_.empty()) return;
    const auto it = ultimos_.find(fila.codigo);
    // A row at the same moment as the deletion does not outlast it: the
    // origin's lookup below still tells a document that came back.
    if (it != ultimos_.end() && it->second.momento < fila.momento) it->second.volvio = true;
}

bool Borrados::enVentana(const plataforma::FechaHora& momento) const {
    return conteo_.pendientesDesde && !(momento < *conteo_.pendientesDesde) &&
           !(conteo_.pendientesHasta && *conteo_.pendientesHasta < momento);
}

void Borrados::anotarHallazgo(Hallazgo h, Resumen& resumen) const {
    const bool guardar = resumen.hallazgos.size() < conteo_.maximoHallazgos;
    if (!guardar) ++resumen.hallazgosOmitidos;
    if (conteo_.anotarHallazgo) conteo_.anotarHallazgo(h);
    if (guardar) resumen.hallazgos.push_back(std::move(h));
}

void Borrados::juzgar(bd::Conexion& DbCia, bd::Conexion& DBEnvio, Resumen& resumen,
                      const std::function<void()>& comprobar) {
    resumen.borradosRevisados = true;
    resumen.borrados += leidas_;
    for (const auto& [codigo, b] : ultimos_) {
        comprobar();
        if (b.volvio) continue;
        // The destination first: most deletions were applied, and one query tells.
        bd::Valor destino;
        if (cuentaHeaders(regla_)) {
            if (!hayDocumento(DBEnvio, regla_, codigo)) continue;
            const auto suma = DBEnvio.consultar(consultaDestinoImporte(regla_, codigo));
            if (!suma.filas.empty()) destino = suma.filas[0].at(0);
        } else {
            const auto r = DBEnvio.consultar(consultaDestinoImporte(regla_, codigo));
            if (r.filas.empty()) continue;
            destino = r.filas[0].at(0);
        }
        // The origin holds the code again (inserted anew, perhaps after the
        // range), or still holds the id: the document was not deleted for good.
        if (hayDocumento(DbCia, regla_, codigo)) continue;
        if (!b.idDoc.empty()) {
            const auto r = DbCia.consultar(consultaOrigenPorId(regla_, b.idDoc));
            const bool esta = cuentaHeaders(regla_) ? !r.filas.empty() && r.filas[0].at(0).comoEntero() > 0
                                                    : !r.filas.empty();
            if (esta) continue;
        }
        Hallazgo h;
        h.sobra = true;
        h.pendiente = enVentana(b.momento);
        h.codigo = codigo;
        h.fecha = b.fecha;
        h.importeDestino = textoCampo(destino, regional_);
        h.idDoc = b.idDoc;
        h.oper = "D";
        h.momento = b.momento;
        h.usuario = b.usuario;
        h.envio = b.envio;
        ++(h.pendiente ? resumen.pendientes : resumen.sobrantes);
        anotarHallazgo(std::move(h), resumen);
    }
}

}  // namespace autorep::conciliacion
