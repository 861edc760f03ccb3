// A revision of two origin companies mapped to two destination companies,
// where every outcome occurs: equal, different, within the tolerance, missing,
// pending, duplicated, gone from the origin, and a pair that cannot complete.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <ctime>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "lote/opciones_lote.h"
#include "lote/revision.h"
#include "platform/cp1252.h"
#include "platform/sistema.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/lote_prueba.h"
#include "tests/apoyo/privilegios.h"

using namespace autorep;
using prueba::Escenario;
namespace fs = std::filesystem;

namespace {

// Records the board's calls, which come from several threads; its terminar
// may ask for a stop.
class TableroGrabador final : public lote::TableroRevision {
public:
    // Stores each started pair as "company/type" under the mutex. For example, "001/11" is the
    // second pair of the interrupted run, and that test compares the whole list in start order.
    void empezar(const std::string& c, std::int64_t t) override {
        const std::lock_guard<std::mutex> guarda(mutex);
        empezados.push_back(c + "/" + std::to_string(t));
    }
    // Progress and warnings are ignored. Only starts and finishes matter to these tests.
    void avanzar(const std::string&, std::int64_t, conciliacion::Fase, std::size_t, std::size_t) override {}
    void avisar(const std::string&, std::int64_t, const std::string&) override {}
    // The counter goes up under the lock before it is compared, so the first finish reads 1. With
    // detenerTras at 2 and interrupcion set, the second finished pair asks for the stop. With the
    // default 0, the count never matches and nothing stops.
    void terminar(const conciliacion::ParRevision&) override {
        const std::lock_guard<std::mutex> guarda(mutex);
        if (++terminados == detenerTras && interrupcion) interrupcion->pedir();
    }
    // Guards empezados and terminados, because the board is called from the worker threads while
    // the test reads the results afterwards.
    std::mutex mutex;
    std::vector<std::string> empezados;
    int terminados = 0;
    // 0 means "never stop". A positive n requests the stop when the n-th pair finishes, and only
    // if interrupcion is also set.
    int detenerTras = 0;
    // Not owned. It points at the fixture's own Interrupcion, which outlives the revision.
    conciliacion::Interrupcion* interrupcion = nullptr;
};

// Every test here shares one pair of servers. Origin 001 and 002 map to destination 101 and 102.
// The clock is fixed at 2016-10-31 12:00, the margin is 60 minutes and the tolerance is 0.01, so
// each outcome below follows from those numbers.
class Revision : public ::testing::Test {
protected:
    // e.enOrigen and e.auditar write to the origin company the scenario already holds. The results
    // expect it as 001, so only 002 has to be created here.
    void SetUp() override {
        // Origin 001 and 002; destination 101 and 102.
        prueba::crearCompania(e.servidorOrigen(), "002");
        // The returned database paths feed en101, en102 and the pending test, which writes into
        // destino101 directly.
        destino101 = prueba::crearCompania(e.servidorDestino(), "101");
        destino102 = prueba::crearCompania(e.servidorDestino(), "102");
        auto en101 = [&](std::vector<std::string> s) { prueba::ejecutar(destino101, s); };
        auto en102 = [&](std::vector<std::string> s) { prueba::ejecutar(destino102, s); };
        // This path is built by hand because 002's rows, including its audit rows, go in through
        // raw SQL rather than through e.auditar.
        const std::string origen002 = e.servidorOrigen() + "/datos/002/quorix.fdb";

        // 001, type 21: every outcome of an amount rule.
        e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "10.00"), Escenario::documento(21, 2, "AB", "000002", "20.00"),
                    Escenario::documento(21, 3, "AB", "000003", "30.00"), Escenario::documento(21, 4, "AB", "000004", "40.00"),
                    Escenario::documento(21, 5, "AB", "000005", "50.00"), Escenario::documento(21, 6, "AB", "000006", "60.00"),
                    Escenario::documento(21, 8, "AB", "000008", "80.00")});
        // The destination ids 91–97 differ from the origin ids 1–8, yet document 1 comes out
        // equal. So pairing goes by the code, not by the id.
        en101({Escenario::documento(21, 91, "AB", "000001", "10.00"),   // equal
               Escenario::documento(21, 92, "AB", "000002", "19.99"),   // within the tolerance of 0.01
               Escenario::documento(21, 93, "AB", "000003", "29.00"),   // different
               Escenario::documento(21, 96, "AB", "000006", "60.00"),   // there twice
               Escenario::documento(21, 97, "AB", "000006", "60.00")});
        // One audit row per origin document. The audit rows, not the document table, decide what
        // is reviewed: document 7 has a row but no document.
        e.auditar("2016-10-05", "09:00:00", 21, 1, 'I', "AB000001");
        e.auditar("2016-10-05", "09:00:00", 21, 2, 'I', "AB000002");
        e.auditar("2016-10-05", "09:00:00", 21, 3, 'U', "AB000003");
        e.auditar("2016-10-05", "09:00:00", 21, 4, 'I', "AB000004");  // missing
        // The start is 12:00 and the margin is 60 minutes. A row at 11:30 is 30 minutes old,
        // inside the window, so the missing document counts as pending rather than not found.
        e.auditar("2016-10-31", "11:30:00", 21, 5, 'I', "AB000005");  // missing, 30 minutes before the start: pending
        e.auditar("2016-10-05", "09:00:00", 21, 6, 'I', "AB000006");
        e.auditar("2016-10-05", "09:00:00", 21, 7, 'I', "AB000007");  // gone from the origin
        // A time of 12:30 lies after the start, so it is not inside the margin window. The missing
        // document counts as not found.
        e.auditar("2016-10-31", "12:30:00", 21, 8, 'I', "AB000008");  // missing, dated after the start: no excuse
        // 001, type 31: only a pending document.
        e.enOrigen({Escenario::documento(31, 1, "FV", "00000001", "5")});
        // 11:45 is 15 minutes before the start. Type 31 has only this pending row, and its state
        // is "igual": a pending row does not spoil the pair.
        e.auditar("2016-10-31", "11:45:00", 31, 1, 'I', "FV00000001");
        // 001, type 1: a voucher the destination holds twice.
        e.enOrigen(Escenario::comprobante(1, "CD", "CP", "000001", {{"100.50", "0"}, {"0", "100.50"}}));
        // The first copy matches the origin voucher. The second shares its code with other
        // amounts, and the expected row still shows the voucher as equal plus duplicated.
        en101(Escenario::comprobante(81, "CD", "CP", "000001", {{"100.50", "0"}, {"0", "100.50"}}));
        en101(Escenario::comprobante(82, "CD", "CP", "000001", {{"1", "1"}}));
        e.auditar("2016-10-06", "09:00:00", 1, 1, 'I', "CP000001");
        // 001, type 11: a goods entry whose header the destination lacks (its
        // line still carries a sum, an empty one).
        e.enOrigen(Escenario::conDetalle(11, 1, "EN", "000001", {"7.25", "2.75"}));
        // The origin total for this type is 7.25 + 2.75 = 10. The destination has no header, so
        // its total stays 0 and the entry is not found.
        e.auditar("2016-10-07", "09:00:00", 11, 1, 'I', "EN000001");

        // 002 -> 102, type 21 equal; type 31 cannot be read in the destination.
        prueba::ejecutar(origen002, {Escenario::documento(21, 1, "ZZ", "000001", "1.25"),
                                     Escenario::documento(31, 1, "ZZ", "00000001", "2")});
        // The type-21 row is inserted before FACTURAS is dropped. 002/21 stays equal, while 002/31
        // fails, and its error is expected to name that table.
        en102({Escenario::documento(21, 1, "ZZ", "000001", "1.25"), "DROP TABLE FACTURAS"});
        // AUDI_ID 1 and 2 are taken here. The totals test adds rows 3 and 4 to the same table.
        prueba::ejecutar(origen002,
                         {"INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD) "
                          "VALUES (1, '2016-10-08', '09:00:00', 21, 1, 'I', 'ZZ000001')",
                          "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD) "
                          "VALUES (2, '2016-10-08', '09:00:00', 31, 1, 'I', 'ZZ00000001')"});
    }

    // Returns parsed options from a fixed base plus the test's extras. A default group is added
    // only when no extra starts with its option name.
    lote::OpcionesLote opciones(std::vector<std::string> extra = {}) {
        // The margin of 60 and tolerance of 0.01 are what make AB000005 pending and AB000002 equal
        // at 20.00 against 19.99.
        std::vector<std::string> a = {"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", e.servidorDestino(),
                                      "--margen-minutos", "60", "--tolerancia", "0.01",
                                      "--revision", e.dir.str() + "/revision"};
        a.insert(a.end(), extra.begin(), extra.end());
        // The defaults of the options the test does not name.
        auto falta = [&](const std::string& opcion) {
            // This is a prefix test. "--tipo=2,21" counts as naming --tipo. "--compania" also
            // matches "--compania-destino", so naming either one drops both defaults, and
            // "--desde" drops --hasta with it.
            return std::none_of(extra.begin(), extra.end(), [&](const std::string& x) { return x.rfind(opcion, 0) == 0; });
        };
        if (falta("--compania")) a.insert(a.end(), {"--compania", "todas", "--compania-destino", "001=101,002=102"});
        if (falta("--desde")) a.insert(a.end(), {"--desde", "2016-10-01", "--hasta", "2016-10-31"});
        if (falta("--tipo")) a.insert(a.end(), {"--tipo", "1,11,21,31"});
        // The second argument is passed as today's date, the same day the fixture's clock shows.
        return lote::leerOpcionesLote(a, {2016, 10, 31});
    }
    // Runs the revision with the fixture's clock, board and interrupt. The results land in the
    // folder given by --revision.
    lote::ResultadoRevision revisar(const lote::OpcionesLote& o) {
        lote::EntornoRevision entorno{regional, reloj, e.aplicacion(), &interrupcion, tablero, std::chrono::seconds(5)};
        // The fixture's audit rows are of October 2016: so is the origin's clock.
        entorno.relojOrigen = [this] { return reloj.ahora(); };
        // Only UnResumenQueNoSeEscribeEsUnError assigns this function. Every other test passes it
        // unassigned.
        entorno.publicar = publicar;
        return lote::ejecutarRevision(o, entorno);
    }
    std::function<bool(std::string_view, std::string_view, std::string&)> publicar;

    Escenario e;
    std::string destino101, destino102;
    plataforma::Regional regional = prueba::regionalPrueba();
    // 2016-10-31 12:00:00.0. This is both the start written as "inicio" and, through relojOrigen,
    // the point the pending window ends.
    plataforma::RelojFijo reloj{{{2016, 10, 31}, {12, 0, 0, 0}}};
    conciliacion::Interrupcion interrupcion;
    TableroGrabador tablero;
};

