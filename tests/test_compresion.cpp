// The wire compression each connection asks for, checked where it counts:
// the loopback server's own word (WIRE_COMPRESSED) on the connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "bench/proxy_retardo.h"
#include "db/compresion.h"
#include "db/conexion.h"
#include "db/error_bd.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

namespace {

// The link the delay proxy builds between this client and the server; a case with no Enlace
// connects directly.
struct Enlace {
    int retardo = 0;         // ms each way
    double megabits = 0;     // 0: unlimited
    bool rechaza = false;    // the compression offered is taken out of the connect packet
};

// One row of the table: how to reach the database, the compression asked for, and what the server,
// the recorded choice and the error log must show afterwards.
struct Caso {
    const char* nombre;
    std::optional<Enlace> proxy;  // none: straight to the server (localhost:)
    bool embebida = false;        // a local path: no server at all
    bd::Compresion pedida;
    // WIRE_COMPRESSED on the first connection to the server (auto measures
    // the link there) and on the next one.
    const char* primera;
    // In the auto cases with a narrow link this is "TRUE" while primera is "FALSE": the first
    // connection measures the link and only the next one asks for compression.
    const char* segunda;
    // Whether the recorded choice asked for compression. In the refusal cases it is true while
    // both connections report "FALSE", because the proxy strips the request.
    bool activada;
    // Compared as a prefix of the choice's reason, so "enlace " accepts either judgement of a link
    // whose speed depends on how loaded the machine is.
    const char* motivo;
    // Whether the server took the compression it was asked for; nullopt in the cases where none
    // was asked.
    std::optional<bool> aceptada;
    const char* aviso;  // what goes to the error log, in part; none: nothing
};

// Lets gtest print a parameter as its name alone in failure messages.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class CompresionServidor : public ::testing::TestWithParam<Caso> {
protected:
    // Cases that need a proxy are skipped when the machine has only the loopback address, since
    // the proxy must sit on an address that is not localhost.
    void SetUp() override {
        prueba::exigirServidor();
        if (HasFatalFailure() || IsSkipped()) return;
        if (GetParam().proxy && bench::direccionDeEsteEquipo().empty())
            GTEST_SKIP() << "this machine has no address but the loopback: a proxy there would be this machine";
        prueba::crearGeneral(dir.str());
        // Called here and in TearDown so each case starts from the same link state, and the single
        // choice asserted in the test belongs to this case.
        bd::olvidarEnlaces();
        // The handler captures this fixture. TearDown replaces it with an empty function so a
        // later test cannot write into a destroyed vector.
        bd::ponerAvisoCompresion([this](const std::string& m) { avisos.push_back(m); });
    }
    void TearDown() override {
        bd::ponerAvisoCompresion({});
        bd::olvidarEnlaces();
    }
    prueba::DirectorioTemporal dir;
    std::vector<std::string> avisos;
};

// Asks the server through SQL. An embedded connection has no wire, so its NULL comes back as the
// text "NULL"; otherwise the raw "TRUE" or "FALSE" is returned.
std::string comprimida(bd::Conexion& c) {
    const auto r = c.consultar("SELECT RDB$GET_CONTEXT('SYSTEM', 'WIRE_COMPRESSED') FROM RDB$DATABASE");
    return r.filas.at(0).at(0).esNulo() ? "NULL" : r.filas[0][0].bytes();
}

TEST_P(CompresionServidor, LaConexionPideLoQueElEnlaceAconsejaYElServidorLoDice) {
    const Caso& k = GetParam();
    std::optional<bench::ProxyRetardo> proxy;
    std::string servidor = "localhost";
    if (k.proxy) {
        // The proxy listens on its own port, forwards to the server's 3050, and adds the case's
        // delay and bandwidth. Its address becomes part of the server name the choice is recorded
        // under.
        proxy.emplace(3050, std::chrono::milliseconds(k.proxy->retardo), k.proxy->megabits, bench::direccionDeEsteEquipo());
        // Strips the compression offer from the connect packet, so the server never sees the
        // request.
        if (k.proxy->rechaza) proxy->quitarCompresion();
        servidor = bench::direccionDeEsteEquipo() + "/" + std::to_string(proxy->puerto());
    }
    // The embedded case gives only the file path, with no "server:" prefix, so no server is
    // involved.
    const std::string ruta = (k.embebida ? "" : servidor + ":") + dir.str() + "/datos/general.fdb";
    auto abrir = [&](bd::Conexion& c) {
        c.ponerParametro("Database", ruta);
        c.ponerParametro("User_Name", k.embebida ? "admin" : prueba::usuarioServidor());
        c.ponerParametro("Password", prueba::claveServidor());
        c.ponerParametro("Compresion", bd::textoCompresion(k.pedida));
        c.conectar();
    };
    // Both connections are opened before either is queried; the order matters, because auto
    // decides on the first connection and applies the decision to the second.
    bd::Conexion primera("P"), segunda("S");
    abrir(primera);
    abrir(segunda);
    EXPECT_EQ(comprimida(primera), k.primera);
    EXPECT_EQ(comprimida(segunda), k.segunda);
    // Proves the refusal really happened on the wire, and was not a server that never received an
    // offer.
    if (proxy && k.proxy->rechaza) EXPECT_GT(proxy->compresionesQuitadas(), 0u);

    const auto elecciones = bd::eleccionesCompresion();
    if (k.embebida) {
        EXPECT_TRUE(elecciones.empty()) << bd::textoElecciones(elecciones);
    } else {
        // Two connections to one server still give exactly one recorded choice; an embedded
        // database gives none.
        ASSERT_EQ(elecciones.size(), 1u) << bd::textoElecciones(elecciones);
        const auto& e = elecciones[0];
        EXPECT_EQ(e.servidor, servidor);
        EXPECT_EQ(e.pedida, k.pedida);
        EXPECT_EQ(e.comprimida, k.activada);
        // rfind(x, 0) == 0 holds only when motivo starts with x.
        EXPECT_EQ(e.motivo.rfind(k.motivo, 0), 0u) << e.motivo;
        EXPECT_EQ(e.aceptada, k.aceptada);
    }
    if (k.aviso) {
        ASSERT_EQ(avisos.size(), 1u);
        EXPECT_NE(avisos[0].find(k.aviso), std::string::npos) << avisos[0];
        // The warning must name the server as well as the reason, so a log reader can tell which
        // link it concerns.
        EXPECT_NE(avisos[0].find(servidor), std::string::npos) << avisos[0];
    } else {
        // The streamed message is evaluated only when the expectation fails, which is when avisos
        // is not empty, so at(0) has an element to return.
        EXPECT_TRUE(avisos.empty()) << avisos.at(0);
    }
    // Statements the program counts are its own, not the measure's.
    EXPECT_EQ(primera.sentenciasEjecutadas() + segunda.sentenciasEjecutadas(), 2u);
}

