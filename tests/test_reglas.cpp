// The document-type rules over one origin and one destination database.
#include <gtest/gtest.h>

#include <optional>

#include "db/consulta.h"
#include "reconcile/buscador.h"
#include "reconcile/reglas.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"

using namespace autorep;
using prueba::Escenario;

namespace {

// Left-pads n with zeros to the number width of the amount table for tipo. With a width of 6, n =
// 123 gives "000123". n must have no more digits than that width.
std::string numero(int tipo, long n) {
    std::string s = std::to_string(n);
    return std::string(prueba::tablaImporte(tipo).ancho - s.size(), '0') + s;
}

// Joins the groups in order and runs every statement against the database at ruta in one call, so
// each group's statements stay together and keep the order given.
void enGrupos(const std::string& ruta, const std::vector<std::vector<std::string>>& grupos) {
    std::vector<std::string> todas;
    for (const auto& g : grupos) todas.insert(todas.end(), g.begin(), g.end());
    prueba::ejecutar(ruta, todas);
}

// One expected outcome of applying a rule: a label for failure messages, the audit row's type, id
// and document code, and the report line the row should produce.
struct Caso {
    std::string que;
    int tipo;
    long id;
    std::string codigo;
    std::optional<std::string> linea;  // without the line end; nothing: no line
};

// The databases are seeded once for the whole suite and shared through the static escenario. A
// test that adds rows, as TextosSqlEnviados does with id 812, leaves them for the tests that run
// after it.
class Reglas : public ::testing::Test {
protected:
    // Seeds both sides so each rule meets every outcome the cases expect. For each amount type,
    // origin ids 10, 11, 13, 14 and 15 face destination ids 500 to 504, matched by prefix and
    // number. 11's number 124 is missing from the destination. 13's code appears twice there (501
    // and 502). 14 has an empty prefix and a code shorter than the width. 15 has a quote in its
    // prefix. Id 12 is on neither side.
    static void SetUpTestSuite() {
        escenario = new Escenario;
        auto& e = *escenario;
        for (const auto& t : prueba::tablasImporte()) {
            const int T = t.tipo;
            const auto n = [T](long v) { return numero(T, v); };
            // Origin "12.50" and destination "12.5" are the same amount written differently, and
            // the expected line prints both as 12.5.
            e.enOrigen({Escenario::documento(T, 10, "AB", n(123), "12.50"), Escenario::documento(T, 11, "AB", n(124), "99.00"),
                        Escenario::documento(T, 13, "DU", n(1), "5.00"), Escenario::documento(T, 14, "", "123", "7.25"),
                        Escenario::documento(T, 15, "A'B", n(2), "-1.10")});
            e.enDestino({Escenario::documento(T, 500, "AB", n(123), "12.5"), Escenario::documento(T, 501, "DU", n(1), "4.00"),
                         Escenario::documento(T, 502, "DU", n(1), "6.00"), Escenario::documento(T, 503, "", "123", "7.30"),
                         Escenario::documento(T, 504, "A'B", n(2), "-1.1")});
        }
        // Types 11 and 13 take their amount from detail rows, and their codes use the number width
        // of type 21's table. Origin 20 has details 10.00 and 2.50, summing 12.50 like destination
        // 600. 21 has no details. 22 has no destination document. 24 has one detail of 1.00 and
        // faces two destination documents, 602 and 603, with 1.00 and 2.00.
        for (int T : {11, 13}) {
            const auto n = [](long v) { return numero(21, v); };
            enGrupos(e.rutaOrigen, {Escenario::conDetalle(T, 20, "E1", n(20), {"10.00", "2.50"}),
                                Escenario::conDetalle(T, 21, "E1", n(21), {}),
                                Escenario::conDetalle(T, 22, "E1", n(22), {"4.00"}),
                                Escenario::conDetalle(T, 24, "E1", n(24), {"1.00"})});
            enGrupos(e.rutaDestino, {Escenario::conDetalle(T, 600, "E1", n(20), {"12.50"}),
                                 Escenario::conDetalle(T, 601, "E1", n(21), {"3.00"}),
                                 Escenario::conDetalle(T, 602, "E1", n(24), {"1.00"}),
                                 Escenario::conDetalle(T, 603, "E1", n(24), {"2.00"})});
        }
        // Type 1 vouchers, each with a type code, a prefix, a number and debit and credit pairs.
        // Origin 30 sums 100 and 100 while destination 700 sums 100 and 90. 31 is missing from the
        // destination. 33's destination header has no details. 34 has a quote in its prefix and
        // two destination headers, 702 and 703.
        enGrupos(e.rutaOrigen, {Escenario::comprobante(30, "CD", "CP", "000030", {{"100.00", "0"}, {"0", "100.00"}}),
                            Escenario::comprobante(31, "CD", "CP", "000031", {{"5", "5"}}),
                            Escenario::comprobante(33, "CD", "CP", "000033", {{"50", "0"}, {"0", "50"}}),
                            Escenario::comprobante(34, "NC", "C'P", "000034", {{"8", "8"}})});
        enGrupos(e.rutaDestino, {Escenario::comprobante(700, "CD", "CP", "000030", {{"100.00", "0"}, {"0", "90.00"}}),
                             Escenario::comprobante(701, "CD", "CP", "000033", {}),
                             Escenario::comprobante(702, "NC", "C'P", "000034", {{"1", "2"}}),
                             Escenario::comprobante(703, "NC", "C'P", "000034", {{"30", "40"}})});
    }
    static void TearDownTestSuite() {
        // Frees the scenario built in SetUpTestSuite, and the pointer is then cleared so nothing
        // later sees a freed object.
        delete escenario;
        escenario = nullptr;
    }