// Runs every company and type and checks the summary JSON, the in-memory findings and one report
// byte for byte.
TEST_F(Revision, ElResumenCuentaCadaDesenlace) {
    const auto r = revisar(opciones());
    EXPECT_EQ(r.carpeta, e.dir.str() + "/revision");
    const auto json = nlohmann::json::parse(prueba::contenido(r.resumen));
    EXPECT_EQ(json["version"], 2);
    // Only the UTC offset is left open, because it depends on the machine's time zone.
    EXPECT_TRUE(std::regex_match(json["inicio"].get<std::string>(), std::regex(R"(2016-10-31T12:00:00[+-]\d\d:\d\d)")))
        << json["inicio"];
    EXPECT_EQ(json["origen"], e.servidorOrigen());
    EXPECT_EQ(json["desde"], "2016-10-01");
    EXPECT_EQ(json["hasta"], "2016-10-31");
    EXPECT_EQ(json["margen_minutos"], 60);
    EXPECT_EQ(json["tolerancia"], "0.01");
    // The worst pair decides the exit status. Here 002/31's failure gives 2, even though most
    // pairs completed.
    EXPECT_EQ(json["estado_salida"], 2) << "a pair could not complete";
    EXPECT_EQ(json["interrumpido"], false);

    // Holds one expected JSON row; the fields follow the summary's keys in order.
    struct Esperado {
        const char* compania;
        const char* destino;
        int tipo;
        const char* estado;
        int registros, lineas, iguales, diferentes, noEncontrados, pendientes, duplicados, sinOrigen;
        const char* totalOrigen;
        const char* totalDestino;
    };
    // Rows are ordered by company, then type. For 001/21: 8 audit rows. Rows 1, 2 and 6 are equal,
    // 3 differs, 4 and 8 are not found, 5 is pending and 7 has no origin, which adds up to 8. Row
    // 6 is also duplicated, so the duplicated count overlaps the equal count. The origin total is
    // 10+20+30+40+50+60+80 = 290. The destination total is 10+19.99+29+60 = 118.99, with the
    // duplicate counted once. 002/1 and 002/11 have no audit rows, so they show "sin_movimientos".
    const Esperado esperados[] = {
        {"001", "101", 1, "diferencias", 1, 1, 1, 0, 0, 0, 1, 0, "100.5", "100.5"},  // duplicated voucher
        {"001", "101", 11, "diferencias", 1, 1, 0, 0, 1, 0, 0, 0, "10", "0"},         // header missing
        {"001", "101", 21, "diferencias", 8, 7, 3, 1, 2, 1, 1, 1, "290", "118.99"},
        {"001", "101", 31, "igual", 1, 1, 0, 0, 0, 1, 0, 0, "5", "0"},                // pending only
        {"002", "102", 1, "sin_movimientos", 0, 0, 0, 0, 0, 0, 0, 0, "0", "0"},
        {"002", "102", 11, "sin_movimientos", 0, 0, 0, 0, 0, 0, 0, 0, "0", "0"},
        {"002", "102", 21, "igual", 1, 1, 1, 0, 0, 0, 0, 0, "1.25", "1.25"},
        {"002", "102", 31, "error", 1, 0, 0, 0, 0, 0, 0, 0, "0", "0"},  // fails at its first lookup
    };
    const auto& resultados = json["resultados"];
    // The row count is asserted first, so that a short list stops the test before the indexing
    // below.
    ASSERT_EQ(resultados.size(), std::size(esperados));
    for (std::size_t i = 0; i < resultados.size(); ++i) {
        const auto& j = resultados[i];
        const auto& x = esperados[i];
        const std::string que = std::string(x.compania) + "/" + std::to_string(x.tipo);
        EXPECT_EQ(j["compania"], x.compania) << que;
        EXPECT_EQ(j["compania_destino"], x.destino) << que;
        EXPECT_EQ(j["tipo"], x.tipo) << que;
        EXPECT_EQ(j["estado"], x.estado) << que;
        EXPECT_EQ(j["registros"], x.registros) << que;
        EXPECT_EQ(j["lineas"], x.lineas) << que;
        EXPECT_EQ(j["iguales"], x.iguales) << que;
        EXPECT_EQ(j["diferentes"], x.diferentes) << que;
        EXPECT_EQ(j["no_encontrados"], x.noEncontrados) << que;
        EXPECT_EQ(j["pendientes"], x.pendientes) << que;
        EXPECT_EQ(j["duplicados"], x.duplicados) << que;
        EXPECT_EQ(j["sin_origen"], x.sinOrigen) << que;
        EXPECT_EQ(j["total_origen"], x.totalOrigen) << que;
        EXPECT_EQ(j["total_destino"], x.totalDestino) << que;
        // A failed pair carries its error text and no report. Any other pair has a null error and
        // a report at folder/company/comparacionN.txt.
        if (std::string(x.estado) == "error") {
            EXPECT_NE(j["error"].get<std::string>().find("FACTURAS"), std::string::npos) << j["error"];
        } else {
            EXPECT_TRUE(j["error"].is_null()) << que;
            EXPECT_EQ(j["reporte"], r.carpeta + "/" + x.compania + "/comparacion" + std::to_string(x.tipo) + ".txt");
        }
    }
    // The findings of the summary page, in the rows' order.
    const auto& par = r.revision.pares.at(2).resumen;
    // Only rows that need attention are findings. Equal rows 1 and 2 are left out, and so is row
    // 7, whose origin document is gone.
    struct {
        const char* codigo;
        bool noEncontrado, diferente, duplicado, pendiente;
    } hallazgos[] = {{"AB000003", false, true, false, false},
                     {"AB000004", true, false, false, false},
                     {"AB000005", false, false, false, true},
                     {"AB000006", false, false, true, false},
                     {"AB000008", true, false, false, false}};
    // The count is asserted first so the loop never reads past the end.
    ASSERT_EQ(par.hallazgos.size(), std::size(hallazgos));
    for (std::size_t i = 0; i < std::size(hallazgos); ++i) {
        const auto& h = par.hallazgos[i];
        EXPECT_EQ(h.codigo, hallazgos[i].codigo);
        EXPECT_EQ(h.noEncontrado, hallazgos[i].noEncontrado) << h.codigo;
        EXPECT_EQ(h.diferente, hallazgos[i].diferente) << h.codigo;
        EXPECT_EQ(h.duplicado, hallazgos[i].duplicado) << h.codigo;
        EXPECT_EQ(h.pendiente, hallazgos[i].pendiente) << h.codigo;
    }
    EXPECT_TRUE(fs::exists(r.carpeta + "/resumen.html"));
    // The report lines are a single run's: the tolerance and the margin only count.
    EXPECT_EQ(prueba::contenido(r.carpeta + "/001/comparacion21.txt"),
              "AB000001,05/10/2016,10,10\r\nAB000002,05/10/2016,20,19.99\r\nAB000003,05/10/2016,30,29\r\n"
              "AB000004,05/10/2016,40,No encontrado\r\nAB000005,31/10/2016,50,No encontrado\r\n"
              "AB000006,05/10/2016,60,60\r\nAB000008,31/10/2016,80,No encontrado\r\n");
    // The run was not interrupted, so every planned pair ran and none is listed as unreviewed.
    EXPECT_TRUE(json["sin_revisar"].empty());
}

