// autorep-lote end to end on embedded databases.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>

#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/lote_prueba.h"

using namespace autorep;
using prueba::Escenario;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh `Escenario`, a registry file naming its application directory with the
// dd/MM/yyyy date format, and a company 001 database on the destination server. `lote()` runs the
// program through `prueba::correrLote` and returns its exit status, standard output and standard
// error.
class Lote : public ::testing::Test {
protected:
    void SetUp() override {
        // `lote()` points `AUTOREP_REGISTRO` at this file, so the program finds its application
        // directory here without `--directorio`.
        std::ofstream(e.dir.str() + "/registro.reg", std::ios::binary) << prueba::textoRegistro(e.aplicacion(), "dd/MM/yyyy");
        // Both sides are company 001 here: the destination company defaults to the origin's.
        prueba::crearCompania(e.servidorDestino(), "001");
        // Tests write destination rows straight into this file with `prueba::ejecutar`. It has the
        // same datos/<company>/quorix.fdb form the program names in its messages.
        rutaDestino001 = e.servidorDestino() + "/datos/001/quorix.fdb";
    }
    // The run over October 2016 unless the extra options give dates of their own.
    prueba::SalidaLote lote(std::vector<std::string> extra, std::map<std::string, std::string> entorno = {}) {
        std::vector<std::string> a = {"--origen", e.servidorOrigen(), "--usuario", "admin", "--destino", e.servidorDestino()};
        bool fechas = false, compania = false;
        for (const auto& x : extra) {
            // `rfind(x, 0) == 0` is a prefix test, so both "--desde X" and "--desde=X" count.
            // Either date option drops both defaults, so a case that gives only one date gets no
            // second one.
            fechas = fechas || x.rfind("--desde", 0) == 0 || x.rfind("--hasta", 0) == 0;
            // Only the exact "--compania" counts; "--compania-destino" does not match, so company
            // 001 is still added for the origin.
            compania = compania || x == "--compania";
        }
        if (!compania) a.insert(a.end(), {"--compania", "001"});
        if (!fechas) a.insert(a.end(), {"--desde", "2016-10-01", "--hasta", "2016-10-31"});
        a.insert(a.end(), extra.begin(), extra.end());
        // Set on every call, overriding any value the caller put under this key.
        entorno["AUTOREP_REGISTRO"] = e.dir.str() + "/registro.reg";
        return prueba::correrLote(a, entorno);
    }
    // Expected standard output of a finished run. For example, `resumen(3, 2, 0, 1, 1, 1)` gives
    // "registros: 3\nlineas: 2\n…" and ends with the report path, comparacion21.txt.
    std::string resumen(int registros, int lineas, int iguales, int diferentes, int noEncontrados, int sinOrigen,
                        const std::string& tipo = "21") {
        return "registros: " + std::to_string(registros) + "\nlineas: " + std::to_string(lineas) +
               "\niguales: " + std::to_string(iguales) + "\ndiferentes: " + std::to_string(diferentes) +
               "\nno_encontrados: " + std::to_string(noEncontrados) + "\nsin_origen: " + std::to_string(sinOrigen) +
               "\nreporte: " + e.aplicacion() + "/comparacion" + tipo + ".txt\n";
    }
    Escenario e;
    std::string rutaDestino001;
};

