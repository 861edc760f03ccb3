// autorep-lote through the loopback server: the password really is checked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bench/proxy_retardo.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/lote_prueba.h"

using namespace autorep;

namespace {

// Fixture for batch runs against the loopback server; each test gets a fresh Escenario in e, whose
// ports, directory and application folder the helper below reads.
class LoteServidor : public ::testing::Test {
protected:
    // exigirServidor may fail fatally or skip the test, and the early return keeps any later setup
    // from running in either case.
    void SetUp() override {
        prueba::exigirServidor();
        if (HasFatalFailure() || IsSkipped()) return;
    }
    // Builds the common command line (origin company 001 to destination company 002 over
    // localhost, output in e's application folder), appends extra, and runs the batch with only
    // the given environment; the result carries the exit status in estado and standard error in
    // error.
    prueba::SalidaLote lote(std::map<std::string, std::string> entorno, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--origen", "localhost:" + e.servidorOrigen(), "--usuario", prueba::usuarioServidor(),
                                      "--compania", "001", "--destino", "localhost:" + e.servidorDestino(),
                                      "--compania-destino", "002", "--directorio", e.aplicacion()};
        a.insert(a.end(), extra.begin(), extra.end());
        return prueba::correrLote(a, entorno);
    }
    prueba::Escenario e;
};

TEST_F(LoteServidor, LaClaveDelEntorno) {
    // With the right key the run signs in; status 3 is the run that finds no audit row in the
    // current month, so it proves the password was accepted without needing data.
    const auto bien = lote({{"AUTOREP_CLAVE", prueba::claveServidor()}});
    EXPECT_EQ(bien.estado, 3) << "signed in, with no audit row this month: " << bien.error;
    const auto mal = lote({{"AUTOREP_CLAVE", "otra"}});
    // A wrong origin key must end the run with status 2 rather than 3.
    EXPECT_EQ(mal.estado, 2);
    // The side and the database named, the reason and what to do in Spanish.
    EXPECT_NE(mal.error.find("Base general de origen localhost:" + e.servidorOrigen() +
                             "/datos/general.fdb: el nombre de Usuario o la clave son incorrectas. Compruebe "),
              std::string::npos)
        << mal.error;
}

TEST_F(LoteServidor, LaClaveDeDestinoEquivocadaVaAErrorenvio) {
    // The origin key is correct and only the destination one is wrong, so the failure must come
    // from the destination side.
    const auto r = lote({{"AUTOREP_CLAVE", prueba::claveServidor()}, {"AUTOREP_CLAVE_DESTINO", "mala"}});
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.error.find("No se pudo conectar con el servidor de destino localhost:" + e.servidorDestino() +
                           "/datos/002/quorix.fdb: el nombre de Usuario o la clave son incorrectas. Compruebe "),
              std::string::npos)
        << r.error;
    // Besides standard error, a destination that refuses the connection leaves a line in
    // errorenvio.txt in the application folder.
    EXPECT_NE(prueba::contenido(e.aplicacion() + "/errorenvio.txt").find("No se pudo conectar con el servidor localhost:"),
              std::string::npos);
}