// Each pair's report inside the revision must equal the report of a separate single-pair run of
// the command. That single run is given no margin or tolerance.
TEST_F(Revision, CadaReporteTieneLosBytesDeUnaCorridaSola) {
    const auto r = revisar(opciones());
    const std::string reg = e.dir.str() + "/registro.reg";
    // The command reads its settings from this file through AUTOREP_REGISTRO. The date format
    // written here gives the dd/MM/yyyy dates in the reports.
    std::ofstream(reg, std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
    for (const auto& p : r.revision.pares) {
        // Failed pairs write no report, so there is nothing to compare.
        if (!p.error.empty()) continue;
        // Each single run gets its own folder, so its comparacionN.txt cannot overwrite another's.
        const std::string sola = e.dir.str() + "/sola-" + p.compania + "-" + std::to_string(p.tipo);
        fs::create_directories(sola);
        const auto s = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", p.compania,
                                           "--destino", e.servidorDestino(), "--compania-destino", p.companiaDestino,
                                           "--tipo", std::to_string(p.tipo), "--desde", "2016-10-01", "--hasta",
                                           "2016-10-31", "--directorio", sola},
                                          {{"AUTOREP_REGISTRO", reg}});
        // Status 2 means the single run itself failed, and then its report cannot be compared.
        ASSERT_NE(s.estado, 2) << s.error;
        const std::string archivo = "/comparacion" + std::to_string(p.tipo) + ".txt";
        EXPECT_EQ(prueba::contenido(r.carpeta + "/" + p.compania + archivo), prueba::contenido(sola + archivo))
            << p.compania << " " << p.tipo;
    }
}

