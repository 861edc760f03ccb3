/*
 * Tests the start-up helpers: the current month's range from a fixed clock, signing in to the
 * general database from command-line arguments, and reading the compression choice from a registry
 * file. Each test builds its own temporary directory, connection or registry text and calls the
 * helper once per case. `ingresarPorArgumentos` sets the parameters on the `bd::Conexion` it is
 * given and connects it. It returns the values it stores, or throws `plataforma::ErrorExplicado`
 * and leaves the connection disconnected.
 */
#include <gtest/gtest.h>

#include "app/clave.h"
#include "app/compresion.h"
#include "app/inicio.h"
#include "db/error_bd.h"
#include "platform/motivos.h"
#include "tests/apoyo/base_prueba.h"

using namespace autorep;
using plataforma::FechaHora;

namespace {

// Each case fixes "today" and expects a range from the first of that month at midnight to its last
// day at 23:59:59.999. The February cases cover leap and common years, including both century
// rules. The December case shows the end of the month does not roll into the next year.
TEST(Inicio, RangoDelMesActual) {
    struct {
        plataforma::Fecha hoy;
        FechaHora inicio, fin;
    } casos[] = {
        {{2016, 1, 31}, {{2016, 1, 1}, {0, 0, 0, 0}}, {{2016, 1, 31}, {23, 59, 59, 999}}},
        {{2024, 2, 10}, {{2024, 2, 1}, {0, 0, 0, 0}}, {{2024, 2, 29}, {23, 59, 59, 999}}},
        {{2023, 2, 28}, {{2023, 2, 1}, {0, 0, 0, 0}}, {{2023, 2, 28}, {23, 59, 59, 999}}},
        {{1900, 2, 1}, {{1900, 2, 1}, {0, 0, 0, 0}}, {{1900, 2, 28}, {23, 59, 59, 999}}},
        {{2000, 2, 1}, {{2000, 2, 1}, {0, 0, 0, 0}}, {{2000, 2, 29}, {23, 59, 59, 999}}},
        {{2016, 12, 15}, {{2016, 12, 1}, {0, 0, 0, 0}}, {{2016, 12, 31}, {23, 59, 59, 999}}},
    };
    for (const auto& c : casos) {
        // The clock's time of day (10:30) appears in no expected value, so the range is shown to
        // depend on the date alone.
        const plataforma::RelojFijo reloj({c.hoy, {10, 30, 0, 0}});
        const auto rango = app::rangoDelMesActual(reloj);
        EXPECT_EQ(rango.inicio, c.inicio) << c.hoy.anio << "-" << c.hoy.mes;
        EXPECT_EQ(rango.fin, c.fin) << c.hoy.anio << "-" << c.hoy.mes;
    }
}

// The connection gets the user exactly as typed ("admin"), while the returned value holds it in
// capitals ("ADMIN") and the password only in its `app::Encriptar` form. The destination fields
// are left empty.
TEST(Inicio, IngresoPorArgumentosConectaConElUsuarioTalCualYLoGuardaEnMayusculas) {
    prueba::DirectorioTemporal dir;
    // `crearGeneral` makes the database that the connection then finds at datos/general.fdb under
    // the directory.
    prueba::crearGeneral(dir.str());
    bd::Conexion DbGeneral("DbGeneral");
    const app::ArgumentosInicio argumentos{dir.str(), "admin", "s3creta", "001"};
    const auto v = app::ingresarPorArgumentos(DbGeneral, argumentos);
    EXPECT_TRUE(DbGeneral.conectada());
    EXPECT_EQ(DbGeneral.parametros().valor("Database"), dir.str() + "/datos/general.fdb");
    EXPECT_EQ(DbGeneral.parametros().valor("User_Name"), "admin");
    EXPECT_EQ(DbGeneral.parametros().valor("password"), "s3creta");
    EXPECT_EQ(v.UsuarioOrigen, "ADMIN");
    EXPECT_EQ(v.ClaveOrigen, app::Encriptar("s3creta"));
    EXPECT_EQ(v.ServidorOrigen, dir.str());
    EXPECT_TRUE(v.ServidorDestino.empty() && v.UsuarioDestino.empty() && v.ClaveDestino.empty());
}

// An empty password removes a "password" parameter left over from before, instead of setting it
// empty, so the old value is not reused.
TEST(Inicio, UnaClaveVaciaQuitaElParametro) {
    prueba::DirectorioTemporal dir;
    prueba::crearGeneral(dir.str());
    bd::Conexion DbGeneral("DbGeneral");
    DbGeneral.ponerParametro("password", "vieja");
    app::ingresarPorArgumentos(DbGeneral, {dir.str(), "admin", "", "001"});
    EXPECT_FALSE(DbGeneral.parametros().valor("password").has_value());
}

TEST(Inicio, UnIngresoFallidoNoGuardaNadaYLaConexionQuedaDesconectada) {
    prueba::DirectorioTemporal dir;
    // No `crearGeneral` here, so the file is missing and signing in has to throw.
    bd::Conexion DbGeneral("DbGeneral");
    try {
        app::ingresarPorArgumentos(DbGeneral, {dir.str(), "admin", "x", "001"});
        FAIL() << "a general database that is not there signed in";
    } catch (const plataforma::ErrorExplicado& e) {
        // The database named and the reason in Spanish; the engine's words kept for the log.
        EXPECT_EQ(std::string(e.what()).rfind("Base general de origen " + dir.str() + "/datos/general.fdb: no se encontr\xF3 "
                                              "el archivo o la ruta ",
                                              0),
                  0u)
            << e.what();
        // `original()` keeps the engine's own message beside the Spanish one.
        EXPECT_NE(e.original().find("I/O error"), std::string::npos) << e.original();
    }
    // A failed sign-in leaves the connection as it was: not connected.
    EXPECT_FALSE(DbGeneral.conectada());
}

}  // namespace