    // Applies one rule to one audit row and returns what the report received.
    std::string aplicar(int tipo, long id, const std::string& codigo, std::vector<std::string>* sentencias = nullptr) {
        bd::Conexion origen("DbCia"), destino("DBEnvio");
        origen.ponerParametro("Database", escenario->rutaOrigen);
        destino.ponerParametro("Database", escenario->rutaDestino);
        // When sentencias is given, both connections append every SQL text they report to one
        // vector. Origin and destination statements then appear interleaved in the order the rule
        // issued them.
        if (sentencias) {
            origen.ponerObservador([sentencias](const std::string& s) { sentencias->push_back(s); });
            destino.ponerObservador([sentencias](const std::string& s) { sentencias->push_back(s); });
        }
        const std::string ruta = escenario->dir.str() + "/reporte.txt";
        // Removes any report left by an earlier call, so the returned text holds only what this
        // rule wrote. remove's result is ignored, so a missing file does no harm.
        std::remove(ruta.c_str());
        {
            // The enclosing block ends the report and the rules before the file is read on return.
            conciliacion::Reporte reporte(ruta);
            const conciliacion::Conteo conteo;
            conciliacion::Reglas reglas(origen, destino, regional, conteo);
            conciliacion::Resumen resumen;
            // Every audit row is dated 07/10/2016 at 10:00 with operation "I". That date is why
            // every expected line carries 07/10/2016 right after the code.
            const auto fila = conciliacion::filaAuditoria(bd::Valor::fecha({2016, 10, 7}), bd::Valor::hora({10, 0, 0, 0}),
                                                          bd::Valor::entero(tipo),
                                                          bd::Valor::texto("I"), bd::Valor::entero(id),
                                                          bd::Valor::texto(codigo), regional);
            reglas.aplicar(fila, reporte, resumen);
            reporte.cerrar();
        }
        return prueba::contenido(ruta);
    }