// With one worker, pairs run one at a time in plan order. The stop is requested when the second
// pair finishes, so exactly 001/1 and 001/11 run and the other 6 of the 8 are listed as
// unreviewed.
TEST_F(Revision, InterrumpidaListaLosParesQueCorrieron) {
    auto o = opciones({"--paralelo", "1"});
    tablero.detenerTras = 2;
    tablero.interrupcion = &interrupcion;
    const auto r = revisar(o);
    EXPECT_TRUE(r.revision.interrumpida);
    // 130 is the status the revision gives when interrupted, checked both in memory and in the
    // JSON.
    EXPECT_EQ(r.revision.estadoSalida, 130);
    EXPECT_EQ(r.revision.pares.size(), 2u) << "only the pairs that ran";
    const auto json = nlohmann::json::parse(prueba::contenido(r.resumen));
    EXPECT_EQ(json["interrumpido"], true);
    EXPECT_EQ(json["estado_salida"], 130);
    EXPECT_EQ(json["resultados"].size(), 2u);
    EXPECT_EQ(json["sin_revisar"].size(), 6u) << "what was never reviewed is named";
    // No third pair was started, so the stop is honoured before the next pair begins, not only
    // between results.
    EXPECT_EQ(tablero.empezados, (std::vector<std::string>{"001/1", "001/11"}));
}

TEST_F(Revision, UnTipoSinReglaEsUnErrorYNoUnParIgual) {
    // Two companies times two types makes 4 pairs. The "--option=value" form is accepted too.
    const auto r = revisar(opciones({"--tipo=2,21"}));
    ASSERT_EQ(r.revision.pares.size(), 4u);
    for (const auto& p : r.revision.pares) {
        if (p.tipo == 2) {
            // A type with no comparison rule fails its pair rather than passing as equal. One such
            // pair raises the exit status to 2.
            EXPECT_NE(p.error.find("no tiene regla"), std::string::npos) << p.compania;
        } else {
            EXPECT_TRUE(p.error.empty()) << p.compania << ": " << p.error;
        }
    }
    EXPECT_EQ(r.revision.estadoSalida, 2);
}

TEST_F(Revision, ElOrigenContraSiMismoEsUnParConError) {
    // Options are built without the helper because --destino must be the origin server itself, and
    // no mapping of companies is given.
    const auto o = lote::leerOpcionesLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                          "--destino", e.servidorOrigen(), "--tipo", "21", "--desde", "2016-10-01",
                                          "--hasta", "2016-10-31", "--revision", e.dir.str() + "/revision"},
                                         {2016, 10, 31});
    const auto r = revisar(o);
    ASSERT_EQ(r.revision.pares.size(), 1u);
    EXPECT_NE(r.revision.pares[0].error.find(" es la misma base de la compa\xF1\xED" "a de origen"), std::string::npos)
        << r.revision.pares[0].error;
    EXPECT_EQ(r.revision.estadoSalida, 2);
    // The pair is refused before any comparison, so no report file is written.
    EXPECT_FALSE(fs::exists(e.dir.str() + "/revision/001/comparacion21.txt"));
}