// The amounts "12.50" and "12.5" count as equal and both print as 12.5. The date prints as
// 05/10/2016 in the registry's format. The second argument differs (1 against 9), yet the
// documents still match.
TEST_F(Lote, TodoIgualSaleConCero) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "12.50")});
    prueba::ejecutar(rutaDestino001, {Escenario::documento(21, 9, "AB", "000001", "12.5")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    const auto r = lote({});
    EXPECT_EQ(r.estado, 0) << r.error;
    EXPECT_EQ(r.salida, resumen(1, 1, 1, 0, 0, 0));
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/comparacion21.txt"), "AB000001,05/10/2016,12.5,12.5\r\n");
}

// AB000001 differs (12.50 against 12.4), AB000002 exists only in the origin, and AB000003 has an
// audit row but no origin document. That gives three records and two report lines, since the row
// with no origin document gets no line, and exit status 1.
TEST_F(Lote, DiferenciasFaltantesYSinOrigenSalenConUno) {
    e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "12.50"), Escenario::documento(21, 2, "AB", "000002", "3")});
    prueba::ejecutar(rutaDestino001, {Escenario::documento(21, 9, "AB", "000001", "12.4")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
    e.auditar("2016-10-05", "10:00:00", 21, 2, 'I', "AB000002");
    e.auditar("2016-10-05", "10:00:00", 21, 3, 'I', "AB000003");
    const auto r = lote({"--tipo", "21"});
    EXPECT_EQ(r.estado, 1) << r.error;
    EXPECT_EQ(r.salida, resumen(3, 2, 0, 1, 1, 1));
}

// A document missing from the destination is enough on its own for status 1.
TEST_F(Lote, SoloFaltantesSaleConUno) {
    e.enOrigen({Escenario::documento(21, 2, "AB", "000002", "3")});
    e.auditar("2016-10-05", "10:00:00", 21, 2, 'I', "AB000002");
    const auto r = lote({});
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(r.salida, resumen(1, 1, 0, 0, 1, 0));
}

// A single run that checks nothing never passes: a type without a rule and
// reversed dates are refused before connecting, and a run that read no audit
// row has its own status, 3.
TEST_F(Lote, LoQueNoSeCompruebaNoPasa) {
    e.auditar("2016-10-05", "10:00:00", 21, 2, 'I', "AB000002");
    // A company with a NULL name, with databases on both servers, for the last case.
    prueba::ejecutar(e.rutaGeneral, {"INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('SN', NULL)"});
    prueba::crearCompania(e.servidorOrigen(), "SN");
    prueba::crearCompania(e.servidorDestino(), "SN");
    struct {
        std::vector<std::string> extra;
        int estado;
        const char* mensaje;
        // True when the case expects a comparacion file in the application directory afterwards.
        bool reporte;  // whether the run got as far as its report
    } casos[] = {
        {{"--desde=2016-10-31", "--hasta=2016-10-01"}, 2, "posterior", false},
        {{"--tipo", "2"}, 2, "no tiene regla", false},
        {{"--tipo", "99"}, 2, "no tiene regla de comparación: no se puede revisar. Tipos con regla: 1, 11, 13, 21, 31, "
                             "41, 42, 51, 52, 61 y 62.", false},
        {{"--tipo", "-21"}, 2, "no tiene regla", false},
        {{"--compania-destino="}, 2, "Falta la compañía destino: escriba su código", false},
        {{"--compania-destino", "777"}, 2, "la compañía destino \"777\" no existe allí", false},
        // A voucher's deletion row does not say which voucher it deleted.
        {{"--tipo", "1", "--borrados"}, 2, "no se pueden revisar", false},
        {{"--tipo", "31"}, 3, "ninguna fila de auditoría", true},
        {{"--desde", "2020-01-01", "--hasta", "2020-01-31"}, 3, "ninguna fila de auditoría", true},
        // A company whose name is NULL exists all the same.
        {{"--compania", "SN", "--tipo", "61"}, 3, "ninguna fila de auditoría", true},
    };
    for (const auto& c : casos) {
        // Each case starts from an empty application directory, so the report check sees only this
        // run's files.
        fs::remove_all(e.aplicacion());
        fs::create_directories(e.aplicacion());
        const auto r = lote(c.extra);
        EXPECT_EQ(r.estado, c.estado) << c.extra[0] << ": " << r.error;
        EXPECT_NE(r.error.find(c.mensaje), std::string::npos) << r.error;
        // Refusals must not carry the "Se presento" wording.
        EXPECT_EQ(r.error.find("Se presento"), std::string::npos) << "a refusal is told as the window tells it: " << r.error;
        bool hayReporte = false;
        // Any file whose name starts with "comparacion" counts, whatever the type.
        for (const auto& f : fs::directory_iterator(e.aplicacion()))
            hayReporte = hayReporte || f.path().filename().string().rfind("comparacion", 0) == 0;
        EXPECT_EQ(hayReporte, c.reporte) << c.extra[0];
    }
}

// Each bad option exits with 2, names the option, prints nothing to standard output and, as the
// final check shows, writes no file at all.
TEST_F(Lote, OpcionesMalasNoConectanNiEscriben) {
    for (std::vector<std::string> malas : std::vector<std::vector<std::string>>{
             {"--nada"}, {"--desde", "2016-02-30"}, {"--tipo", "21 OR 1=1"}, {"--tipo"}, {"--hasta", "ayer"}}) {
        const auto r = lote(malas);
        EXPECT_EQ(r.estado, 2) << malas[0];
        // Only the text before '=' is looked for; for "--nada" `find` gives npos, so the whole
        // word is used.
        EXPECT_NE(r.error.find(malas[0].substr(0, malas[0].find('='))), std::string::npos) << r.error;
        EXPECT_TRUE(r.salida.empty());
    }
    EXPECT_TRUE(fs::is_empty(e.aplicacion()));
}

// "abc" differs from the stored "AbC" only in case and is still refused, so codes are matched
// exactly. A code containing a quote is reported like any other unknown code. The message lists
// every company with its name, joined by commas and a final "y".
TEST_F(Lote, CompaniaDesconocidaOEnOtrasMayusculas) {
    prueba::ejecutar(e.rutaGeneral, {"INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('AbC', 'Mixta')"});
    for (const char* codigo : {"999", "abc", "0'1"}) {
        auto a = std::vector<std::string>{"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", codigo,
                                          "--destino", e.servidorDestino()};
        const auto r = prueba::correrLote(a, {{"AUTOREP_REGISTRO", e.dir.str() + "/registro.reg"}});
        EXPECT_EQ(r.estado, 2) << codigo;
        // The companies there are named.
        // The bare sentence, as the window shows it.
        EXPECT_EQ(r.error, std::string("La compañía \"") + codigo + "\" no existe en COMPANIA de " + e.servidorOrigen() +
                               "/datos/general.fdb. Compañías: 001 (Empresa Uno), 002 (Empresa Dos) y AbC (Mixta).\n");
    }
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
    // Standard error gets the bare sentence, while ERRORES.TXT still records the failure.
    EXPECT_TRUE(fs::exists(e.aplicacion() + "/ERRORES.TXT")) << "errors are logged as the window logs them";
}

// Company 777 has no database on the destination server. The status is 2, the full path is named,
// and a line for it goes to errorenvio.txt.
TEST_F(Lote, DestinoInalcanzable) {
    const auto r = lote({"--compania-destino", "777"});
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.error.find("No se pudo conectar con el servidor de destino " + e.servidorDestino() + "/datos/777/quorix.fdb"),
              std::string::npos) << r.error;
    const auto log = prueba::contenido(e.aplicacion() + "/errorenvio.txt");
    EXPECT_NE(log.find(",No se pudo conectar con el servidor " + e.servidorDestino() + "/datos/777/quorix.fdb\r\n"),
              std::string::npos)
        << log;
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
}

