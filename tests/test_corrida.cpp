// The reconciliation run over embedded origin and destination databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/inicio.h"
#include "db/error_bd.h"
#include "platform/cp1252.h"
#include "principalautorep/companias.h"
#include "reconcile/corrida.h"
#include "reconcile/reglas.h"
#include "tests/apoyo/entorno_prueba.h"
#include "reconcile/reporte.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/fallo_cierre.h"
#include "tests/apoyo/vista_grabadora.h"

using namespace autorep;
using conciliacion::Resumen;
using prueba::Escenario;

namespace {

namespace fs = std::filesystem;

class Corrida : public ::testing::Test {
protected:
    void SetUp() override {
        // Both connections are set up the way the program sets up a company. Only the origin gets
        // a fixed path; the destination's path is built from servidorDestino and companiaDestino,
        // for example servidorDestino + "/datos/002/quorix.fdb".
        principal::configurarConexionCompania(DbCia);
        principal::configurarConexionCompania(DBEnvio);
        DbCia.ponerParametro("Database", e.rutaOrigen);
        entradas.companiaOrigen = "Empresa Uno";
        entradas.companiaDestino = "002";
        entradas.tipo = "21";
        // The whole of October, with the end at 23:59:59.999 so the last day's rows are included.
        entradas.desde = plataforma::FechaHora{{2016, 10, 1}, {0, 0, 0, 0}};
        entradas.hasta = plataforma::FechaHora{{2016, 10, 31}, {23, 59, 59, 999}};
        entradas.servidorDestino = e.servidorDestino();
        // The destination only counts its statements; the origin keeps their text for the
        // audit-query test.
        DBEnvio.ponerObservador([this](const std::string&) { ++sentenciasDestino; });
        DbCia.ponerObservador([this](const std::string& s) { sentenciasOrigen.push_back(s); });
    }

    // The application folder is passed as a lambda, so it is read when the run needs it. espera
    // limits how long a run waits for a report held by another run.
    Resumen correr() {
        conciliacion::EntornoCorrida entorno{regional, reloj, [this] { return e.aplicacion(); }, avisador, vista,
                                             &interrupcion, espera};
        return conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno);
    }
    // What a run cut short must leave: the run display hidden, both companies disconnected.
    void esperarLimpieza() {
        ASSERT_GE(vista.eventos.size(), 2u);
        EXPECT_EQ(vista.eventos.end()[-2], "ocultarRegistro");
        EXPECT_EQ(vista.eventos.back(), "ocultarEstado");
        EXPECT_FALSE(DbCia.conectada());
        EXPECT_FALSE(DBEnvio.conectada());
    }
    std::string reporte(const std::string& tipo = "21") { return prueba::contenido(e.aplicacion() + "/comparacion" + tipo + ".txt"); }
    bool existe(const std::string& nombre) { return fs::exists(e.aplicacion() + "/" + nombre); }

    Escenario e;
    bd::Conexion DbCia{"DbCia"}, DBEnvio{"DBEnvio"};
    conciliacion::EntradasCorrida entradas;
    plataforma::Regional regional = prueba::regionalPrueba();
    plataforma::RelojFijo reloj{{{2016, 11, 2}, {8, 30, 15, 0}}};
    prueba::AvisadorGrabador avisador;
    prueba::VistaGrabadora vista;
    int sentenciasDestino = 0;
    std::vector<std::string> sentenciasOrigen;
    conciliacion::Interrupcion interrupcion;
    std::chrono::milliseconds espera{5000};
};

// Refused before anything starts: no view events, no connection, and nothing written in the
// application folder.
TEST_F(Corrida, SinCompaniaSoloElMensaje) {
    entradas.companiaOrigen.clear();
    EXPECT_EQ(correr().fin, Resumen::Fin::SinCompania);
    EXPECT_EQ(avisador.mensajes, (std::vector<std::string>{"Debe indicar la compa\xF1\xED" "a de origen."}));
    EXPECT_TRUE(vista.eventos.empty());
    EXPECT_FALSE(DBEnvio.conectada());
    EXPECT_TRUE(fs::is_empty(e.aplicacion()));
}

