/*
 * Compares each audited document between the origin and destination companies, by the rule of its
 * type. Ten amount rules live in one table of query texts, and type 1 (vouchers) has its own rule
 * in code. Reglas::aplicar dispatches on the row's integer type. An amount rule reads the origin
 * amount by the document id, then reads the destination amount by the prefix and number split from
 * the document code. The voucher rule reads the origin header, finds the destination header by
 * type, prefix and number, and then compares the debit and credit sums. Three reused queries carry
 * this work: QCopia and QCopiadet on the origin, and CDestino on the destination. Each outcome is
 * then handed to anotar.
 */
#include "reconcile/reglas.h"

#include <array>

#include "db/error_bd.h"
#include "db/sql.h"
#include "reconcile/importe.h"

namespace autorep::conciliacion {

using bd::citar;

namespace {

// Each entry holds the type, the origin query (the document id is appended), the destination head,
// the number condition, and the number's width. Type 31 uses width 8 and every other type uses 6.
// Only types 11 and 13 add a count query. The entries are sorted by type, which is what makes
// tiposConRegla ascending.
constexpr std::array<ReglaImporte, 10> tabla = {{
    {11, "select SUM(ENDE_TOTAL) from entradas_detalle where entr_id = ",
     "SELECT SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE ED, ENTRADAS E WHERE E.ENTR_ID = ED.ENTR_ID AND PREF_PRE = ",
     " AND ENTR_NUMERO = ", 6, "SELECT COUNT(*) FROM ENTRADAS WHERE PREF_PRE = "},
    {13, "select SUM(TRAS_TOTAL) from trasferencias_detalle where tran_id = ",
     "SELECT SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE TD, TRASFERENCIAS T WHERE T.TRAN_ID = TD.TRAN_ID AND PREF_PRE = ",
     " AND TRAN_NUMERO = ", 6, "SELECT COUNT(*) FROM TRASFERENCIAS WHERE PREF_PRE = "},
    {21, "select FACO_TOTAL from FACTURAS_COMPRA where FACO_ID = ",
     "SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = ", " AND FACO_NUMERO = ", 6},
    {31, "select FACT_TOTAL from FACTURAS where FACT_ID = ", "SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = ",
     " AND FACT_NUMERO = ", 8},
    {41, "select NDCL_MONTO from NOTAS_DEBITO_CLIENTES where NDCL_ID = ",
     "SELECT NDCL_MONTO from NOTAS_DEBITO_CLIENTES WHERE PREF_PRE = ", " AND NDCL_NUMERO = ", 6},
    {42, "select NCCL_MONTO from NOTAS_CREDITO_CLIENTES where NCCL_ID = ",
     "SELECT NCCL_MONTO from NOTAS_CREDITO_CLIENTES WHERE PREF_PRE = ", " AND NCCL_NUMERO = ", 6},
    {51, "select NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR where NDPR_ID = ",
     "SELECT NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR WHERE PREF_PRE = ", " AND NDPR_NUMERO = ", 6},
    {52, "select NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR where NCPR_ID = ",
     "SELECT NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR WHERE PREF_PRE = ", " AND NCPR_NUMERO = ", 6},
    {61, "select RECA_MONTO from RECIBOS_CAJA where RECA_ID = ", "SELECT RECA_MONTO FROM RECIBOS_CAJA WHERE PREF_PRE = ",
     " AND RECA_NUMERO = ", 6},
    {62, "select EGRE_MONTO from EGRESOS where EGRE_ID = ", "SELECT EGRE_MONTO from EGRESOS WHERE PREF_PRE = ",
     " AND EGRE_NUMERO = ", 6},
}};


}  // namespace

// Linear search. Returns nullptr for type 1 and for any unknown type.
const ReglaImporte* reglaImporte(std::int64_t tipo) {
    for (const auto& r : tabla)
        if (r.tipo == tipo) return &r;
    return nullptr;
}

// Type 1 goes first, then the table's ten types, giving eleven codes.
std::vector<std::int64_t> tiposConRegla() {
    std::vector<std::int64_t> r = {tipoComprobante};
    for (const auto& regla : tabla) r.push_back(regla.tipo);
    return r;
}

namespace {

struct NombreTipo {
    std::int64_t tipo;
    std::string_view nombre, corto;
};
// This table is separate from the rules and includes type 1. An unknown type gets an empty view.
constexpr NombreTipo nombresTipo[] = {
    {1, "comprobantes contables", "comprobantes"},
    {11, "entradas de mercancía", "entradas"},
    {13, "trasferencias", "trasferencias"},
    {21, "facturas de compra", "fact. compra"},
    {31, "facturas", "facturas"},
    {41, "notas débito de clientes", "ND clientes"},
    {42, "notas crédito de clientes", "NC clientes"},
    {51, "notas débito de proveedores", "ND proveedor"},
    {52, "notas crédito de proveedores", "NC proveedor"},
    {61, "recibos de caja", "recibos caja"},
    {62, "egresos", "egresos"},
};

const NombreTipo* buscarNombre(std::int64_t tipo) {
    for (const auto& n : nombresTipo)
        if (n.tipo == tipo) return &n;
    return nullptr;
}

}  // namespace

std::string_view nombreTipo(std::int64_t tipo) {
    const auto* n = buscarNombre(tipo);
    return n ? n->nombre : std::string_view();
}

std::string_view nombreCortoTipo(std::int64_t tipo) {
    const auto* n = buscarNombre(tipo);
    return n ? n->corto : std::string_view();
}

// Example: "FV00001234" with width 8 splits into the prefix "FV" and the number "00001234". A code
// no longer than the width becomes an empty prefix with the whole code as the number.
CodigoDocumento partirCodigo(std::string_view codigo, std::size_t ancho) {
    if (codigo.size() <= ancho) return {{}, std::string(codigo)};
    return {std::string(codigo.substr(0, codigo.size() - ancho)), std::string(codigo.substr(codigo.size() - ancho))};
}

// The query is built as the destination head, the quoted prefix, the number condition and the
// quoted number.
std::string consultaDestinoImporte(const ReglaImporte& regla, std::string_view codigo) {
    const auto partes = partirCodigo(codigo, regla.ancho);
    return std::string(regla.cabezaDestino) + citar(partes.prefijo) + std::string(regla.condicionNumero) +
           citar(partes.numero);
}

std::string consultaConteoDestino(const ReglaImporte& regla, std::string_view codigo) {
    const auto partes = partirCodigo(codigo, regla.ancho);
    return std::string(regla.conteoDestino) + citar(partes.prefijo) + std::string(regla.condicionNumero) +
           citar(partes.numero);
}

// momento joins the date part of fecha with the time part of hora.
FilaAuditoria filaAuditoria(const bd::Valor& fecha, const bd::Valor& hora, const bd::Valor& tipo, const bd::Valor& oper,
                            const bd::Valor& idDoc, const bd::Valor& codigo, const plataforma::Regional& regional) {
    return {textoCampo(fecha, regional), textoCampo(tipo, regional), textoCampo(oper, regional),
            textoCampo(idDoc, regional), textoCampo(codigo, regional), tipo.comoEntero(),
            {fecha.momento().fecha, hora.momento().hora}};
}

// Returning no value for NULL keeps NULL apart from a blank text.
std::optional<std::string> textoLeido(const bd::Valor& v, const plataforma::Regional& regional) {
    if (v.esNulo()) return std::nullopt;
    return textoCampo(v, regional);
}

Reglas::Reglas(bd::Conexion& origen, bd::Conexion& destino, const plataforma::Regional& regional, const Conteo& conteo)
    : QCopia(origen, "QCopia"), QCopiadet(origen, "QCopiadet"), CDestino(destino, "CDestino"), regional_(regional),
      conteo_(conteo) {}

std::string Reglas::texto(const bd::Valor& v) const { return textoCampo(v, regional_); }

void Reglas::completarComprobante(const FilaAuditoria& fila, Desenlace& d) {
    // Fills in amounts only when totals are wanted and the voucher is in the origin but not in the
    // destination. That is the only case aplicarComprobante leaves importes empty. The destination
    // side is NULL.
    if (conteo_.totales && d.enOrigen && !d.encontrado && d.importes.empty()) d.importes = {{debitoOrigen(fila.idDoc), bd::Valor::nulo()}};
}

bd::Valor Reglas::debitoOrigen(const std::string& idDoc) {
    // QCopiadet may still be open from aplicarComprobante, so it is closed before reuse. A
    // database error, or an empty result, gives NULL instead of failing the run.
    try {
        QCopiadet.cerrar();
        QCopiadet.ponerTexto(std::string(comprobante::sumas) + idDoc);
        QCopiadet.abrir();
        bd::Valor debito = QCopiadet.vacia() ? bd::Valor::nulo() : QCopiadet.campo(0);
        QCopiadet.cerrar();
        return debito;
    } catch (const bd::ErrorBaseDatos&) {
        QCopiadet.cerrar();
        return bd::Valor::nulo();
    }
}

void Reglas::aplicar(const FilaAuditoria& fila, Reporte& reporte, Resumen& resumen) {
    // A type with neither rule gets no line and no count.
    if (fila.tipoEntero == tipoComprobante) {
        Desenlace d = aplicarComprobante(fila);
        completarComprobante(fila, d);
        anotar(fila, d, reporte, resumen, conteo_);
    } else if (const ReglaImporte* regla = reglaImporte(fila.tipoEntero)) {
        anotar(fila, aplicarImporte(*regla, fila), reporte, resumen, conteo_);
    }
}

Desenlace Reglas::aplicarImporte(const ReglaImporte& regla, const FilaAuditoria& fila) {
    Desenlace d;
    QCopia.ponerTexto(std::string(regla.consultaOrigen) + fila.idDoc);
    QCopia.abrir();
    // When the document is gone from the origin, the Desenlace is returned with enOrigen left
    // false and no destination query made.
    if (QCopia.vacia()) {
        QCopia.cerrar();
        return d;
    }
    d.enOrigen = true;
    const bd::Valor origen = QCopia.campo(0);
    CDestino.cerrar();
    CDestino.ponerTexto(consultaDestinoImporte(regla, fila.codigo));
    CDestino.abrir();
    // For types 11 and 13 the sum always yields a row, so this is true even when the document is
    // absent. The count query below is what tells the two cases apart.
    d.encontrado = !CDestino.vacia();
    const bd::Valor destino = d.encontrado ? CDestino.campo(0) : bd::Valor::nulo();
    d.campos = {fila.codigo, fila.fecha, texto(origen), d.encontrado ? texto(destino) : std::string(noEncontrado)};
    d.importes = {{origen, destino}};
    // Starts as the number of rows the lookup returned. When duplicates are wanted and the rule
    // has a count query, that query's COUNT(*) replaces it.
    d.enDestino = static_cast<std::int64_t>(CDestino.cantidad());
    if (conteo_.duplicados && !regla.conteoDestino.empty()) {
        CDestino.cerrar();
        CDestino.ponerTexto(consultaConteoDestino(regla, fila.codigo));
        CDestino.abrir();
        d.enDestino = CDestino.campo(0).comoEntero();
    }
    CDestino.cerrar();
    QCopia.cerrar();
    return d;
}

Desenlace Reglas::aplicarComprobante(const FilaAuditoria& fila) {
    Desenlace d;
    const std::string& id = fila.idDoc;
    // The id is appended unquoted. Origin header columns 1, 2 and 3 supply the destination's type,
    // prefix and number.
    QCopia.ponerTexto(std::string(comprobante::cabecera) + id);
    QCopia.abrir();
    if (QCopia.vacia()) return d;
    d.enOrigen = true;
    CDestino.cerrar();
    CDestino.ponerTexto(std::string(comprobante::destinoTipo) + citar(texto(QCopia.campo(1))) +
                        std::string(comprobante::destinoPrefijo) + citar(texto(QCopia.campo(2))) +
                        std::string(comprobante::destinoNumero) + citar(texto(QCopia.campo(3))));
    CDestino.abrir();
    // More than one matching header means the destination holds the voucher twice.
    d.enDestino = static_cast<std::int64_t>(CDestino.cantidad());
    if (CDestino.vacia()) {
        // importes stay empty here, so completarComprobante can add the origin debit sum.
        d.campos = {fila.codigo, fila.fecha, texto(QCopia.campo(0)), texto(QCopia.campo(1)), std::string(noEncontrado),
                    std::string(noEncontrado)};
    } else {
        d.encontrado = true;
        // The destination's own consecutive number is used, not the origin id, to sum the
        // destination's detail.
        const std::int64_t consecDestino = CDestino.campo(0).comoEntero();
        QCopiadet.cerrar();
        QCopiadet.ponerTexto(std::string(comprobante::sumas) + id);
        QCopiadet.abrir();
        CDestino.cerrar();
        CDestino.ponerTexto(std::string(comprobante::sumas) + std::to_string(consecDestino));
        CDestino.abrir();
        // Two pairs, debit then credit, each as origin against destination.
        d.importes = {{QCopiadet.campo(0), CDestino.campo(0)}, {QCopiadet.campo(1), CDestino.campo(1)}};
        d.campos = {fila.codigo, fila.fecha, texto(QCopiadet.campo(0)), texto(QCopiadet.campo(1)),
                    texto(CDestino.campo(0)), texto(CDestino.campo(1))};
    }
    // QCopiadet is left open. Its next user closes it before setting new text.
    CDestino.cerrar();
    QCopia.cerrar();
    return d;
}

}  // namespace autorep::conciliacion