// A port that takes connections, counts them and closes each at once: a
// destination that cannot be reached, whose every attempt is seen.
class PuertoQueCierra {
public:
    // Binds the loopback address with port 0 (dir is zeroed), so the system picks a free port.
    // getsockname then reads it back. Any failure throws before the thread starts.
    PuertoQueCierra() {
        escucha_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof dir;
        if (bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || listen(escucha_, 16) != 0 ||
            getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
            throw std::runtime_error("no listening socket");
        puerto = ntohs(dir.sin_port);
        hilo_ = std::thread([this] {
            // Each accepted connection is counted and closed at once. The loop ends only when
            // accept fails, which the destructor causes.
            for (int c; (c = accept(escucha_, nullptr, nullptr)) >= 0; close(c)) ++conexiones;
        });
    }
    // The order matters. shutdown wakes the blocked accept, close frees the socket, and join then
    // returns. Joining first would wait forever.
    ~PuertoQueCierra() {
        shutdown(escucha_, SHUT_RDWR);
        close(escucha_);
        hilo_.join();
    }
    int puerto = 0;
    // Atomic, because the accept thread increments it while the test thread reads it.
    std::atomic<int> conexiones{0};

private:
    // -1 until the constructor's socket call sets it.
    int escucha_ = -1;
    std::thread hilo_;
};

// A company whose destination cannot be reached costs one attempt: its other
// pairs fail with the same message, and errorenvio.txt gains one line.
TEST_F(Revision, UnDestinoInalcanzableSeIntentaUnaVezPorCompania) {
    PuertoQueCierra puerto;
    // A "host/port:path" destination, which sends the connection to this port on the loopback
    // address.
    const std::string destino = "127.0.0.1/" + std::to_string(puerto.puerto) + ":" + e.servidorDestino();
    const auto o = lote::leerOpcionesLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", destino,
                                          "--compania", "todas", "--compania-destino", "001=101,002=102", "--tipo",
                                          "1,11,21,31", "--desde", "2016-10-01", "--hasta", "2016-10-31", "--revision",
                                          e.dir.str() + "/revision"},
                                         {2016, 10, 31});
    const auto r = revisar(o);
    // Eight pairs but only 2 connections. Each company tries once, and its other types reuse that
    // failure.
    EXPECT_EQ(puerto.conexiones, 2) << "one attempt per company";
    ASSERT_EQ(r.revision.pares.size(), 8u);
    for (const auto& p : r.revision.pares) {
        SCOPED_TRACE(p.compania + "/" + std::to_string(p.tipo));
        // rfind at position 0 checks that the message starts with this text. The rest is the
        // client library's own reason.
        EXPECT_EQ(p.error.rfind("No se pudo conectar con el servidor de destino " + destino + "/datos/" + p.companiaDestino +
                                    "/quorix.fdb: ",
                                0),
                  0u)
            << p.error;
        // Pairs 0–3 are 001's four types and 4–7 are 002's, so each pair is compared with its
        // company's first message.
        EXPECT_EQ(p.error, r.revision.pares[p.compania == "001" ? 0 : 4].error) << "one message per company";
    }
    EXPECT_EQ(r.revision.estadoSalida, 2);
    const std::string envio = prueba::contenido(e.aplicacion() + "/errorenvio.txt");
    // One CRLF-terminated line per unreachable company database, 2 in all.
    EXPECT_EQ(std::count(envio.begin(), envio.end(), '\n'), 2) << envio;
    EXPECT_NE(envio.find("/datos/101/quorix.fdb\r\n"), std::string::npos) << envio;
    EXPECT_NE(envio.find("/datos/102/quorix.fdb\r\n"), std::string::npos) << envio;
    const std::string errores = prueba::contenido(e.aplicacion() + "/ERRORES.TXT");
    std::size_t registros = 0;
    // Counts each occurrence of the message in ERRORES.TXT. ++p moves past the match so it is not
    // found again.
    for (std::size_t p = 0; (p = errores.find(",No se pudo conectar", p)) != std::string::npos; ++p) ++registros;
    EXPECT_EQ(registros, 2u) << errores;
}

TEST_F(Revision, SinDirectorioDeLaAplicacionNoEmpieza) {
    // The application folder does not exist. The revision must throw before it makes that folder
    // or anything inside it.
    lote::EntornoRevision entorno{regional, reloj, e.dir.str() + "/no-existe", &interrupcion, tablero,
                                 std::chrono::seconds(5)};
    EXPECT_THROW(lote::ejecutarRevision(opciones(), entorno), lote::ErrorRevision);
    EXPECT_FALSE(fs::exists(e.dir.str() + "/no-existe"));
}

TEST_F(Revision, UnaCarpetaQueNoEstaVaciaNoSeMezcla) {
    // A leftover file makes the folder non-empty. The revision refuses to start and leaves the
    // file as it was.
    fs::create_directories(e.dir.str() + "/revision");
    std::ofstream(e.dir.str() + "/revision/otra.txt") << "de antes";
    EXPECT_THROW(revisar(opciones()), lote::ErrorRevision);
    EXPECT_EQ(prueba::contenido(e.dir.str() + "/revision/otra.txt"), "de antes");
}

// The command, its folder, its table and its exit statuses.
TEST_F(Revision, ElLoteEscribeLaCarpetaYSaleConElPeorEstado) {
    const std::string reg = e.dir.str() + "/registro.reg";
    std::ofstream(reg, std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
    // Runs the command as a separate process with the settings file. No --revision is passed, so
    // the summary goes under the application folder's revisiones.
    auto lote = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = {"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", e.servidorDestino(),
                                      "--desde", "2016-10-01", "--hasta", "2016-10-31"};
        a.insert(a.end(), extra.begin(), extra.end());
        return prueba::correrLote(a, {{"AUTOREP_REGISTRO", reg}});
    };
    // The exit status is the worst pair's. 002 alone is equal (0). Adding 001 brings differences
    // (1). All companies and all types include 002/31's failure (2).
    struct {
        std::vector<std::string> extra;
        int estado;
    } casos[] = {
        {{"--compania", "002", "--compania-destino", "102", "--tipo", "21,61"}, 0},
        {{"--compania", "001,002", "--compania-destino", "001=101,002=102", "--tipo", "21"}, 1},
        {{"--compania", "todas", "--compania-destino", "001=101,002=102", "--tipo", "todos"}, 2},
    };
    for (const auto& c : casos) {
        const auto r = lote(c.extra);
        EXPECT_EQ(r.estado, c.estado) << r.salida << r.error;
        const auto p = r.salida.find("resumen: ");
        ASSERT_NE(p, std::string::npos) << r.salida;
        // 9 is the length of "resumen: "; the path runs from there to the end of that line.
        const std::string resumen = r.salida.substr(p + 9, r.salida.find('\n', p) - p - 9);
        EXPECT_EQ(resumen.rfind(e.aplicacion() + "/revisiones/2", 0), 0u) << resumen;
        EXPECT_EQ(nlohmann::json::parse(prueba::contenido(resumen))["estado_salida"], c.estado);
        EXPECT_NE(r.salida.find("compañía tipo"), std::string::npos) << "the table";
        EXPECT_NE(r.salida.find("002=102 "), std::string::npos) << "company=destination";
        EXPECT_NE(r.salida.find(" 21 fact. compra "), std::string::npos) << "the type and its name";
        // Every line of the table within 100 columns, eleven types and long states included.
        std::istringstream lineas(r.salida);
        // Reads lines until one starts with "Frente a" or "resumen: ". rfind returns 0 on a prefix
        // match, which ends the loop, so only the lines before those are measured.
        for (std::string l; std::getline(lineas, l) && l.rfind("Frente a", 0) && l.rfind("resumen: ", 0);) {
            // Counts characters rather than bytes: UTF-8 continuation bytes (10xxxxxx) are
            // skipped, so "ñ" counts as one column.
            const auto letras = std::count_if(l.begin(), l.end(), [](char c) { return (c & 0xC0) != 0x80; });
            EXPECT_LE(letras, 100) << l;
        }
    }
    // Each revision is a line of the history beside them.
    const std::string historial = prueba::contenido(e.aplicacion() + "/revisiones/historial.jsonl");
    // Three runs above, three history lines.
    EXPECT_EQ(std::count(historial.begin(), historial.end(), '\n'), 3) << historial;
    // The same pair alone stays a single run, exactly as before.
    const auto sola = lote({"--compania", "002", "--compania-destino", "102", "--tipo", "21"});
    EXPECT_EQ(sola.estado, 0);
    EXPECT_EQ(sola.salida.rfind("registros: 1\nlineas: 1\n", 0), 0u) << sola.salida;
    EXPECT_TRUE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
}

