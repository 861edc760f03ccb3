/*
 * Tests ListaParametros, a list of name=value lines set by poner and read by lineas or valor. It
 * also tests the per-server record of compression choices that planear and the anotar calls fill
 * and textoElecciones prints, and citar, which builds a quoted SQL literal. servidorDeRuta,
 * servidorLocal and decidirCompresion find the server behind a path and decide whether Auto
 * compresses. The compression record lives outside the calls, so olvidarEnlaces clears it around
 * each use.
 */
#include <gtest/gtest.h>
#include <functional>

#include "db/compresion.h"
#include "db/parametros.h"

using autorep::bd::ListaParametros;

namespace {

struct Paso {
    const char* nombre;
    const char* valor;
};
// One table row: a description, the poner calls in order and the lines expected afterwards.
struct Caso {
    const char* que;
    std::vector<Paso> pasos;
    std::vector<std::string> lineas;
};

// Lets GoogleTest show a failing parameter by its description instead of its raw bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.que; }

class Parametros : public ::testing::TestWithParam<Caso> {};

TEST_P(Parametros, LasLineasQuedanComoSeEsperan) {
    ListaParametros p;
    // The steps run in order, since each case depends on what the earlier poner calls left.
    for (const auto& paso : GetParam().pasos) p.poner(paso.nombre, paso.valor);
    EXPECT_EQ(p.lineas(), GetParam().lineas);
}

// Traced: setting Password=x and then password=y replaces the second line in place with the later
// spelling. A name removed by an empty value and set again goes to the end. Names are generated as
// caso plus the index because test names cannot hold the descriptions' spaces.
INSTANTIATE_TEST_SUITE_P(
    Tabla, Parametros,
    ::testing::Values(
        Caso{"un valor nuevo se agrega al final", {{"Database", "a"}, {"User_Name", "u"}}, {"Database=a", "User_Name=u"}},
        Caso{"el nombre se busca sin mayusculas y se reemplaza en su lugar con la grafia del que lo pone",
             {{"Database", "a"}, {"Password", "x"}, {"SQLDialect", "3"}, {"password", "y"}},
             {"Database=a", "password=y", "SQLDialect=3"}},
        Caso{"un valor vacio quita la linea", {{"User_Name", "u"}, {"Password", "x"}, {"PASSWORD", ""}}, {"User_Name=u"}},
        Caso{"un valor vacio de un nombre ausente no agrega nada", {{"Password", ""}}, {}},
        Caso{"volver a poner un nombre quitado lo agrega al final",
             {{"A", "1"}, {"B", "2"}, {"a", ""}, {"A", "3"}}, {"B=2", "A=3"}},
        Caso{"el valor puede llevar signos igual", {{"Database", "srv:/x=y"}}, {"Database=srv:/x=y"}}),
    [](const auto& info) { return "caso" + std::to_string(info.index); });

// valor ignores case in the name and returns no value for an absent one.
TEST(Parametros, LaLecturaIgnoraMayusculasYTomaLaPrimera) {
    ListaParametros p;
    p.poner("User_Name", "u");
    EXPECT_EQ(p.valor("user_name"), "u");
    EXPECT_EQ(p.valor("USER_NAME"), "u");
    EXPECT_FALSE(p.valor("Password").has_value());
}

// What --estadisticas says of each server: what its connections did, never
// what they would have done.
TEST(Compresion, LoQueSeDiceDeCadaServidorEsLoQueHicieronSusConexiones) {
    namespace d = autorep::bd::detalle;
    using autorep::bd::Compresion;
    // A 20400-microsecond round trip is printed as 20.4 ms beside the 9.8 Mbit/s rate.
    const autorep::bd::MedidaEnlace estrecho{std::chrono::microseconds(20400), 9.8};
    const struct {
        const char* caso;
        std::function<void()> conexiones;
        std::string linea;
    } casos[] = {
        {"auto, solo la conexion que mide",
         [&] {
             d::planear("srv2", Compresion::Auto);
             d::anotarMedida("srv2", Compresion::Auto, estrecho);
         },
         "compresion srv2: auto, desactivada (enlace estrecho: 9.8 Mbit/s, ida y vuelta de 20.4 ms; la conexi\xF3n que "
         "midi\xF3 el enlace no comprime y no hubo otra)\n"},
        {"auto, y otra que comprime",
         [&] {
             d::planear("srv2", Compresion::Auto);
             d::anotarMedida("srv2", Compresion::Auto, estrecho);
             d::planear("srv2", Compresion::Auto);
             d::anotarAceptacion("srv2", Compresion::Auto, true);
         },
         "compresion srv2: auto, activada (enlace estrecho: 9.8 Mbit/s, ida y vuelta de 20.4 ms), el servidor la "
         "acept\xF3\n"},
        {"pedida y rechazada",
         [&] {
             d::planear("srv2", Compresion::Si);
             d::anotarAceptacion("srv2", Compresion::Si, false);
         },
         "compresion srv2: si, desactivada (pedida; el servidor no la acept\xF3)\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // Cleared before each case so the previous case's connections don't show in its line.
        autorep::bd::olvidarEnlaces();
        c.conexiones();
        EXPECT_EQ(autorep::bd::textoElecciones(autorep::bd::eleccionesCompresion()), c.linea);
    }
    // Cleared again so later tests start with an empty record.
    autorep::bd::olvidarEnlaces();
}

}  // namespace

#include "db/sql.h"

namespace {

// citar wraps the text in single quotes and doubles each quote inside. "O'Brien''" has three
// quotes, so six stand between the outer pair. Backslashes, commas and high bytes stay as they
// are, and an empty text gives ''.
TEST(Citar, ComillasDobladasYNadaMas) {
    struct {
        const char* texto;
        const char* literal;
    } casos[] = {{"", "''"}, {"O'Brien''", "'O''Brien'''''"}, {"a,b\\c", "'a,b\\c'"}, {"\xD1", "'\xD1'"}};
    for (const auto& c : casos) EXPECT_EQ(autorep::bd::citar(c.texto), c.literal) << c.texto;
}

}  // namespace

namespace {

using autorep::bd::MedidaEnlace;

// The server a path goes through, which the link's measure belongs to; a
// local path opens the database in embedded mode, with no wire.
TEST(Compresion, ElServidorDeUnaRuta) {
    // servidorDeRuta returns the host, with any port as host/port, or empty for a local path. A
    // drive letter, a colon after the first slash or a path with no colon count as local. inet
    // URLs fold into the same host/port form, with an empty host becoming localhost; a UNC path
    // keeps its leading backslashes.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {"srv2:/erp/datos/001/quorix.fdb", "srv2"},
        {"10.0.0.5/3051:/erp/datos/general.fdb", "10.0.0.5/3051"},
        {"servidor1:C:\\ERP\\datos\\general.fdb", "servidor1"},
        {"[::1]:/erp/datos/general.fdb", "[::1]"},
        {"[fe80::1]/3051:C:\\ERP", "[fe80::1]/3051"},
        {"/erp/datos/general.fdb", ""},
        {"C:\\ERP\\datos\\general.fdb", ""},
        {"C:/ERP/datos/general.fdb", ""},
        {"demo/datos/001/quorix.fdb", ""},
        {"/erp/a:b/general.fdb", ""},
        {"", ""},
        // The same server, by another form of its path.
        {"inet://srv2:3051/erp/x.fdb", "srv2/3051"},
        {"inet://srv2/C:\\ERP\\x.fdb", "srv2"},
        {"inet4://10.0.0.5//erp/x.fdb", "10.0.0.5"},
        {"inet6://[::1]:3051/erp/x.fdb", "[::1]/3051"},
        {"inet6://[fe80::1]/erp/x.fdb", "[fe80::1]"},
        {"inet://localhost:3051/erp/x.fdb", "localhost/3051"},
        {"inet:///erp/x.fdb", "localhost"},
        {"\\\\srv2\\C:\\ERP\\x.fdb", "\\\\srv2"},
        {"\\\\\\x.fdb", ""},
    };
    for (const auto& [ruta, servidor] : casos) EXPECT_EQ(autorep::bd::servidorDeRuta(ruta), servidor) << ruta;

