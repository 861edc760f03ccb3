// The batch command writes the same report bytes as the window program.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "principalautorep/editor_fecha.h"
#include "principalautorep/principalautorep.h"
#include "principalautorep/selector_compania.h"
#include "tests/apoyo/datos_al_azar.h"
#include "tests/apoyo/datos_masivos.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/lote_prueba.h"
#include "tests/apoyo/qt_prueba.h"
#include "ui_principalautorep.h"

using namespace autorep;
using prueba::Escenario;

namespace {

TEST(LoteYVentana, MismosBytesParaLasMismasEntradas) {
    Escenario e;
    const std::string reg = e.dir.str() + "/registro.reg";
    // The registry adds a dd-MM-yyyy short date and a comma decimal separator, which both programs
    // must apply the same way.
    std::ofstream(reg, std::ios::binary)
        << prueba::textoRegistro(e.aplicacion()) +
               "\r\n[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sShortDate\"=\"dd-MM-yyyy\"\r\n"
               "\"sDecimal\"=\",\"\r\n";
    // Origin prefixes include a quote, a comma, a non-ASCII byte and an empty one, to test quoting
    // and encoding in the report.
    e.enOrigen({Escenario::documento(21, 1, "A'B", "000001", "12.50"), Escenario::documento(21, 2, "\xD1U", "000002", "-0.05"),
                Escenario::documento(21, 3, "C,D", "000003", "100.00"), Escenario::documento(21, 4, "", "4", "7")});
    // Destination: A'B differs (12.40), the second document matches, C,D is missing, and "4"
    // appears twice, with 7 and 8.
    e.enDestino({Escenario::documento(21, 9, "A'B", "000001", "12.40"), Escenario::documento(21, 8, "\xD1U", "000002", "-0.05"),
                 Escenario::documento(21, 7, "", "4", "7"), Escenario::documento(21, 6, "", "4", "8")});
    e.auditar("2016-10-05", "10:00:00", 21, 1, 'I', "A'B000001");
    e.auditar("2016-10-06", "10:00:00", 21, 2, 'I', "\xD1U000002");
    e.auditar("2016-10-07", "10:00:00", 21, 3, 'U', "C,D000003");
    e.auditar("2016-10-08", "10:00:00", 21, 4, 'I', "4");
    // Document 5 has an audit row but no origin document, so it gives no report line.
    e.auditar("2016-10-09", "10:00:00", 21, 5, 'I', "X000005");

    // The window program, as a user works it.
    prueba::VariableEntorno registro("AUTOREP_REGISTRO", reg);
    // The regional settings come from the registry file named by AUTOREP_REGISTRO, set just above.
    const plataforma::Regional regional = plataforma::leerRegional(*plataforma::registroDelSistema());
    // A fixed clock at noon on October 20, 2016 makes the window's default date range October.
    const plataforma::RelojFijo reloj{{{2016, 10, 20}, {12, 0, 0, 0}}};
    prueba::AvisadorGrabador avisador;
    {
        // The window is scoped so it is destroyed before the report is read.
        principal::Tfprincipalautorep v({{}, reloj, regional, avisador, [&] { return e.aplicacion(); }, [] {}});
        // Answers the sign-in dialog with the origin server, user admin and the destination
        // server.
        prueba::conDialogo([&](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorDestino()); });
        v.activar();
        emit v.controles().LCiaOri->activated(0);
        v.controles().CiaDes->setText("002");
        QTest::mouseClick(v.controles().SpeedButton1, Qt::LeftButton);
        // Any message from the window means the run failed, and the first one is printed.
        ASSERT_TRUE(avisador.mensajes.empty()) << avisador.mensajes.front();
    }
    const std::string ventana = prueba::contenido(e.aplicacion() + "/comparacion21.txt");
    // The comma decimal separator and trailing zeros dropped: 12.50 becomes "12,5" and 100.00
    // becomes "100".
    ASSERT_EQ(ventana,
              "A'B000001,05-10-2016,12,5,12,4\r\n\xD1U000002,06-10-2016,-0,05,-0,05\r\n"
              "C,D000003,07-10-2016,100,No encontrado\r\n4,08-10-2016,7,7\r\n");

    // The batch command, into another application directory.
    const std::string otra = e.dir.str() + "/app2";
    std::filesystem::create_directory(otra);
    // The same registry and inputs, with October given explicitly instead of taken from the clock.
    const auto r = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001", "--destino",
                                       e.servidorDestino(), "--compania-destino", "002", "--desde", "2016-10-01", "--hasta",
                                       "2016-10-31", "--directorio", otra},
                                      {{"AUTOREP_REGISTRO", reg}});
    EXPECT_EQ(r.estado, 1) << r.error;
    EXPECT_EQ(prueba::contenido(otra + "/comparacion21.txt"), ventana);
}

}  // namespace