// Two runs of one type at once, as the window and a scheduled batch may be:
// the second waits for the first, and each run's lines stay together.
TEST_F(LoteServidor, DosCorridasSobreElMismoReporteNoMezclanSusLineas) {
    // 6000 rows of type 21 make the first run long enough that the second one starts while it is
    // still writing.
    prueba::llenar(e, 6000, 21);
    auto argumentos = [&](const char* desde, const char* hasta) {
        return std::vector<std::string>{"--origen", "localhost:" + e.servidorOrigen(), "--usuario", prueba::usuarioServidor(),
                                        "--compania", "001", "--destino", "localhost:" + e.servidorDestino(),
                                        "--compania-destino", "002", "--directorio", e.aplicacion(), "--desde", desde,
                                        "--hasta", hasta, "--fila-a-fila"};
    };
    const std::string reg = e.dir.str() + "/registro.reg";
    // The registry sets the short date to dd/MM/yyyy, which is the layout the day check at the end
    // of the test reads.
    std::ofstream(reg, std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
    const std::map<std::string, std::string> entorno = {{"AUTOREP_CLAVE", prueba::claveServidor()},
                                                        {"AUTOREP_REGISTRO", reg}};
    const std::string reporte = e.aplicacion() + "/comparacion21.txt";
    // The first half of the month, then, while it writes, the second half.
    prueba::Proceso a(AUTOREP_LOTE, argumentos("2016-10-01", "2016-10-15"), entorno);
    // Polls every 5 ms, up to 6000 times (30 s), until the report has bytes, so b is launched only
    // once a is writing.
    for (int i = 0; i < 6000 && prueba::contenido(reporte).empty(); ++i) usleep(5000);
    prueba::Proceso b(AUTOREP_LOTE, argumentos("2016-10-16", "2016-10-31"), entorno);
    // Both processes get 300 s; a hung run fails the test instead of blocking it.
    ASSERT_TRUE(a.esperar(300));
    ASSERT_TRUE(b.esperar(300));
    EXPECT_EQ(a.estado(), 1) << a.error();
    EXPECT_EQ(b.estado(), 1) << b.error();
    // The second run must report on standard error that it waits on the same report path.
    EXPECT_NE(b.error().find("Esperando a que otra corrida termine con el reporte " + reporte), std::string::npos)
        << "the second run says that it waits: " << b.error();

    std::vector<std::string> lineas;
    const std::string todo = prueba::contenido(reporte);
    // Splits the report on CRLF; a trailing fragment with no CRLF is dropped, so a torn last line
    // shows up as a count mismatch below.
    for (std::size_t p = 0, q; (q = todo.find("\r\n", p)) != std::string::npos; p = q + 2) lineas.push_back(todo.substr(p, q - p));
    // Reads the number after "lineas: " in a run's standard output, or 0 when it is absent; for
    // example "lineas: 120" gives 120.
    auto cuenta = [](const std::string& salida) {
        const auto p = salida.find("lineas: ");
        return p == std::string::npos ? 0UL : std::stoul(salida.substr(p + 8));
    };
    const std::size_t deA = cuenta(a.salida()), deB = cuenta(b.salida());
    // More than 100 lines from each run keeps the interleaving check meaningful.
    ASSERT_GT(deA, 100u);
    ASSERT_GT(deB, 100u);
    // The file must hold exactly the lines both runs say they wrote.
    ASSERT_EQ(lineas.size(), deA + deB) << "every line of both runs, each whole";
    // Run A's lines are those of the first half of October (code,dd/MM/yyyy,...).
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        // Takes the two characters after the first comma; for "X1,07/10/2016,..." that is "07", so
        // the code field must hold no comma.
        const int dia = std::stoi(lineas[i].substr(lineas[i].find(',') + 1, 2));
        EXPECT_EQ(dia <= 15, i < deA) << "line " << i << ": " << lineas[i];
    }
}

// Two revisions started at once with one --revision folder: exactly one runs,
// the other is refused with status 2 before it writes anything, and the
// reports hold each line once.
TEST_F(LoteServidor, DosRevisionesConLaMismaCarpeta) {
    // Five origin documents of type 21, AB000001..AB000005 with amounts 10..50, each audited as an
    // insert on October 1 to 5.
    for (int i = 1; i <= 5; ++i) {
        const std::string n = "00000" + std::to_string(i);
        e.enOrigen({prueba::Escenario::documento(21, i, "AB", n, std::to_string(i * 10) + ".00")});
        e.auditar("2016-10-0" + std::to_string(i), "09:00:00", 21, i, 'I', "AB" + n);
    }
    // The destination holds only AB000001 at 10.00, so the report matches that one and marks the
    // other four not found.
    e.enDestino({prueba::Escenario::documento(21, 91, "AB", "000001", "10.00")});
    const std::string reg = e.dir.str() + "/registro.reg";
    std::ofstream(reg, std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
    const std::map<std::string, std::string> entorno = {{"AUTOREP_CLAVE", prueba::claveServidor()},
                                                        {"AUTOREP_REGISTRO", reg}};
    // Twelve attempts, each with its own folder, let either process win the race across attempts.
    for (int intento = 0; intento < 12; ++intento) {
        SCOPED_TRACE(intento);
        const std::string carpeta = e.dir.str() + "/revisiones/misma" + std::to_string(intento);
        const std::vector<std::string> a = {"--origen", "localhost:" + e.servidorOrigen(), "--usuario",
                                            prueba::usuarioServidor(), "--compania", "001", "--destino",
                                            "localhost:" + e.servidorDestino(), "--compania-destino", "002",
                                            "--tipo", "21,31", "--desde", "2016-10-01", "--hasta", "2016-10-31",
                                            "--directorio", e.aplicacion(), "--revision", carpeta};
        // Both processes start with identical arguments and environment, so they contend for the
        // same revision folder.
        prueba::Proceso uno(AUTOREP_LOTE, a, entorno), otro(AUTOREP_LOTE, a, entorno);
        ASSERT_TRUE(uno.esperar(120));
        ASSERT_TRUE(otro.esperar(120));
        // The winner is whichever exited 1; if neither did, the expectation on ganador reports it.
        const bool ganoUno = uno.estado() == 1;
        const auto& ganador = ganoUno ? uno : otro;
        const auto& perdedor = ganoUno ? otro : uno;
        EXPECT_EQ(ganador.estado(), 1) << ganador.error();
        EXPECT_EQ(perdedor.estado(), 2) << perdedor.error();
        // The refusal names another revision in its message; the prefix stops before the accented
        // letter.
        EXPECT_NE(perdedor.error().find("otra revisi"), std::string::npos) << perdedor.error();
        // Refused before writing, its standard output stays empty.
        EXPECT_EQ(perdedor.salida(), "") << "the refused one writes nothing";
        // The report sits under the company code in the revision folder and holds each of the five
        // lines once.
        EXPECT_EQ(prueba::contenido(carpeta + "/001/comparacion21.txt"),
                  "AB000001,01/10/2016,10,10\r\nAB000002,02/10/2016,20,No encontrado\r\n"
                  "AB000003,03/10/2016,30,No encontrado\r\nAB000004,04/10/2016,40,No encontrado\r\n"
                  "AB000005,05/10/2016,50,No encontrado\r\n");
    }
}

}  // namespace