namespace {

// The window program's compression, from the key the application directory
// comes from.
TEST(Inicio, LaCompresionDelRegistro) {
    // Section headers for the two keys; only which of them is present matters to the cases.
    const std::string k16 = "[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\QuorixERP2016]\r\n";
    const std::string k15 = "[HKEY_LOCAL_MACHINE\\Software\\Vorlan\\QuorixERP2015]\r\n";
    struct Caso {
        std::string archivo;
        bd::Compresion compresion;
        const char* error;  // in part; none: no error
    };
    // Values are matched without regard to case ("si" gives Si, "NO" gives No), and an empty value
    // or file gives Auto. The older key is used only when the newer one is absent. Unknown text or
    // a DWORD keeps Auto and reports an error.
    const std::vector<Caso> casos = {
        {"", bd::Compresion::Auto, nullptr},
        {k16 + "\"Directorio\"=\"C:\\\\ERP\"\r\n", bd::Compresion::Auto, nullptr},
        {k16 + "\"Compresion\"=\"si\"\r\n", bd::Compresion::Si, nullptr},
        {k16 + "\"Compresion\"=\"NO\"\r\n", bd::Compresion::No, nullptr},
        {k16 + "\"Compresion\"=\"\"\r\n", bd::Compresion::Auto, nullptr},
        {k15 + "\"Compresion\"=\"no\"\r\n", bd::Compresion::No, nullptr},
        // The 2016 key is read when it exists, as for the directory.
        {k16 + k15 + "\"Compresion\"=\"no\"\r\n", bd::Compresion::Auto, nullptr},
        {k16 + "\"Compresion\"=\"zlib\"\r\n", bd::Compresion::Auto, "\"zlib\": se espera auto, si o no"},
        {k16 + "\"Compresion\"=dword:00000001\r\n", bd::Compresion::Auto, "Invalid data type for 'Compresion'"},
    };
    for (const auto& c : casos) {
        // Every case gets the REGEDIT4 header and blank line, which the file reader requires.
        const auto registro = plataforma::RegistroArchivo::desdeTexto("REGEDIT4\r\n\r\n" + c.archivo, "prueba.reg");
        const auto r = app::compresionDelRegistro(registro);
        EXPECT_EQ(r.compresion, c.compresion) << c.archivo;
        // A null expected error means the result's error must be empty; otherwise only a fragment
        // of it is checked.
        if (c.error) EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        else EXPECT_EQ(r.error, "") << c.archivo;
    }
}

}  // namespace