// Aggregate order is {delay in ms, megabits}: rapido is 0 ms and unlimited, lejosYAncho 10 ms and
// unlimited, estrecho 0 ms and 10 Mbit, lejosYEstrecho 10 ms and 10 Mbit.
const Enlace rapido{0};
const Enlace lejosYAncho{10};
const Enlace estrecho{0, 10};
const Enlace lejosYEstrecho{10, 10};

INSTANTIATE_TEST_SUITE_P(
    Tabla, CompresionServidor,
    ::testing::Values(
        Caso{"mismo-equipo", std::nullopt, false, bd::Compresion::Auto, "FALSE", "FALSE", false,
             "servidor en este equipo", std::nullopt, nullptr},
        // Fast or wide: on a loaded machine this link's round trip may pass
        // the 2 ms that name it fast; either way it is not compressed.
        Caso{"remoto-rapido", rapido, false, bd::Compresion::Auto, "FALSE", "FALSE", false, "enlace ",
             std::nullopt, nullptr},
        Caso{"remoto-lejano-y-ancho", lejosYAncho, false, bd::Compresion::Auto, "FALSE", "FALSE", false, "enlace ancho",
             std::nullopt, nullptr},
        Caso{"remoto-estrecho", estrecho, false, bd::Compresion::Auto, "FALSE", "TRUE", true, "enlace estrecho", true,
             "Compresi\xF3n del protocolo activada"},
        Caso{"remoto-lejano-y-estrecho", lejosYEstrecho, false, bd::Compresion::Auto, "FALSE", "TRUE", true,
             "enlace estrecho", true, "Compresi\xF3n del protocolo activada"},
        Caso{"pedida", std::nullopt, false, bd::Compresion::Si, "TRUE", "TRUE", true, "pedida", true, nullptr},
        Caso{"no-pedida-sobre-enlace-estrecho", lejosYEstrecho, false, bd::Compresion::No, "FALSE", "FALSE", false,
             "no pedida", std::nullopt, nullptr},
        Caso{"servidor-que-la-rechaza", Enlace{0, 0, true}, false, bd::Compresion::Si, "FALSE", "FALSE", true, "pedida",
             false, "no acept\xF3 la compresi\xF3n del protocolo (pedida: si)"},
        Caso{"servidor-estrecho-que-la-rechaza", Enlace{10, 10, true}, false, bd::Compresion::Auto, "FALSE", "FALSE",
             true, "enlace estrecho", false, "no acept\xF3 la compresi\xF3n del protocolo (pedida: auto, enlace estrecho"},
        Caso{"embebida", std::nullopt, true, bd::Compresion::Si, "NULL", "NULL", false, "", std::nullopt, nullptr}),
    [](const ::testing::TestParamInfo<Caso>& i) {
        // gtest allows only letters, digits and underscores in parameter names, so the hyphens are
        // replaced.
        std::string n = i.param.nombre;
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// The bad value is rejected before any connection attempt, so the unreachable path does not
// matter.
TEST(Compresion, UnValorQueNoEsAutoSiNiNoNoConecta) {
    bd::Conexion c("C");
    c.ponerParametro("Database", "localhost:/no/importa.fdb");
    c.ponerParametro("Compresion", "zlib");
    try {
        c.conectar();
        ADD_FAILURE() << "connected";
    } catch (const bd::ErrorBaseDatos& e) {
        EXPECT_NE(std::string(e.what()).find("\"zlib\" (se espera auto, si o no)"), std::string::npos) << e.what();
    }
    // A rejected value leaves the connection closed, not half-open.
    EXPECT_FALSE(c.conectada());
}

}  // namespace