    // Static so that SetUpTestSuite, which runs without a fixture instance, can fill it. It stays
    // shared by every test in the suite.
    static Escenario* escenario;
    plataforma::Regional regional = prueba::regionalPrueba();
};
Escenario* Reglas::escenario = nullptr;

// For each case, applies the rule to one audit row and compares the whole report text with the
// expected line plus "\r\n". When no line is expected, the report must be empty.
TEST_F(Reglas, CadaReglaConCadaDesenlace) {
    std::vector<Caso> casos;
    for (const auto& t : prueba::tablasImporte()) {
        const int T = t.tipo;
        const std::string tt = " (tipo " + std::to_string(T) + ")";
        const auto n = [T](long v) { return numero(T, v); };
        // Amounts appear normalised: "12.50" and "12.5" both print as 12.5, and "99.00" prints as
        // 99 beside "No encontrado" when the destination lacks the document.
        casos.push_back({"en ambos lados" + tt, T, 10, "AB" + n(123), "AB" + n(123) + ",07/10/2016,12.5,12.5"});
        casos.push_back({"falta en el destino" + tt, T, 11, "AB" + n(124), "AB" + n(124) + ",07/10/2016,99,No encontrado"});
        // Id 12 is not in the origin, so the rule writes nothing at all.
        casos.push_back({"falta en el origen" + tt, T, 12, "AB" + n(125), std::nullopt});
        // With two destination rows for the code, only the first row's amount, 4, is reported. The
        // 6 of 502 does not appear.
        casos.push_back({"duplicado en el destino: la primera fila" + tt, T, 13, "DU" + n(1), "DU" + n(1) + ",07/10/2016,5,4"});
        // Code "123" is shorter than the width, so it splits into an empty prefix and number
        // "123". It matches 503, whose 7.30 prints as 7.3.
        casos.push_back({"codigo mas corto que el ancho" + tt, T, 14, "123", "123,07/10/2016,7.25,7.3"});
        casos.push_back({"comilla en el prefijo" + tt, T, 15, "A'B" + n(2), "A'B" + n(2) + ",07/10/2016,-1.1,-1.1"});
    }
    for (int T : {11, 13}) {
        const std::string tt = " (tipo " + std::to_string(T) + ")";
        const auto n = [](long v) { return numero(21, v); };
        // Detail sums: 10.00 + 2.50 gives 12.5 on both sides. For 21 the origin field is empty
        // since it has no details, and for 22 the destination field is empty.
        casos.push_back({"suma en ambos lados" + tt, T, 20, "E1" + n(20), "E1" + n(20) + ",07/10/2016,12.5,12.5"});
        casos.push_back({"sin detalle en el origen" + tt, T, 21, "E1" + n(21), "E1" + n(21) + ",07/10/2016,,3"});
        casos.push_back({"sin documento en el destino" + tt, T, 22, "E1" + n(22), "E1" + n(22) + ",07/10/2016,4,"});
        // Unlike the single-amount types, a detail type still writes a line, with both amounts
        // empty, when the document is on neither side.
        casos.push_back({"ausente en ambos: igual da linea" + tt, T, 23, "E1" + n(23), "E1" + n(23) + ",07/10/2016,,"});
        // Both destination documents add up: 1.00 + 2.00 gives 3 against the origin's 1.
        casos.push_back({"duplicado en el destino: la suma de ambos" + tt, T, 24, "E1" + n(24), "E1" + n(24) + ",07/10/2016,1,3"});
    }
    // A voucher line carries the origin's debit and credit sums, then the destination's: 100,100
    // against 100,90.
    casos.push_back({"comprobante en ambos", 1, 30, "CP000030", "CP000030,07/10/2016,100,100,100,90"});
    // The line for a voucher missing from the destination carries 31 and "CD " (with a trailing
    // space) before two "No encontrado" fields.
    casos.push_back({"comprobante falta en el destino", 1, 31, "CP000031",
                     "CP000031,07/10/2016,31,CD ,No encontrado,No encontrado"});
    casos.push_back({"comprobante falta en el origen", 1, 32, "CP000032", std::nullopt});
    // A destination header with no details leaves both destination sums empty.
    casos.push_back({"comprobante sin detalle en el destino", 1, 33, "CP000033", "CP000033,07/10/2016,50,50,,"});
    // Of the two destination headers, only the first (702, sums 1 and 2) is reported. The 30 and
    // 40 of 703 do not appear.
    casos.push_back({"comprobante duplicado en el destino: el primer encabezado", 1, 34, "C'P000034",
                     "C'P000034,07/10/2016,8,8,1,2"});
    // Type 2 has no rule, so no line is written.
    casos.push_back({"tipo sin regla", 2, 10, "AB000123", std::nullopt});

    for (const auto& c : casos) {
        const std::string esperado = c.linea ? *c.linea + "\r\n" : "";
        EXPECT_EQ(aplicar(c.tipo, c.id, c.codigo), esperado) << c.que;
    }
}

// Checks the exact SQL each rule sends. The origin amount is looked up by the audit row's id
// first, then the destination by prefix and number split at the type's width. A quote in the
// prefix is doubled ('X''Y'), and a code shorter than the width leaves an empty prefix. Detail
// types sum their detail rows through a join with the header.
TEST_F(Reglas, TextosSqlEnviados) {
    struct {
        int tipo;
        std::string codigo;
        std::vector<std::string> sql;
    } casos[] = {
        {21, "AB000123",
         {"select FACO_TOTAL from FACTURAS_COMPRA where FACO_ID = 812",
          "SELECT FACO_TOTAL FROM FACTURAS_COMPRA WHERE PREF_PRE = 'AB' AND FACO_NUMERO = '000123'"}},
        {31, "AB00000123",
         {"select FACT_TOTAL from FACTURAS where FACT_ID = 812",
          "SELECT FACT_TOTAL FROM FACTURAS WHERE PREF_PRE = 'AB' AND FACT_NUMERO = '00000123'"}},
        {41, "X'Y000001",
         {"select NDCL_MONTO from NOTAS_DEBITO_CLIENTES where NDCL_ID = 812",
          "SELECT NDCL_MONTO from NOTAS_DEBITO_CLIENTES WHERE PREF_PRE = 'X''Y' AND NDCL_NUMERO = '000001'"}},
        {42, "AB000123",
         {"select NCCL_MONTO from NOTAS_CREDITO_CLIENTES where NCCL_ID = 812",
          "SELECT NCCL_MONTO from NOTAS_CREDITO_CLIENTES WHERE PREF_PRE = 'AB' AND NCCL_NUMERO = '000123'"}},
        {51, "AB000123",
         {"select NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR where NDPR_ID = 812",
          "SELECT NDPR_MONTO from NOTAS_DEBITO_PROVEEDOR WHERE PREF_PRE = 'AB' AND NDPR_NUMERO = '000123'"}},
        {52, "AB000123",
         {"select NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR where NCPR_ID = 812",
          "SELECT NCPR_MONTO from NOTAS_CREDITO_PROVEEDOR WHERE PREF_PRE = 'AB' AND NCPR_NUMERO = '000123'"}},
        {61, "123",
         {"select RECA_MONTO from RECIBOS_CAJA where RECA_ID = 812",
          "SELECT RECA_MONTO FROM RECIBOS_CAJA WHERE PREF_PRE = '' AND RECA_NUMERO = '123'"}},
        {62, "AB000123",
         {"select EGRE_MONTO from EGRESOS where EGRE_ID = 812",
          "SELECT EGRE_MONTO from EGRESOS WHERE PREF_PRE = 'AB' AND EGRE_NUMERO = '000123'"}},
        {11, "AB000123",
         {"select SUM(ENDE_TOTAL) from entradas_detalle where entr_id = 812",
          "SELECT SUM(ENDE_TOTAL) FROM ENTRADAS_DETALLE ED, ENTRADAS E WHERE E.ENTR_ID = ED.ENTR_ID AND PREF_PRE = 'AB' "
          "AND ENTR_NUMERO = '000123'"}},
        {13, "AB000123",
         {"select SUM(TRAS_TOTAL) from trasferencias_detalle where tran_id = 812",
          "SELECT SUM(TRAS_TOTAL) FROM TRASFERENCIAS_DETALLE TD, TRASFERENCIAS T WHERE T.TRAN_ID = TD.TRAN_ID AND "
          "PREF_PRE = 'AB' AND TRAN_NUMERO = '000123'"}},
    };
    // Document 812 exists in the origin for every amount type, so each rule reaches its destination query.
    std::vector<std::string> documentos;
    for (const auto& t : prueba::tablasImporte()) documentos.push_back(Escenario::documento(t.tipo, 812, "AB", "1", "1"));
    // Adding to the shared scenario means these rows remain for any test in the suite that runs
    // later.
    escenario->enOrigen(documentos);
    for (const auto& c : casos) {
        std::vector<std::string> sql;
        // Only the statements are compared here. The report text that aplicar returns is ignored.
        aplicar(c.tipo, 812, c.codigo, &sql);
        EXPECT_EQ(sql, c.sql) << "tipo " << c.tipo;
    }

    // A voucher sends four statements. The first reads origin header 30. The second finds the
    // destination header by type code, prefix and number. The last two sum the details of origin
    // 30 and of the destination header found, 700.
    std::vector<std::string> sql;
    aplicar(1, 30, "CP000030", &sql);
    EXPECT_EQ(sql, (std::vector<std::string>{
                       "select * from comprobante_encabezado where enco_consec = 30",
                       "SELECT ENCO_CONSEC FROM COMPROBANTE_ENCABEZADO WHERE TICO_COD = 'CD ' AND PRCO_PREF = 'CP' AND "
                       "ENCO_NUMERO = '000030'",
                       "select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = 30",
                       "select SUM(CODE_DEBITO), SUM(CODE_CREDITO) from comprobante_detalle where enco_consec = 700"}));
}

// The number is the code's last ancho bytes and the prefix is the rest: "AB00000123" with 8 gives
// "AB" and "00000123". A code no longer than the width, such as "123" or "", is all number with an
// empty prefix. A comma or a non-ASCII byte stays in the prefix unchanged.
TEST(PartirCodigo, PorElAnchoDelTipo) {
    using conciliacion::partirCodigo;
    struct {
        std::string codigo;
        std::size_t ancho;
        std::string prefijo, numero;
    } casos[] = {{"AB000123", 6, "AB", "000123"}, {"AB00000123", 8, "AB", "00000123"}, {"000123", 6, "", "000123"},
                 {"123", 6, "", "123"},           {"", 6, "", ""},                     {"A,\xF1" "000001", 6, "A,\xF1", "000001"}};
    for (const auto& c : casos) {
        const auto p = partirCodigo(c.codigo, c.ancho);
        EXPECT_EQ(p.prefijo, c.prefijo) << c.codigo;
        EXPECT_EQ(p.numero, c.numero) << c.codigo;
    }
}

}  // namespace