// With the origin server also given as destination, company 001 on both sides resolves to the same
// file. That is refused with status 2 before any report or errorenvio.txt is written.
TEST_F(Lote, ElOrigenContraSiMismoEsUnError) {
    e.auditar("2016-10-05", "10:00:00", 21, 2, 'I', "AB000002");
    const auto r = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                       "--destino", e.servidorOrigen(), "--desde", "2016-10-01", "--hasta", "2016-10-31"},
                                      {{"AUTOREP_REGISTRO", e.dir.str() + "/registro.reg"}});
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.error.find("La base de destino " + e.servidorOrigen() +
                           "/datos/001/quorix.fdb es la misma base de la compañía de origen"),
              std::string::npos)
        << r.error;
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/errorenvio.txt"));
}

// Help and version need no registry, database or other option, and both exit with 0.
TEST_F(Lote, AyudaYVersion) {
    const auto ayuda = prueba::correrLote({"--ayuda"});
    EXPECT_EQ(ayuda.estado, 0);
    EXPECT_NE(ayuda.salida.find("Uso: autorep-lote"), std::string::npos);
    const auto version = prueba::correrLote({"--version"});
    EXPECT_EQ(version.estado, 0);
    EXPECT_EQ(version.salida.rfind("autorep-lote ", 0), 0u);
}

// With the registry file absent and no `--directorio`, the message names both the option and the
// path that was tried.
TEST_F(Lote, SinRegistroNiDirectorioEsUnError) {
    const auto r = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                       "--destino", e.servidorDestino()},
                                      {{"AUTOREP_REGISTRO", e.dir.str() + "/no-esta.reg"}});
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.error.find("--directorio"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(e.dir.str() + "/no-esta.reg"), std::string::npos) << "the missing file is named: " << r.error;
}

}  // namespace

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/apoyo/datos_masivos.h"