TEST_F(Corrida, DestinoInalcanzableUnaLineaEnErrorenvioYNingunReporte) {
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    entradas.companiaDestino = "999";
    try {
        correr();
        FAIL() << "the run ended as if it had found nothing";
    } catch (const conciliacion::ErrorDestino& error) {
        // The message names the path twice, once as the target and once inside the engine's
        // not-found text; companiaDesconocida marks the company code as the likely fault.
        const std::string m = error.what();
        // No such database there: the company code is named as the likely fault.
        const std::string ruta = e.servidorDestino() + "/datos/999/quorix.fdb";
        EXPECT_EQ(m, "No se pudo conectar con el servidor de destino " + ruta +
                         ": la compa\xF1\xED" "a destino \"999\" no existe all\xED (no se encontr\xF3 el archivo o la ruta " +
                         ruta + "). Compruebe el c\xF3" "digo de la compa\xF1\xED" "a destino y el servidor de destino.");
        EXPECT_TRUE(error.companiaDesconocida());
        EXPECT_NE(error.original().find("I/O error"), std::string::npos) << error.original();
    }
    // One CRLF line, dated with the fixed clock, naming the database that could not be reached.
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/errorenvio.txt"),
              "02/11/2016,08:30:15,No se pudo conectar con el servidor " + e.servidorDestino() + "/datos/999/quorix.fdb\r\n");
    EXPECT_FALSE(existe("comparacion21.txt"));
    EXPECT_TRUE(avisador.mensajes.empty());
    EXPECT_EQ(vista.eventos, (std::vector<std::string>{"estado:Revisando informaci\xF3n ... ", "ocultarEstado"}));
    // The destination is tried first, so a failed connection leaves the origin with no statement
    // run.
    EXPECT_TRUE(sentenciasOrigen.empty()) << "the origin is left as it was";
}

// The login's default puts the origin's server in the destination box too:
// with the origin's own company code the run refuses before it connects,
// logs or writes anything.
TEST_F(Corrida, ElOrigenContraSiMismoSeRechazaSinEscribir) {
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    // The same server and company as the origin make the destination path equal to the origin's.
    // This is refused before either connection.
    entradas.servidorDestino = e.servidorOrigen();
    entradas.companiaDestino = "001";
    try {
        correr();
        FAIL() << "the origin was compared with itself";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "La base de destino " + e.servidorOrigen() +
                      "/datos/001/quorix.fdb es la misma base de la compa\xF1\xED" "a de origen: no hay nada que comparar.");
    }
    EXPECT_FALSE(DBEnvio.conectada());
    EXPECT_EQ(sentenciasDestino, 0);
    EXPECT_TRUE(sentenciasOrigen.empty());
    EXPECT_TRUE(vista.eventos.empty());
    EXPECT_TRUE(avisador.mensajes.empty());
    EXPECT_TRUE(fs::is_empty(e.aplicacion())) << "no report, no errorenvio.txt";
}

TEST_F(Corrida, SinFilasDeAuditoriaCreaElReporteVacio) {
    const auto r = correr();
    EXPECT_EQ(r.fin, Resumen::Fin::Completa);
    EXPECT_TRUE(existe("comparacion21.txt"));
    // The report exists even with no rows, as an empty file.
    EXPECT_EQ(reporte(), "");
    // The sequence of a complete run with nothing to report: status, progress at 0, run display
    // shown, then both hidden.
    EXPECT_EQ(vista.eventos, (std::vector<std::string>{"estado:Revisando informaci\xF3n ... ", "progreso:0", "mostrarRegistro",
                                                       "ocultarRegistro", "ocultarEstado"}));
    EXPECT_FALSE(DbCia.conectada());
    EXPECT_FALSE(DBEnvio.conectada());
}