namespace {

// A connection cut in the middle of a run: the error names the side and the
// database it struck, and says why in Spanish; the report keeps whole lines.
TEST(LoteCortado, UnaConexionCortadaEnMedioNombraElLadoYLaBase) {
    // Not a fixture test, so it repeats the server check and return by hand.
    prueba::exigirServidor();
    if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped()) return;
    prueba::Escenario e;
    // 20000 rows keep the run reading rows long after sign-in, so the cut falls amid the data.
    prueba::llenar(e, 20000, 21);
    // Each case picks which side goes through the proxy, which of its connections to cut and at
    // which round trip, extra arguments, and the side's expected wording.
    const struct {
        const char* caso;
        bool origen;                 // the origin goes through the proxy, else the destination
        std::size_t conexion;        // the proxied connection cut, counted from the run's first
        std::uint64_t idaYVuelta;    // cut at this round trip: past the sign-in, amid the rows
        std::vector<std::string> extra;
        std::string lado;
    } casos[] = {
        // The origin's general database is the first connection, the company the second.
        {"origen, fila a fila", true, 1, 2000, {"--fila-a-fila"}, "Base de la compa\xC3\xB1\xC3\xAD" "a de origen "},
        {"origen, por lotes", true, 1, 12, {}, "Base de la compa\xC3\xB1\xC3\xAD" "a de origen "},
        {"destino, fila a fila", false, 0, 2000, {"--fila-a-fila"}, "Base de la compa\xC3\xB1\xC3\xAD" "a de destino "},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Each case writes into a folder named by its index in casos, so earlier reports cannot
        // satisfy later checks.
        const std::string dir = e.dir.str() + "/" + std::to_string(&c - casos);
        std::filesystem::create_directories(dir);
        // A proxy in front of port 3050 with no added delay; its only role here is the cut.
        bench::ProxyRetardo proxy(3050, std::chrono::milliseconds(0));
        proxy.cortar(c.conexion, c.idaYVuelta);
        // Addresses take the form host/port:path, so this sends the database path through the
        // proxy's port.
        const std::string porProxy = "127.0.0.1/" + std::to_string(proxy.puerto()) + ":";
        const std::string origen = (c.origen ? porProxy : std::string("127.0.0.1:")) + e.servidorOrigen();
        const std::string destino = (c.origen ? std::string("127.0.0.1:") : porProxy) + e.servidorDestino();
        std::vector<std::string> a = {"--origen", origen, "--usuario", prueba::usuarioServidor(), "--compania", "001",
                                      "--destino", destino, "--compania-destino", "002", "--desde", "2016-10-01",
                                      "--hasta", "2016-10-31", "--directorio", dir};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        // A nonexistent registry path makes the run use no regional settings file.
        const auto r = prueba::correrLote(a, {{"AUTOREP_REGISTRO", "/nonexistent"}, {"AUTOREP_CLAVE", prueba::claveServidor()}});
        // If the cut never happened the run could have ended normally, and the error checks would
        // be meaningless.
        ASSERT_TRUE(proxy.cortada()) << "the run ended before the cut: " << r.error;
        EXPECT_EQ(r.estado, 2) << r.error;
        // The expected database is the company file on the proxied side: 001 for the origin, 002
        // for the destination.
        const std::string base = (c.origen ? origen + "/datos/001" : destino + "/datos/002") + "/quorix.fdb";
        EXPECT_NE(r.error.find(c.lado + base + ": se perdi\xC3\xB3 la conexi\xC3\xB3n con el servidor 127.0.0.1 mientras se usaba. "
                                           "Compruebe la red"),
                  std::string::npos)
            << r.error;
        const std::string reporte = prueba::contenido(dir + "/comparacion21.txt");
        // After a cut the report may be empty, but any content must end on CRLF, so no line is
        // left half written.
        EXPECT_TRUE(reporte.empty() || reporte.ends_with("\r\n")) << "every line whole";
        // The engine's own message is kept in ERRORES.TXT after the translated one.
        EXPECT_NE(prueba::contenido(dir + "/ERRORES.TXT").find("Texto original: "), std::string::npos)
            << "the engine's words stay in the log";
    }
}