namespace {

// Forks and execs the program directly, so the test can send it SIGINT mid-run. `--fila-a-fila`
// makes the report grow line by line. The registry variable names a path that does not exist, so
// `--directorio` supplies the application directory.
TEST(LoteInterrumpido, CtrlCCierraElReporteConLineasEnterasYSaleCon130) {
    prueba::Escenario e;
    prueba::llenar(e, 20000);
    const std::string reporte = e.aplicacion() + "/comparacion21.txt";
    const pid_t hijo = fork();
    if (hijo == 0) {
        const std::string registro = "AUTOREP_REGISTRO=/nonexistent";
        putenv(const_cast<char*>(registro.c_str()));
        execl(AUTOREP_LOTE, AUTOREP_LOTE, "--origen", e.servidorOrigen().c_str(), "--usuario", "admin", "--compania", "001",
              "--destino", e.servidorDestino().c_str(), "--compania-destino", "002", "--desde", "2016-10-01", "--hasta",
              "2016-10-31", "--directorio", e.aplicacion().c_str(), "--fila-a-fila", static_cast<char*>(nullptr));
        // Reached only if execl fails; `_exit` keeps the child from running the test process's
        // exit handlers.
        _exit(127);
    }
    // Interrupt once some lines are on disk; row by row, the run is still
    // writing for a while then (batched, the lines follow each other in a
    // few milliseconds).
    for (int i = 0; i < 2000 && prueba::contenido(reporte).size() < 200; ++i) usleep(5000);
    kill(hijo, SIGINT);
    int estado = 0;
    waitpid(hijo, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado));
    // 130 is 128 plus SIGINT's number, 2.
    EXPECT_EQ(WEXITSTATUS(estado), 130);
    const std::string lineas = prueba::contenido(reporte);
    ASSERT_FALSE(lineas.empty());
    // The assertion above keeps `size() - 2` from underflowing.
    EXPECT_EQ(lineas.substr(lineas.size() - 2), "\r\n") << "no half line";
    std::size_t cuenta = 0;
    // Counts CRLF pairs; fewer than 4000 lines shows the run stopped before its end.
    for (std::size_t p = 0; (p = lineas.find("\r\n", p)) != std::string::npos; p += 2) ++cuenta;
    EXPECT_LT(cuenta, 4000u) << "the run stopped before its end";
}

}  // namespace