// A run that would check nothing, or reach no destination, is refused before
// it connects or writes: a type without a rule (which would walk its rows and
// write nothing), no destination company, a start after the end.
TEST_F(Corrida, LoQueNoSeCompruebaSeRechazaSinConectarNiEscribir) {
    e.auditar("2016-10-05", "10:00:00", 2, 1, 'I', "AB000001");
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    // The list every type refusal appends to its message.
    const std::string tipos = "Tipos con regla: 1, 11, 13, 21, 31, 41, 42, 51, 52, 61 y 62.";
    const struct {
        const char* caso;
        std::function<void(conciliacion::EntradasCorrida&)> cambio;
        conciliacion::Campo campo;
        std::string mensaje;
    } casos[] = {
        {"tipo 2", [](auto& x) { x.tipo = "2"; }, conciliacion::Campo::Tipo,
         "El tipo 2 no tiene regla de comparaci\xF3n: no se puede revisar. " + tipos},
        {"tipo -21", [](auto& x) { x.tipo = "-21"; }, conciliacion::Campo::Tipo,
         "El tipo -21 no tiene regla de comparaci\xF3n: no se puede revisar. " + tipos},
        {"sin destino", [](auto& x) { x.companiaDestino.clear(); }, conciliacion::Campo::CompaniaDestino,
         "Falta la compa\xF1\xED" "a destino: escriba su c\xF3" "digo, el de la carpeta de su base en el servidor de destino."},
        {"fechas al rev\xE9s",
         [](auto& x) {
             // The start has a default time; the end is 30 days earlier, even counting its last
             // millisecond.
             x.desde = plataforma::FechaHora{{2016, 10, 31}, {}};
             x.hasta = plataforma::FechaHora{{2016, 10, 1}, {23, 59, 59, 999}};
         },
         conciliacion::Campo::FechaInicial, "La fecha inicial es posterior a la fecha final: no habr\xED" "a nada que revisar."},
    };
    // Each case starts from the fixture's valid inputs, so only its own change is refused. The
    // checks after the loop cover all four cases.
    const auto base = entradas;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        entradas = base;
        c.cambio(entradas);
        try {
            correr();
            ADD_FAILURE() << "accepted";
        } catch (const conciliacion::EntradaRechazada& r) {
            EXPECT_EQ(r.campo(), c.campo);
            EXPECT_EQ(std::string(r.what()), c.mensaje);
        }
    }
    EXPECT_EQ(sentenciasDestino, 0);
    EXPECT_FALSE(DBEnvio.conectada());
    EXPECT_TRUE(sentenciasOrigen.empty());
    EXPECT_TRUE(fs::is_empty(e.aplicacion())) << "no report, no errorenvio.txt";
    EXPECT_TRUE(vista.eventos.empty());
}

TEST_F(Corrida, UnDocumentoInsertadoYActualizadoDosVecesDaTresLineasEnOrden) {
    // The destination has AB000007 with 10.00, so its lines compare as equal; AB000003 is missing
    // there.
    e.enOrigen({Escenario::documento(21, 7, "AB", "000007", "10.00"), Escenario::documento(21, 3, "AB", "000003", "3.00")});
    e.enDestino({Escenario::documento(21, 70, "AB", "000007", "10.00")});
    e.auditar("2016-10-09", "08:00:00", 21, 7, 'U', "AB000007");
    e.auditar("2016-10-05", "09:00:00", 21, 7, 'I', "AB000007");
    e.auditar("2016-10-09", "07:00:00", 21, 7, 'U', "AB000007");
    // The D row and the type-31 row produce no line, leaving 4 of the 6 audit rows.
    e.auditar("2016-10-08", "07:00:00", 21, 3, 'D', "AB000003");  // deletions are not audited here
    e.auditar("2016-10-08", "07:00:00", 21, 3, 'I', "AB000003");
    e.auditar("2016-10-08", "07:00:00", 31, 3, 'I', "AB000003");  // another type
    const auto r = correr();
    // Lines are ordered by document id and then by date and time: id 3 first, then id 7's insert,
    // then its two updates. Each line is the document, the date, the origin amount and the
    // destination amount or "No encontrado".
    EXPECT_EQ(reporte(), "AB000003,08/10/2016,3,No encontrado\r\n"
                         "AB000007,05/10/2016,10,10\r\n"
                         "AB000007,09/10/2016,10,10\r\n"
                         "AB000007,09/10/2016,10,10\r\n");
    EXPECT_EQ(r.registros, 4u);
    EXPECT_EQ(r.lineas, 4u);
    EXPECT_EQ(r.iguales, 3u);
    EXPECT_EQ(r.noEncontrados, 1u);
    // Events 0 to 2 are the status, progress and mostrarRegistro, as in the empty run, so 3 to 6
    // are the four advances.
    const std::vector<std::string> avances(vista.eventos.begin() + 3, vista.eventos.begin() + 7);
    EXPECT_EQ(avances, (std::vector<std::string>{"avanzar:21,I,08/10/2016", "avanzar:21,I,05/10/2016",
                                                 "avanzar:21,U,09/10/2016", "avanzar:21,U,09/10/2016"}));
}