// What a revision concludes: never "complete" about what it did not check.
TEST_F(Revision, ElVeredictoNoDaPorCompletoLoQueNoSeReviso) {
    // The company list lives in this general database. Deleting its rows leaves "todas" with no
    // company at all.
    const std::string general = e.servidorOrigen() + "/datos/general.fdb";
    struct Caso {
        const char* nombre;
        std::vector<std::string> extra;
        bool vaciarCompanias;
        int estado;
        std::vector<std::string> estados;  // each pair's word, in order
        const char* mensaje;               // part of the revision's message; "" when none
    };
    const Caso casos[] = {
        {"no pair read a row", {"--desde", "2020-01-01", "--hasta", "2020-01-31"}, false, 3,
         {"sin_movimientos", "sin_movimientos", "sin_movimientos", "sin_movimientos", "sin_movimientos",
          "sin_movimientos", "sin_movimientos", "sin_movimientos"},
         "ninguna fila de auditor"},
        {"some pairs without rows", {"--compania", "002", "--compania-destino", "102", "--tipo", "1,21"}, false, 0,
         {"sin_movimientos", "igual"}, ""},
        {"no pair at all", {"--compania", "todas"}, true, 2, {}, "nada que revisar"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Cleared before each case, since a non-empty folder is refused.
        fs::remove_all(e.dir.str() + "/revision");
        // Only the last case empties the company table, so the earlier cases still see 001 and
        // 002.
        if (c.vaciarCompanias) prueba::ejecutar(general, {"DELETE FROM COMPANIA"});
        const auto r = revisar(opciones(c.extra));
        EXPECT_EQ(r.revision.estadoSalida, c.estado);
        const auto json = nlohmann::json::parse(prueba::contenido(r.resumen));
        EXPECT_EQ(json["estado_salida"], c.estado);
        std::vector<std::string> estados;
        for (const auto& par : json["resultados"]) estados.push_back(par["estado"]);
        EXPECT_EQ(estados, c.estados);
        // An empty mensaje means the summary must carry null there, not an empty string.
        if (*c.mensaje) {
            ASSERT_TRUE(json["mensaje"].is_string());
            EXPECT_NE(json["mensaje"].get<std::string>().find(c.mensaje), std::string::npos) << json["mensaje"];
        } else {
            EXPECT_TRUE(json["mensaje"].is_null()) << json["mensaje"];
        }
        // The HTML claims a complete replica only when the status is 0. A run with no rows
        // anywhere (3) never claims it.
        EXPECT_EQ(prueba::contenido(r.carpeta + "/resumen.html").find("La réplica está completa") != std::string::npos,
                  c.estado == 0);
    }
}

// A company code is a folder of the revision: one that Windows cannot hold,
// folds into another, or that names a summary is refused before connecting.
TEST_F(Revision, UnCodigoQueNoSirveDeCarpetaEsUnParConError) {
    // Each code is refused for its own reason before any connection. "x1" and "X1" differ only in
    // case, so both are refused, since they would share one folder.
    const auto r = revisar(opciones({"--compania", "CON,nul.txt,resumen.json,ab.,ab ,x1,X1", "--tipo", "21"}));
    const std::map<std::string, std::string> esperado = {
        {"CON", "dispositivo"}, {"nul.txt", "dispositivo"}, {"resumen.json", "resumen"},
        {"ab.", "punto o espacio"}, {"ab ", "punto o espacio"}, {"x1", "mayúsculas"}, {"X1", "mayúsculas"}};
    ASSERT_EQ(r.revision.pares.size(), esperado.size());
    for (const auto& p : r.revision.pares) {
        // The expected word is passed through plataforma::ansi, so it is searched in the same form
        // as the error text.
        EXPECT_NE(p.error.find(plataforma::ansi(esperado.at(p.compania))), std::string::npos) << p.compania << ": " << p.error;
        EXPECT_FALSE(fs::is_directory(r.carpeta + "/" + p.compania)) << p.compania;
    }
    EXPECT_EQ(r.revision.estadoSalida, 2);
    // The code "resumen.json" did not overwrite the real summary, which is still a JSON object.
    EXPECT_TRUE(nlohmann::json::parse(prueba::contenido(r.carpeta + "/resumen.json")).is_object());
}

// The pending window runs on the origin server's clock: this machine's clock,
// years off here, does not move it. A recent update whose amounts differ is
// pending too, not different.
TEST_F(Revision, LoPendienteSeMideConElRelojDelServidor) {
    // Uses the real time, because this test measures against the server, not the fixture's 2016
    // clock.
    const std::time_t ahora = std::time(nullptr);
    auto momento = [](std::time_t t, const char* formato) {
        char texto[32];
        std::tm local{};
        localtime_r(&t, &local);
        std::strftime(texto, sizeof texto, formato, &local);
        return std::string(texto);
    };
    // Ten minutes ago, well inside the 60-minute margin on the server's clock.
    const std::time_t antes = ahora - 10 * 60;
    e.enOrigen({Escenario::documento(21, 9, "RC", "000009", "9.00"), Escenario::documento(21, 10, "RC", "000010", "10.00")});
    // Document 10 exists in the destination with 7.00 against the origin's 10.00. Document 9 is
    // absent there.
    prueba::ejecutar(destino101, {Escenario::documento(21, 10, "RC", "000010", "7.00")});
    e.auditar(momento(antes, "%Y-%m-%d"), momento(antes, "%H:%M:%S"), 21, 9, 'I', "RC000009");
    e.auditar(momento(antes, "%Y-%m-%d"), momento(antes, "%H:%M:%S"), 21, 10, 'U', "RC000010");
    const std::string hoy = momento(antes, "%Y-%m-%d");
    // relojOrigen is not set here, so the pending window is taken from the origin server's clock,
    // while the fixed clock still says 2016.
    lote::EntornoRevision entorno{regional, reloj, e.aplicacion(), &interrupcion, tablero, std::chrono::seconds(5)};
    // The date range is the audit rows' own date, so both rows fall inside it.
    const auto r = lote::ejecutarRevision(
        opciones({"--compania", "001", "--compania-destino", "101", "--tipo", "21", "--desde", hoy, "--hasta", hoy}),
        entorno);
    ASSERT_EQ(r.revision.pares.size(), 1u);
    const auto& p = r.revision.pares[0];
    EXPECT_EQ(p.resumen.pendientes, 2u) << p.error;
    EXPECT_EQ(p.resumen.diferentes, 0u);
    EXPECT_EQ(p.resumen.noEncontrados, 0u);
    EXPECT_EQ(r.revision.estadoSalida, 0);
    ASSERT_EQ(p.resumen.hallazgos.size(), 2u);
    // The second finding is both pending and different, yet it is counted only as pending:
    // diferentes stays 0.
    EXPECT_TRUE(p.resumen.hallazgos[1].pendiente && p.resumen.hallazgos[1].diferente);
    EXPECT_EQ(p.resumen.hallazgos[1].importeDestino, "7");
    const auto json = nlohmann::json::parse(prueba::contenido(r.resumen));
    // The server's "now" lands on today's date, not on the fixture's 2016.
    EXPECT_EQ(json["ahora_origen"].get<std::string>().substr(0, 10), momento(ahora, "%Y-%m-%d"));
}

// Control totals count each document once, with its last audit row's
// amounts; a voucher the destination lacks adds its origin debit sum.
TEST_F(Revision, LosTotalesCuentanCadaDocumentoUnaVez) {
    const std::string origen002 = e.servidorOrigen() + "/datos/002/quorix.fdb";
    // Voucher 5, with a debit of 70.25, exists only in the origin.
    prueba::ejecutar(origen002, Escenario::comprobante(5, "CD", "CP", "000005", {{"70.25", "0"}, {"0", "70.25"}}));
    // Ids 3 and 4 follow SetUp's 1 and 2. A second 'U' row for ZZ000001 makes two audit rows for
    // one document.
    prueba::ejecutar(origen002,
                     {"INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD) "
                      "VALUES (3, '2016-10-09', '09:00:00', 21, 1, 'U', 'ZZ000001')",
                      "INSERT INTO AUDITORIA (AUDI_ID, AUDI_FECHA, AUDI_HORA, TIDO_COD, AUDI_IDDOC, AUDI_OPER, AUDI_COD) "
                      "VALUES (4, '2016-10-09', '09:00:00', 1, 5, 'I', 'CP000005')"});
    const auto r = revisar(opciones({"--compania", "002", "--compania-destino", "102", "--tipo", "1,21"}));
    ASSERT_EQ(r.revision.pares.size(), 2u);
    const auto& comprobante = r.revision.pares[0].resumen;
    EXPECT_EQ(comprobante.noEncontrados, 1u);
    EXPECT_EQ(comprobante.totalOrigen.suma.texto(), "70.25") << "the missing voucher's debit";
    EXPECT_EQ(comprobante.totalDestino.suma.texto(), "0");
    ASSERT_EQ(comprobante.hallazgos.size(), 1u);
    EXPECT_EQ(comprobante.hallazgos[0].importeOrigen, "70.25");
    const auto& factura = r.revision.pares[1].resumen;
    // Two audit rows give two report lines, but the document's 1.25 enters each total once.
    EXPECT_EQ(factura.lineas, 2u) << "one line per audit row";
    EXPECT_EQ(factura.totalOrigen.suma.texto(), "1.25") << "the document once";
    EXPECT_EQ(factura.totalDestino.suma.texto(), "1.25");
}

// Summaries that cannot be written: no partial file, and the status says so.
// Beside its revisions, the folder keeps their history; --conservar removes
// nothing after a revision that did not complete (002 type 31 fails here).
TEST_F(Revision, ElHistorialListaLasRevisionesYConservarBorraLasViejas) {
    const std::string padre = e.dir.str() + "/revisiones";
    auto o = opciones();
    // Two revisions in sibling folders under one parent, which holds the shared history and index.
    o.revision = padre + "/a";
    const auto a = revisar(o);
    ASSERT_FALSE(a.resumen.empty());
    EXPECT_TRUE(a.revision.avisos.empty()) << a.revision.avisos.front();
    o.revision = padre + "/b";
    // Asks to keep only one revision. b fails (002/31), so nothing is removed and a warning names
    // --conservar, while a's report stays.
    o.conservar = 1;
    const auto b = revisar(o);
    ASSERT_FALSE(b.resumen.empty());
    ASSERT_EQ(b.revision.estadoSalida, 2);
    std::string avisos;
    for (const auto& aviso : b.revision.avisos) avisos += aviso + "\n";
    EXPECT_NE(avisos.find("--conservar"), std::string::npos) << avisos;

    const auto resumenB = nlohmann::json::parse(prueba::contenido(b.resumen));
    EXPECT_TRUE(fs::exists(padre + "/a/001/comparacion21.txt"));
    std::vector<nlohmann::json> lineas;
    std::ifstream historial(padre + "/historial.jsonl", std::ios::binary);
    for (std::string l; std::getline(historial, l);) lineas.push_back(nlohmann::json::parse(l));
    ASSERT_EQ(lineas.size(), 2u);
    const auto& ultima = lineas.back();
    EXPECT_EQ(ultima["carpeta"], "b");
    EXPECT_EQ(ultima["inicio"], resumenB["inicio"]);
    EXPECT_EQ(ultima["estado_salida"], b.revision.estadoSalida);
    std::size_t pares = 0, errores = 0, noEncontrados = 0, pendientes = 0;
    // "pares" maps each state to a count. Their sum must equal the number of pairs.
    for (const auto& [estado, n] : ultima["pares"].items()) pares += n.get<std::size_t>();
    for (const auto& p : b.revision.pares) {
        // The bool adds 1 for each failed pair.
        errores += p.estado == conciliacion::ParRevision::Estado::Error;
        noEncontrados += p.resumen.noEncontrados;
        pendientes += p.resumen.pendientes;
    }
    EXPECT_EQ(pares, b.revision.pares.size());
    EXPECT_GT(errores, 0u) << "002 type 31";
    EXPECT_EQ(ultima["pares"]["error"], errores);
    EXPECT_EQ(ultima["hallazgos"]["no_encontrados"], noEncontrados);
    EXPECT_EQ(ultima["hallazgos"]["pendientes"], pendientes);
    EXPECT_NE(prueba::contenido(padre + "/indice.html").find("href=\"b/resumen.html\""), std::string::npos);
}

TEST_F(Revision, UnResumenQueNoSeEscribeEsUnError) {
    for (const char* falla : {"resumen.html", "resumen.json"}) {
        SCOPED_TRACE(falla);
        fs::remove_all(e.dir.str() + "/revision");
        // Publishing the chosen summary fails with a disk-full message. Every other file goes
        // through plataforma::publicarArchivo as usual.
        publicar = [falla](std::string_view ruta, std::string_view bytes, std::string& error) {
            if (ruta.ends_with(falla)) {
                error = "No queda espacio en el dispositivo";
                return false;
            }
            std::string e;
            return plataforma::publicarArchivo(ruta, bytes, e);
        };
        const auto r = revisar(opciones({"--compania", "002", "--compania-destino", "102", "--tipo", "21"}));
        EXPECT_EQ(r.revision.estadoSalida, 2);
        EXPECT_NE(r.revision.mensaje.find(falla), std::string::npos) << r.revision.mensaje;
        const std::string json = r.carpeta + "/resumen.json";
        // When the JSON fails, no JSON file remains, the result names no summary, and the HTML
        // does not claim completeness.
        if (std::string(falla) == "resumen.json") {
            EXPECT_FALSE(fs::exists(json));
            EXPECT_TRUE(r.resumen.empty());
            EXPECT_EQ(prueba::contenido(r.carpeta + "/resumen.html").find("La réplica está completa"), std::string::npos);
        } else {
            EXPECT_EQ(nlohmann::json::parse(prueba::contenido(json))["estado_salida"], 2);
        }
        // A failed publish must not leave a temporary ".tmp" file in the folder.
        for (const auto& f : fs::directory_iterator(r.carpeta))
            EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << f.path();
    }
}

}  // namespace