    // localhost in any case, any 127 address, [::1] and the \\. and \\localhost forms are local,
    // with or without a port. Near misses such as localhost2 or 1270.0.0.1 stay remote.
    for (const char* local : {"localhost", "LocalHost/3050", "127.0.0.1", "127.0.0.1/40123", "127.1.2.3", "[::1]", "[::1]/3051",
                              "\\\\.", "\\\\localhost"})
        EXPECT_TRUE(autorep::bd::servidorLocal(local)) << local;
    for (const char* remoto : {"srv2", "10.0.0.5/3051", "192.0.2.2", "[fe80::1]", "localhost2", "1270.0.0.1", "srv/127.0.0.1",
                               "\\\\srv2"})
        EXPECT_FALSE(autorep::bd::servidorLocal(remoto)) << remoto;
}

TEST(Compresion, AutoLaPideSobreUnEnlaceEstrecho) {
    using std::chrono::microseconds;
    struct Caso {
        MedidaEnlace medida;
        bool comprimir;
        const char* motivo;
    };
    // With a measured rate, 95 and 2400 Mbit/s stay uncompressed and 9.8 and 49 compress, whatever
    // the round trip; 900 Mbit/s at 20.4 ms counts as wide. Without a rate, a 1.9 ms round trip
    // stays off and 2.0 ms compresses. The third field marks 64 KB arriving within one round trip,
    // which keeps compression off.
    const std::vector<Caso> casos = {
        {{microseconds(60), 2400.0}, false, "enlace r\xE1pido: 2400 Mbit/s, ida y vuelta de 0.1 ms"},
        {{microseconds(400), 95.0}, false, "enlace r\xE1pido: 95 Mbit/s"},
        {{microseconds(20400), 900.0}, false, "enlace ancho: 900 Mbit/s, ida y vuelta de 20.4 ms"},
        {{microseconds(300), 9.8}, true, "enlace estrecho: 9.8 Mbit/s, ida y vuelta de 0.3 ms"},
        {{microseconds(20400), 9.8}, true, "enlace estrecho: 9.8 Mbit/s, ida y vuelta de 20.4 ms"},
        {{microseconds(300), 49.0}, true, "enlace estrecho: 49 Mbit/s"},
        // The fetch's rate could not be measured: the round trip decides.
        {{microseconds(1900), std::nullopt}, false, "enlace r\xE1pido: ida y vuelta de 1.9 ms"},
        {{microseconds(2000), std::nullopt}, true, "enlace lento: ida y vuelta de 2.0 ms"},
        // A fetch no slower than the round trip: wide, by no figure.
        {{microseconds(25500), std::nullopt, true}, false,
         "enlace ancho: 64 KB en menos de una ida y vuelta, ida y vuelta de 25.5 ms"},
        {{microseconds(900), std::nullopt, true}, false, "enlace r\xE1pido: 64 KB en menos de una ida y vuelta"},
    };
    for (const auto& c : casos) {
        const auto d = autorep::bd::decidirCompresion(c.medida);
        EXPECT_EQ(d.comprimir, c.comprimir) << c.motivo;
        // A starts-with test: the reason may go on past the expected words.
        EXPECT_EQ(d.motivo.rfind(c.motivo, 0), 0u) << d.motivo;
    }
}

}  // namespace