TEST_F(Corrida, DosCorridasSeguidasAcumulanYElOrigenSeReconecta) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1.00")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    // Each run disconnects the origin at the end; the second run connects again and appends to the
    // same report.
    correr();
    EXPECT_FALSE(DbCia.conectada());
    correr();
    EXPECT_EQ(reporte(), "AB000001,05/10/2016,1,No encontrado\r\nAB000001,05/10/2016,1,No encontrado\r\n");
}

TEST_F(Corrida, LaConsultaDeAuditoriaUsaFechasIsoYLeeBienConFormatoDiaPrimero) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1.00"), Escenario::documento(21, 2, "AB", "000002", "2.00"),
                Escenario::documento(21, 3, "AB", "000003", "3.00")});
    e.auditar("2016-10-01", "00:00:00", 21, 1, 'I', "AB000001");
    e.auditar("2016-10-31", "23:59:59", 21, 2, 'I', "AB000002");
    // Read month first, 01/10 would fall inside October. Its absence from the report shows the
    // query compares ISO dates.
    e.auditar("2016-01-10", "10:00:00", 21, 3, 'I', "AB000003");  // 01/10 read month first
    correr();
    EXPECT_EQ(reporte(), "AB000001,01/10/2016,1,No encontrado\r\nAB000002,31/10/2016,2,No encontrado\r\n");
    ASSERT_FALSE(sentenciasOrigen.empty());
    // The batched run widens the select list with its origin lookups and
    // reads the query inside a block that packs its rows; the rows it asks
    // for are the audit query's own.
    const std::string condicion =
        " FROM AUDITORIA WHERE TIDO_COD = 21 AND ((AUDI_OPER = 'I') OR (AUDI_OPER = 'U')) AND AUDI_FECHA "
        ">= '2016-10-01' AND AUDI_FECHA <= '2016-10-31' ORDER BY AUDI_IDDOC, AUDI_FECHA, AUDI_HORA";
    const auto leida = std::find_if(sentenciasOrigen.begin(), sentenciasOrigen.end(),
                                    [](const std::string& s) { return s.find(" FROM AUDITORIA ") != std::string::npos; });
    ASSERT_NE(leida, sentenciasOrigen.end());
    const std::string& auditoria = *leida;
    const std::size_t consulta = auditoria.find("FOR SELECT AUDITORIA.*, ");
    ASSERT_NE(consulta, std::string::npos) << auditoria;
    // The audit condition must appear verbatim after the select list and be followed by the INTO
    // of the packing block.
    EXPECT_NE(auditoria.find(condicion + "\nINTO ", consulta), std::string::npos) << auditoria;
}

TEST_F(Corrida, UnTipoQueNoEsNumeroEnteroNoConectaNiEscribe) {
    // Empty, letters, an SQL tail, a value too large for an integer, an inner space, a semicolon,
    // a path and a decimal are all refused with the same message.
    for (const char* tipo : {"", "abc", "21 OR 1=1", "99999999999999999999999", "2 1", "21;", "../x", "1.5"}) {
        entradas.tipo = tipo;
        try {
            correr();
            ADD_FAILURE() << "'" << tipo << "' accepted";
        } catch (const conciliacion::EntradaRechazada& error) {
            EXPECT_EQ(error.campo(), conciliacion::Campo::Tipo);
            EXPECT_EQ(std::string(error.what()), std::string("El tipo a revisar \"") + tipo +
                                                     "\" no es un n\xFAmero entero. Tipos con regla: 1, 11, 13, 21, 31, "
                                                     "41, 42, 51, 52, 61 y 62.");
        }
    }
    EXPECT_EQ(sentenciasDestino, 0);
    EXPECT_FALSE(DBEnvio.conectada());
    EXPECT_TRUE(sentenciasOrigen.empty());
    EXPECT_TRUE(fs::is_empty(e.aplicacion()));
    EXPECT_TRUE(vista.eventos.empty());
}