namespace {

// A revision whose folder cannot be made says why: the real reason, not a
// reason read after another call changed errno. Run as an ordinary user
// (root writes anyway); the databases and the engine's lock folder are
// opened to any user for it.
TEST(RevisionSinPermiso, LaCarpetaQueNoSePuedeCrearDiceLaCausaReal) {
    // Not the fixture: only company 001, one audit row, and no 002 mapping.
    Escenario e;
    e.auditar("2016-10-05", "09:00:00", 21, 1, 'I', "AB000001");
    prueba::crearCompania(e.servidorDestino(), "001");
    // The engine's lock folder is moved under the test folder so that the unprivileged user can
    // write to it through FIREBIRD_LOCK.
    const std::string bloqueos = e.dir.str() + "/bloqueos", revisiones = e.aplicacion() + "/revisiones";
    fs::create_directories(bloqueos);
    fs::create_directories(revisiones);
    // Every file and folder is opened to all users, so the unprivileged process can read the
    // databases.
    for (const auto& f : fs::recursive_directory_iterator(e.dir.ruta()))
        fs::permissions(f.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(e.dir.ruta(), fs::perms::all, fs::perm_options::add);
    // Readable and searchable by anyone, writable by no one.
    fs::permissions(revisiones, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // Runs the check as an ordinary user and returns an empty string on success, or the reason it
    // failed.
    const std::string resultado = prueba::sinPrivilegios([&]() -> std::string {
        // If the folder is still writable, as for root, the check cannot prove anything, so it
        // reports that instead.
        if (access(revisiones.c_str(), W_OK) == 0) return "the folder is writable";
        const auto r = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                           "--destino", e.servidorDestino(), "--tipo", "21,31", "--desde", "2016-10-01",
                                           "--hasta", "2016-10-31", "--directorio", e.aplicacion()},
                                          {{"AUTOREP_REGISTRO", "/nonexistent"}, {"FIREBIRD_LOCK", bloqueos}});
        if (r.estado != 2) return "exit status " + std::to_string(r.estado) + ": " + r.error;
        // Both halves must appear: the folder path, and the permission reason written after it.
        if (r.error.find("No se pudo crear la carpeta de la revisi\xC3\xB3n " + revisiones + "/") == std::string::npos ||
            r.error.find(": el usuario que corre el programa no tiene permiso. Dele permiso de lectura y escritura "
                         "sobre " + revisiones + ", o elija otra carpeta.") == std::string::npos)
            return r.error;
        return {};
    });
    EXPECT_EQ(resultado, "");
}

}  // namespace