// The compression each server's connections asked for: on standard error
// with --estadisticas, and what auto turned on in the error log, once. The
// report is the same bytes whatever the wire carried.
TEST_F(LoteServidor, LaCompresionElegidaSeDiceYNoCambiaElReporte) {
    const std::string aqui = bench::direccionDeEsteEquipo();
    // A proxy bound to the loopback would look like this same machine and auto would never turn
    // compression on, so the test skips.
    if (aqui.empty()) GTEST_SKIP() << "this machine has no address but the loopback: a proxy there would be this machine";
    prueba::llenar(e, 3000, 21);
    // The proxy adds 5 ms per trip and listens on this machine's non-loopback address, so the link
    // looks distant and narrow.
    bench::ProxyRetardo proxy(3050, std::chrono::milliseconds(5), 10, aqui);
    // The server name is host/port, routing both databases through the proxy.
    const std::string lejos = aqui + "/" + std::to_string(proxy.puerto());
    struct Caso {
        std::string servidor;
        const char* compresion;
        std::string estadistica;
        bool registro;  // a record in ERRORES.TXT
    };
    // Only auto over the proxy turns compression on by its own choice and logs it; no, si and auto
    // on localhost log nothing.
    const std::vector<Caso> casos = {
        {lejos, "auto", "compresion " + lejos + ": auto, activada (enlace estrecho: ", true},
        {lejos, "no", "compresion " + lejos + ": no, desactivada (no pedida)\n", false},
        {"localhost", "si", "compresion localhost: si, activada (pedida), el servidor la acept\xC3\xB3\n", false},
        {"localhost", "auto", "compresion localhost: auto, desactivada (servidor en este equipo)\n", false},
    };
    // Holds the first case's report, which every later case must equal byte for byte.
    std::string primero;
    for (std::size_t i = 0; i < casos.size(); ++i) {
        const auto& c = casos[i];
        const std::string app = e.dir.str() + "/app" + std::to_string(i);
        std::filesystem::create_directories(app);
        const auto r = prueba::correrLote(
            {"--origen", c.servidor + ":" + e.servidorOrigen(), "--usuario", prueba::usuarioServidor(), "--compania", "001",
             "--destino", c.servidor + ":" + e.servidorDestino(), "--compania-destino", "002", "--directorio", app,
             "--desde", "2016-10-01", "--hasta", "2016-10-31", "--compresion", c.compresion, "--estadisticas"},
            {{"AUTOREP_CLAVE", prueba::claveServidor()}, {"AUTOREP_REGISTRO", "/nonexistent"}});
        EXPECT_EQ(r.estado, 1) << c.compresion << ": " << r.error;
        // Checks the per-server compression line that --estadisticas writes to standard error.
        EXPECT_NE(r.error.find(c.estadistica), std::string::npos) << c.estadistica << "\n" << r.error;
        const std::string errores = prueba::contenido(app + "/ERRORES.TXT");
        if (c.registro) {
            EXPECT_NE(errores.find("Compresi\xF3n del protocolo activada para el servidor " + lejos + " (enlace estrecho"),
                      std::string::npos)
                << errores;
            // The first CRLF is the last two bytes, so ERRORES.TXT holds exactly one record.
            EXPECT_EQ(errores.find("\r\n"), errores.size() - 2) << "one record: " << errores;
        } else {
            EXPECT_EQ(errores, "") << c.compresion;
        }
        const std::string reporte = prueba::contenido(app + "/comparacion21.txt");
        // More than 1000 bytes makes sure the comparison below covers real content.
        EXPECT_GT(reporte.size(), 1000u);
        if (i == 0) primero = reporte;
        else EXPECT_EQ(reporte, primero) << c.servidor << " " << c.compresion;
    }
}

}  // namespace