TEST_F(Corrida, UnTipoConBlancosVaAsiAlNombreDelArchivo) {
    // A leading blank is accepted, unlike "2 1" above, and is kept in the report's file name.
    entradas.tipo = " 21";
    correr();
    EXPECT_TRUE(existe("comparacion 21.txt"));
}

TEST_F(Corrida, UnaFechaVaciaEsUnErrorClaro) {
    // hasta is an optional; emptying it is refused before the run display appears.
    entradas.hasta.reset();
    try {
        correr();
        FAIL() << "an empty date was accepted";
    } catch (const conciliacion::EntradaRechazada& error) {
        // The UTF-8 literal goes through plataforma::ansi before it is compared with the program's
        // message.
        EXPECT_EQ(std::string(error.what()), plataforma::ansi("La fecha final está vacía: indique una fecha."));
        EXPECT_EQ(error.campo(), conciliacion::Campo::FechaFinal);
    }
    EXPECT_FALSE(DBEnvio.conectada());
    EXPECT_TRUE(vista.eventos.empty()) << "refused before the run display shows";
}

TEST_F(Corrida, UnErrorEnMedioDejaEnDiscoLasLineasAnteriores) {
    e.enOrigen(Escenario::comprobante(30, "CD", "CP", "000030", {{"1", "1"}}));
    e.enOrigen(Escenario::comprobante(31, "CD", "CP", "000031", {{"2", "2"}}));
    e.enDestino(Escenario::comprobante(700, "CD", "CP", "000031", {{"2", "2"}}));
    // Dropping the detail table makes the second document's destination lookup fail after the
    // first document's line is written.
    e.enDestino({"DROP TABLE COMPROBANTE_DETALLE"});
    e.auditar("2016-10-05", "10:00:00", 1, 30, 'I', "CP000030");
    e.auditar("2016-10-05", "10:00:00", 1, 31, 'I', "CP000031");
    entradas.tipo = "1";
    Resumen cuenta;
    try {
        // The overload that takes cuenta fills it as the run goes, so the counts survive the
        // exception. This environment gives no interruption and no wait.
        conciliacion::EntornoCorrida entorno{regional, reloj, [this] { return e.aplicacion(); }, avisador, vista};
        conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno, cuenta);
        FAIL() << "the missing table went unnoticed";
    } catch (const std::exception& error) {
        // The engine's words after the side and the database they concern.
        const std::string m = error.what();
        // The message starts with the side and the database, followed by the engine's own text.
        EXPECT_EQ(m.rfind("Base de la compa\xF1\xED" "a de destino " + e.servidorDestino() + "/datos/002/quorix.fdb: ", 0), 0u) << m;
        EXPECT_NE(m.find("COMPROBANTE_DETALLE"), std::string::npos) << m;
    }
    // The line written before the fault stays on disk.
    EXPECT_EQ(reporte("1"), "CP000030,05/10/2016,30,CD ,No encontrado,No encontrado\r\n");
    EXPECT_EQ(cuenta.lineas, 1u) << "what was counted before the fault stays counted";
    EXPECT_EQ(cuenta.noEncontrados, 1u);
    EXPECT_EQ(cuenta.reporte, e.aplicacion() + "/comparacion1.txt");
    EXPECT_EQ(vista.eventos.end()[-2], "ocultarRegistro");
    EXPECT_EQ(vista.eventos.back(), "ocultarEstado");
    EXPECT_FALSE(DbCia.conectada());
    EXPECT_FALSE(DBEnvio.conectada());
}

TEST_F(Corrida, UnReporteQueNoSePuedeAbrirTerminaConUnErrorQueLoNombra) {
    // A directory at the report's path makes opening it fail.
    fs::create_directory(e.aplicacion() + "/comparacion21.txt");  // a folder where the file should be
    try {
        correr();
        FAIL() << "the report's loss went unnoticed";
    } catch (const conciliacion::ErrorReporte& error) {
        EXPECT_NE(std::string(error.what()).find(e.aplicacion() + "/comparacion21.txt"), std::string::npos);
    }
    EXPECT_FALSE(DBEnvio.conectada());
}