namespace {

// The lookups' text carries a run of consecutive numbers of one prefix as a
// range, in a few bytes, and every other key as it is.
TEST(TextoDeClaves, LosNumerosConsecutivosVanComoRango) {
    using Clave = std::vector<std::string>;
    // Pads n to six digits, so 7 becomes "000007".
    auto seis = [](long n) {
        const std::string t = std::to_string(n);
        return std::string(6 - t.size(), '0') + t;
    };
    std::vector<Clave> consecutivas;
    // Keys FC000001 to FC002048, each one step above the last.
    for (long n = 1; n <= 2048; ++n) consecutivas.push_back({"FC", seis(n)});
    // One input to textoDeClaves: a label, one flag per key column, the keys, and whether joining
    // them should give a shorter text. Two-column text keys set both flags, and the integer keys
    // use one clear flag.
    struct Caso {
        const char* que;
        std::vector<bool> citado;
        std::vector<Clave> claves;
        bool rango;  // shorter than the keys one by one
    };
    // Only runs that keep one prefix and one width and hold digits only count as ranges. 099999 to
    // 100000 still qualifies, since both have six digits, but 999999 to 1000000 changes width.
    // Integers 41, 42 and 0043 are expected to shrink, while -1 and 0 are not.
    const std::vector<Caso> casos = {
        {"consecutivas", {true, true}, consecutivas, true},
        {"con huecos", {true, true}, {{"FC", "000001"}, {"FC", "000003"}, {"FC", "000005"}}, false},
        {"otro prefijo", {true, true}, {{"FA", "000001"}, {"FB", "000002"}}, false},
        {"texto", {true, true}, {{"FC", "00A001"}, {"FC", "00A002"}, {"FC", " 00003"}, {"FC", " 00004"}}, false},
        {"otro ancho", {true, true}, {{"FC", "0012"}, {"FC", "013"}}, false},
        {"fin del ancho", {true, true}, {{"FC", "999999"}, {"FC", "1000000"}}, false},
        {"cambio de cifra", {true, true}, {{"FC", "099999"}, {"FC", "100000"}}, true},
        {"enteros", {false}, {{"41"}, {"42"}, {"0043"}}, true},
        {"negativos", {false}, {{"-1"}, {"0"}}, false},
    };
    // Measures the text of all keys together against the sum of each key's own text. A range case
    // must come out strictly shorter. Any other must come out exactly as long, so joining adds no
    // bytes.
    for (const auto& c : casos) {
        std::vector<const Clave*> todas;
        std::size_t porSeparado = 0;
        for (const auto& k : c.claves) {
            todas.push_back(&k);
            porSeparado += conciliacion::textoDeClaves(c.citado, {&k}).size();
        }
        const std::size_t juntas = conciliacion::textoDeClaves(c.citado, todas).size();
        if (c.rango) EXPECT_LT(juntas, porSeparado) << c.que;
        else EXPECT_EQ(juntas, porSeparado) << c.que;
    }
    // 2,048 keys of 16 bytes each in three ranges of at most 999.
    std::vector<const Clave*> todas;
    for (const auto& k : consecutivas) todas.push_back(&k);
    // Written one by one, the keys would take 2,048 × 16 = 32,768 bytes. The bound can hold only
    // if the ranges replace them.
    EXPECT_LT(conciliacion::textoDeClaves({true, true}, todas).size(), 60u);
}

}  // namespace