namespace {

// A single run's counts as autorep-lote prints them.
std::map<std::string, std::size_t> cuentas(const std::string& salida) {
    // Keeps only lines of the form "name: digits"; for example "iguales: 3" gives iguales to 3,
    // and other lines are skipped.
    std::map<std::string, std::size_t> r;
    std::istringstream lineas(salida);
    for (std::string linea; std::getline(lineas, linea);) {
        const auto dos = linea.find(": ");
        if (dos != std::string::npos && linea.find_first_not_of("0123456789", dos + 2) == std::string::npos)
            r[linea.substr(0, dos)] = std::stoul(linea.substr(dos + 2));
    }
    return r;
}

// The window's closing line for those counts.
std::string lineaEsperada(const std::map<std::string, std::size_t>& c, const std::string& tipo) {
    // Formats a count with its singular or plural word; c.at throws if the run did not print that
    // count.
    const auto n = [&](const char* clave, const char* una, const char* varias) {
        const std::size_t v = c.at(clave);
        return std::to_string(v) + " " + (v == 1 ? una : varias);
    };
    // A run with no audit rows gets its own fixed closing line.
    if (c.at("registros") == 0) return "Listo: ninguna fila de auditoría en el rango; no se comparó ningún documento.";
    std::string linea = "Listo: " + n("lineas", "línea", "líneas") + " en comparacion" + tipo + ".txt — " +
                        n("iguales", "igual", "iguales") + ", " + n("diferentes", "con otro importe", "con otro importe") +
                        ", " + n("no_encontrados", "no encontrado", "no encontrados");
    // The clause about audit rows whose documents are gone is added only when there are any.
    if (c.at("sin_origen") > 0)
        linea += "; " + n("sin_origen", "fila de auditoría sin línea: su documento ya no está en el origen",
                          "filas de auditoría sin línea: sus documentos ya no están en el origen");
    return linea;
}

// The window's run of every type, as a user runs it, writes the bytes of
// autorep-lote's reference (row by row) and tells its end with the counts the
// command prints: the randomized fixtures of the differential test, and a
// few thousand rows of the bulk fixture.
TEST(DiferencialVentana, LaVentanaEscribeLosBytesDeLaReferenciaYLoDice) {
    struct Fixture {
        const char* nombre;
        std::function<void(Escenario&)> llenar;
        std::vector<std::string> tipos;
    };
    // All the operation types the window can compare; the bulk fixture uses a subset.
    const std::vector<std::string> todos = {"1", "11", "13", "21", "31", "41", "42", "51", "52", "61", "62"};
    const Fixture fixtures[] = {
        {"semilla 1", [](Escenario& e) { prueba::llenarAlAzar(e, 1); }, todos},
        {"semilla 2", [](Escenario& e) { prueba::llenarAlAzar(e, 2); }, todos},
        {"4000 filas", [](Escenario& e) { prueba::llenar(e, 4000); }, {"21", "31", "61", "11", "1"}},
    };
    prueba::VariableEntorno registro("AUTOREP_REGISTRO", "/nonexistent");
    const plataforma::Regional regional = plataforma::leerRegional(*plataforma::registroDelSistema());
    const plataforma::RelojFijo reloj{{{2016, 10, 20}, {12, 0, 0, 0}}};
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.nombre);
        Escenario e;
        f.llenar(e);
        // The references first: an embedded engine keeps the files the window opens to itself.
        const std::string referencia = e.dir.str() + "/referencia";
        std::filesystem::create_directories(referencia);
        // The batch counts for each type, which the window's closing line must restate.
        std::map<std::string, std::map<std::string, std::size_t>> porTipo;
        for (const auto& tipo : f.tipos) {
            const auto r = prueba::correrLote({"--origen", e.servidorOrigen(), "--usuario", "admin", "--compania", "001",
                                               "--destino", e.servidorDestino(), "--compania-destino", "002", "--tipo", tipo,
                                               "--desde", "2016-10-01", "--hasta", "2016-10-31", "--directorio", referencia,
                                               "--fila-a-fila"},
                                              {{"AUTOREP_REGISTRO", "/nonexistent"}});
            // Status 1 and 3 are both accepted; only 2, the failing status, stops the fixture.
            ASSERT_NE(r.estado, 2) << "tipo " << tipo << ": " << r.error;
            porTipo[tipo] = cuentas(r.salida);
            // A type that compared nothing would make the byte comparison trivial.
            ASSERT_GT(porTipo[tipo]["lineas"], 0u) << "tipo " << tipo << ": a comparison that compared nothing";
        }
        prueba::AvisadorGrabador avisador;
        std::vector<std::string> abiertos;
        principal::EntornoPrincipal entorno{{}, reloj, regional, avisador, [&] { return e.aplicacion(); }, [] {}};
        // Opening a file only records its path, so the test can check which report the button asks
        // for.
        entorno.abrirArchivo = [&](const std::string& ruta) {
            abiertos.push_back(ruta);
            return true;
        };
        principal::Tfprincipalautorep v(std::move(entorno));
        prueba::conDialogo([&](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorDestino()); });
        v.activar();
        auto& c = v.controles();
        emit c.LCiaOri->activated(0);
        c.CiaDes->setText("002");
        c.FecIni->ponerValor(plataforma::FechaHora{{2016, 10, 1}, {}});
        // The range covers October through its last millisecond, matching the batch's --desde and
        // --hasta days.
        c.FecFin->ponerValor(plataforma::FechaHora{{2016, 10, 31}, {23, 59, 59, 999}});
        for (const auto& tipo : f.tipos) {
            SCOPED_TRACE("tipo " + tipo);
            // Each type runs in turn in the same window, with the same company and dates.
            c.NroOp->setText(QString::fromStdString(tipo));
            QTest::mouseClick(c.SpeedButton1, Qt::LeftButton);
            ASSERT_TRUE(avisador.mensajes.empty()) << avisador.mensajes.front();
            const std::string archivo = "/comparacion" + tipo + ".txt";
            // The window's report must be the reference bytes the batch wrote row by row.
            EXPECT_EQ(prueba::contenido(e.aplicacion() + archivo), prueba::contenido(referencia + archivo));
            EXPECT_EQ(c.LResultado->text(), QString::fromUtf8(lineaEsperada(porTipo[tipo], tipo)));
            EXPECT_FALSE(c.Panel3->isHidden());
            // The open-report button must ask for this type's report in the application folder.
            QTest::mouseClick(c.BAbrirReporte, Qt::LeftButton);
            ASSERT_FALSE(abiertos.empty());
            EXPECT_EQ(abiertos.back(), e.aplicacion() + archivo);
        }
    }
}

}  // namespace