TEST_F(Corrida, UnCierreFallidoDelReporteTambienLimpia) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1.00")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    // Makes the report's close fail, so the run reaches its cleanup through a close error.
    prueba::fallarCierreDe(e.aplicacion() + "/comparacion21.txt");
    try {
        correr();
        FAIL() << "the failed close went unnoticed";
    } catch (const conciliacion::ErrorReporte& error) {
        EXPECT_NE(std::string(error.what()).find("No se pudo cerrar el reporte " + e.aplicacion() + "/comparacion21.txt"),
                  std::string::npos)
            << error.what();
    }
    esperarLimpieza();
}

TEST_F(Corrida, EsperaElReporteQueOtraCorridaEscribe) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1.00")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    const std::string ruta = e.aplicacion() + "/comparacion21.txt";
    const std::string esperando = "espera:Esperando a que otra corrida termine con el reporte " + ruta + " ...";
    {
        // The other run keeps the report longer than this one waits.
        conciliacion::Reporte otra(ruta);
        otra.escribirLinea({"OTRA"});
        // Shorter than the other run's hold, so the run gives up, after showing its waiting
        // caption.
        espera = std::chrono::milliseconds(300);
        try {
            correr();
            FAIL() << "the run wrote into a report another run holds";
        } catch (const conciliacion::ErrorReporte& error) {
            EXPECT_NE(std::string(error.what()).find("sigue en uso por otra corrida"), std::string::npos) << error.what();
        }
        EXPECT_NE(std::find(vista.eventos.begin(), vista.eventos.end(), esperando), vista.eventos.end());
        esperarLimpieza();
        EXPECT_EQ(reporte(), "OTRA\r\n");
    }
    {
        // The other run ends while this one waits: its lines come after the other's.
        auto otra = std::make_unique<conciliacion::Reporte>(ruta);
        otra->escribirLinea({"OTRA"});
        // After 300 ms the thread writes "FIN" and destroys its Reporte, which releases the file
        // within the 20-second wait. The join comes before the checks, so the thread no longer
        // touches otra.
        std::thread termina([&otra] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            otra->escribirLinea({"FIN"});
            otra.reset();
        });
        vista.eventos.clear();
        espera = std::chrono::seconds(20);
        const auto r = correr();
        termina.join();
        EXPECT_EQ(r.lineas, 1u);
        // Opening appends: both "OTRA" lines, then "FIN", then this run's line.
        EXPECT_EQ(reporte(), "OTRA\r\nOTRA\r\nFIN\r\nAB000001,05/10/2016,1,No encontrado\r\n");
        const auto paso = std::find(vista.eventos.begin(), vista.eventos.end(), esperando);
        ASSERT_NE(paso, vista.eventos.end());
        // The event right after the waiting caption is the usual status caption.
        EXPECT_EQ(paso[1], "estado:Revisando informaci\xF3n ... ") << "back to the usual caption once it has the report";
    }
}

TEST_F(Corrida, UnaInterrupcionSeOyeEntreSentenciasDeLosLotes) {
    // 12000 rows, so the run needs more than one batch statement.
    prueba::llenar(e, 12000, 21);
    std::size_t bloquesOrigen = 0, bloquesDestino = 0;
    // The stop is asked for while the first batch statement of the origin runs.
    DbCia.ponerObservador([&](const std::string& sql) {
        if (sql.rfind("EXECUTE BLOCK", 0) == 0 && ++bloquesOrigen == 1) interrupcion.pedir();
    });
    DBEnvio.ponerObservador([&](const std::string& sql) { bloquesDestino += sql.rfind("EXECUTE BLOCK", 0) == 0; });
    EXPECT_THROW(correr(), conciliacion::CorridaInterrumpida);
    // After the stop no further batch runs on the origin, and none runs on the destination.
    EXPECT_EQ(bloquesOrigen, 1u) << "no statement after the stop";
    EXPECT_EQ(bloquesDestino, 0u);
    EXPECT_EQ(reporte(), "");
    esperarLimpieza();
}

TEST_F(Corrida, UnaInterrupcionAntesDeEmpezarNoEscribeNada) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1.00")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    // A stop asked before the run starts ends it before the report is opened or the display shown.
    interrupcion.pedir();
    EXPECT_THROW(correr(), conciliacion::CorridaInterrumpida);
    EXPECT_FALSE(existe("comparacion21.txt"));
    EXPECT_TRUE(vista.eventos.empty()) << "nothing began";
    EXPECT_FALSE(DBEnvio.conectada());
}

}  // namespace