namespace {

// One document to reconcile, and its report held locked by another program.
class ReporteAjeno : public ::testing::Test {
protected:
    // The test opens the report itself and takes an exclusive `flock`, so the program finds it
    // held. `O_CLOEXEC` keeps the descriptor, and with it the lock, out of any process the test
    // starts.
    void SetUp() override {
        e.enOrigen({Escenario::documento(21, 1, "AB", "000001", "1")});
        e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "AB000001");
        otro = open(reporte.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        ASSERT_EQ(flock(otro, LOCK_EX), 0);
    }
    void TearDown() override { soltar(); }
    // Closing the descriptor releases the lock; setting -1 makes a second call do nothing.
    void soltar() {
        if (otro >= 0) close(otro);
        otro = -1;
    }
    std::vector<std::string> argumentos(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a = {"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                      "--destino", e.servidorDestino(), "--compania-destino", "002", "--desde",
                                      "2016-10-01", "--hasta", "2016-10-31", "--directorio", e.aplicacion()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    prueba::Escenario e;
    // Members are initialised in declaration order, so `e` already exists when `e.aplicacion()` is
    // called here.
    const std::string reporte = e.aplicacion() + "/comparacion21.txt";
    int otro = -1;
};

// `--espera-reporte 1` makes the program give up waiting on the held report. It exits with 2,
// writes both the waiting and the still-in-use messages, and leaves the report empty.
TEST_F(ReporteAjeno, OcupadoDemasiadoTiempoEsUnError) {
    const auto r = prueba::correrLote(argumentos({"--espera-reporte", "1"}), {{"AUTOREP_REGISTRO", "/nonexistent"}});
    soltar();
    EXPECT_EQ(r.estado, 2) << r.error;
    EXPECT_NE(r.error.find("Esperando a que otra corrida termine con el reporte " + reporte), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("sigue en uso por otra corrida"), std::string::npos) << r.error;
    EXPECT_EQ(prueba::contenido(reporte), "");
}

// SIGINT, SIGTERM and SIGHUP each end the run with 130, with no summary. If a report was written,
// it ends on a whole line.
TEST(LoteInterrumpido, CadaSenalDeTerminacionCortaLosLotesConLineasEnteras) {
    prueba::Escenario e;
    // Vouchers alone: a fifth of a mix of this size is read in less time
    // than the signal waits.
    prueba::llenar(e, 60000, 1);
    const std::string reporte = e.aplicacion() + "/comparacion1.txt";
    for (int senal : {SIGINT, SIGTERM, SIGHUP}) {
        // Removed each round so an earlier signal's report is not checked again.
        std::filesystem::remove(reporte);
        prueba::Proceso lote(AUTOREP_LOTE,
                             {"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001", "--destino",
                              e.servidorDestino(), "--compania-destino", "002", "--tipo", "1", "--desde", "2016-10-01",
                              "--hasta", "2016-10-31", "--directorio", e.aplicacion()},
                             {{"AUTOREP_REGISTRO", "/nonexistent"}});
        // While the audit rows and their lookups arrive: the report is opened
        // only after them, and its lines then take too short a time to aim at.
        usleep(300000);
        lote.senal(senal);
        // Bounded at 60 s, so a process that ignores the signal fails the test instead of hanging
        // it.
        ASSERT_TRUE(lote.esperar(60)) << "signal " << senal;
        EXPECT_EQ(lote.estado(), 130) << "signal " << senal << ": " << lote.error();
        const std::string lineas = prueba::contenido(reporte);
        if (!lineas.empty()) {
            EXPECT_EQ(lineas.substr(lineas.size() - 2), "\r\n") << "no half line";
        }
        EXPECT_TRUE(lote.salida().empty()) << "no summary of a run cut short";
    }
}

// Registry values of the wrong type, a broken section header or a missing REGEDIT4 header each end
// with status 2 and a message. They never end with the text "terminate", which the C++ runtime
// prints when an exception escapes.
TEST(LoteRegistro, LoQueTengaElRegistroTerminaEnUnMensajeYNoEnUnAborto) {
    prueba::DirectorioTemporal dir;
    const std::string reg = dir.str() + "/registro.reg";
    struct {
        const char* que;
        std::string contenido;
        const char* mensaje;
    } casos[] = {
        {"un DWORD", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan\\QuorixERP2016]\r\n\"Directorio\"=dword:00000001\r\n",
         "Invalid data type for 'Directorio'"},
        {"binario", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan\\QuorixERP2016]\r\n\"Directorio\"=hex:41,42\r\n",
         "Invalid data type for 'Directorio'"},
        {"mal formado", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan\r\n", "Archivo de registro"},
        {"sin encabezado", "[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n", "Archivo de registro"},
    };
    for (const auto& c : casos) {
        std::ofstream(reg, std::ios::binary | std::ios::trunc) << c.contenido;
        const auto r = prueba::correrLote({"--origen", dir.str(), "--usuario", "admin", "--compania", "001", "--destino",
                                           dir.str()},
                                          {{"AUTOREP_REGISTRO", reg}});
        EXPECT_EQ(r.estado, 2) << c.que;
        EXPECT_NE(r.error.find(c.mensaje), std::string::npos) << c.que << ": " << r.error;
        EXPECT_EQ(r.error.find("terminate"), std::string::npos) << c.que << ": " << r.error;
    }
}

}  // namespace

namespace {

// A hang-up the parent told the program to ignore (nohup) stays ignored.
TEST_F(ReporteAjeno, UnaSenalQueElPadreIgnoraSigueIgnorada) {
    // The run waits for the report the test holds: a known moment to signal it.
    std::vector<std::string> a = {"-c", "trap '' HUP; exec \"$0\" \"$@\"", AUTOREP_LOTE};
    // `sh -c` takes the next argument as $0, so the shell ignores SIGHUP and then execs the
    // program with it. An ignored signal stays ignored across exec.
    for (const auto& x : argumentos()) a.push_back(x);
    prueba::Proceso lote("/bin/sh", a, {{"AUTOREP_REGISTRO", "/nonexistent"}});
    // Waits up to 10 s for the "Esperando" message, which shows the program is blocked on the
    // report the fixture holds.
    for (int i = 0; i < 2000 && lote.error().find("Esperando") == std::string::npos; ++i) usleep(5000);
    ASSERT_NE(lote.error().find("Esperando"), std::string::npos) << lote.error();
    lote.senal(SIGHUP);
    usleep(300000);
    // Releasing the lock after the ignored hang-up lets the run finish. It finishes with 1 because
    // AB000001 is not found in destination company 002.
    soltar();
    ASSERT_TRUE(lote.esperar(60));
    EXPECT_EQ(lote.estado(), 1) << "it ran to its end: " << lote.error();
    const std::string lineas = prueba::contenido(reporte);
    EXPECT_EQ(lineas.rfind("AB000001,", 0), 0u) << lineas;
    // Everything from the first ",1," onward: the origin amount 1, then "No encontrado" and CRLF.
    EXPECT_EQ(lineas.substr(lineas.find(",1,")), ",1,No encontrado\r\n") << lineas;
}

// The origin path holds characters that, per the test's name, Windows-1252 cannot represent. The
// run stops with status 2 and a message instead of replacing them.
TEST(LoteSenales, UnArgumentoQueWindows1252NoTieneNoSeCambiaPorOtro) {
    const auto r = prueba::correrLote({"--origen", "/srv/\xD0\x94\xD0\xBE\xD0\xBA", "--usuario", "a", "--compania", "1",
                                       "--destino", "d"});
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.error.find("no puede representar"), std::string::npos) << r.error;
}

}  // namespace
