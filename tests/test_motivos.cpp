// The reasons of failures in the user's words: the system's errors and the
// engine's, each a Spanish sentence that names what it concerns, with a hint.
#include <gtest/gtest.h>
#include <ibase.h>

#include <cerrno>

#include "platform/cp1252.h"
#include "platform/motivos.h"

using namespace autorep;
using plataforma::Causa;

namespace {

// Plain English words of the system and the engine that must not reach the user.
bool hablaIngles(const std::string& t) {
    // The match is a plain substring test, so a listed word inside a longer one also counts.
    // "error" is spelled the same in Spanish, so the texts under test must avoid it too.
    for (const char* palabra : {"error", "Error", "denied", "No such", "file", "connection", "Unable", "refused"})
        if (t.find(palabra) != std::string::npos) return true;
    return false;
}

// Each errno from an operation on the report must map to its cause, carry a non-empty hint, and be
// put in words that name the place and contain none of the English words; an empty texto skips
// only the exact-sentence check. EPERM shares SinPermiso with EACCES, and ENOTDIR shares NoExiste
// with ENOENT. Most cases only require /srv/app, which the full report path also contains; the
// exact texts show the folder named alone, while EBUSY must name the whole report path.
TEST(Motivos, ErroresDelSistema) {
    const std::string reporte = "/srv/app/comparacion21.txt";
    const struct {
        int numero;
        Causa causa;
        std::string nombrado;  // what the words must name
        std::string texto;
    } casos[] = {
        {ENOENT, Causa::NoExiste, "/srv/app",
         "no existe la carpeta o el archivo. Compruebe que existe la carpeta /srv/app y que la ruta est\xE1 bien escrita."},
        {EACCES, Causa::SinPermiso, "/srv/app",
         "el usuario que corre el programa no tiene permiso. Dele permiso de lectura y escritura sobre /srv/app, o elija "
         "otra carpeta."},
        {EPERM, Causa::SinPermiso, "/srv/app", ""},
        {ENOSPC, Causa::DiscoLleno, "/srv/app",
         "no queda espacio en el disco. Libere espacio en el disco de /srv/app y vuelva a intentarlo."},
        {EROFS, Causa::SoloLectura, "/srv/app", ""},
        {ENAMETOOLONG, Causa::NombreLargo, "/srv/app", ""},
        {EBUSY, Causa::EnUso, reporte, ""},
        {ENOTDIR, Causa::NoExiste, "/srv/app", ""},
    };
    for (const auto& c : casos) {
        // Failures inside the loop carry the errno number, since the expectations alone don't show
        // which case failed.
        SCOPED_TRACE(c.numero);
        const auto m = plataforma::motivoDeErrno(c.numero, reporte);
        EXPECT_EQ(m.causa, c.causa);
        const std::string texto = plataforma::enPalabras(m);
        EXPECT_FALSE(m.pista.empty());
        EXPECT_NE(texto.find(c.nombrado), std::string::npos) << texto;
        EXPECT_FALSE(hablaIngles(texto)) << texto;
        if (!c.texto.empty()) {
            EXPECT_EQ(texto, c.texto);
        }
    }
    // Another error keeps the system's own words, said to be the system's.
    const auto otro = plataforma::motivoDeErrno(EIO, reporte);
    // EIO is not in the table, so it falls to Otra with an empty hint, unlike every mapped case
    // above, whose hint must be non-empty.
    EXPECT_EQ(otro.causa, Causa::Otra);
    // rfind with position 0 only looks at the start, so this is a starts-with test. The prefix
    // goes through plataforma::ansi, while the other expected texts spell their accents as escaped
    // bytes.
    EXPECT_EQ(otro.frase.rfind(plataforma::ansi("el sistema respondió: "), 0), 0u) << otro.frase;
    EXPECT_TRUE(otro.pista.empty());
}

#ifdef _WIN32
// On Windows the system's own codes (GetLastError), as the folders' functions give them.
TEST(Motivos, ErroresDeWindows) {
    const struct {
        int codigo;
        Causa causa;
    } casos[] = {{2, Causa::NoExiste},     {3, Causa::NoExiste},    {5, Causa::SinPermiso}, {112, Causa::DiscoLleno},
                 {19, Causa::SoloLectura}, {206, Causa::NombreLargo}, {32, Causa::EnUso}};
    for (const auto& c : casos) {
        // The codes arrive as std::error_code in system_category and must map to the cause beside
        // them; codes 2 and 3 both land on NoExiste. The words must show at least the folder
        // C:\app of the path.
        const auto m = plataforma::motivoDelSistema(std::error_code(c.codigo, std::system_category()), "C:\\app\\x.txt");
        EXPECT_EQ(m.causa, c.causa) << c.codigo;
        EXPECT_NE(plataforma::enPalabras(m).find("C:\\app"), std::string::npos) << c.codigo;
    }
}
#endif

// Each case gives motivoDelMotor an engine failure and the base path that was opened. The failure
// holds the status codes, a system error number (0 when none), a flag, the engine's English
// message and, in two cases, how long the connect took. As with system errors, each result needs
// its cause and a non-empty hint, must name the server, port or file, and must avoid the English
// words.
TEST(Motivos, FallosDelMotor) {
    const std::string general = "srv2:/erp/datos/general.fdb";
    // The server/port form carries port 3051, which "otro puerto" must name instead of the default
    // 3050.
    const std::string otroPuerto = "srv2/3051:C:\\ERP\\datos\\002\\quorix.fdb";
    const std::string local = "/srv/erp/datos/002/quorix.fdb";
    const struct {
        const char* caso;
        plataforma::FalloMotor fallo;
        std::string base;
        Causa causa;
        std::string nombrado;
        std::string texto;
    } casos[] = {
        {"clave", {{isc_login}, 0, false, "Your user name and password are not defined."}, general, Causa::UsuarioOClave,
         "Usuario", ""},
        {"equipo desconocido",
         {{isc_network_error, isc_net_lookup_err, 335544706}, 0, false,
          "Unable to complete network request to host \"srv2\".\r\n-Failed to locate host machine."},
         general, Causa::EquipoDesconocido, "srv2", ""},
        {"conexion rechazada",
         {{isc_network_error, isc_net_connect_err}, 0, false,
          "Unable to complete network request to host \"srv2\".\r\n-Failed to establish a connection."},
         general, Causa::ConexionRechazada, "srv2",
         "el servidor srv2 no acept\xF3 la conexi\xF3n en el puerto 3050. Compruebe que el servicio de Firebird est\xE1 en "
         "marcha en srv2 y que el puerto 3050 est\xE1 abierto."},
        {"otro puerto", {{isc_network_error, isc_net_connect_err}, ECONNREFUSED, false, "..."}, otroPuerto,
         Causa::ConexionRechazada, "3051", ""},
        {"sin respuesta", {{isc_network_error, isc_net_connect_err}, ETIMEDOUT, false, "..."}, general,
         Causa::ServidorSinRespuesta, "srv2", ""},
        // Firebird 3 on Linux gives no system error: the seconds the connect waited tell.
        {"sin respuesta, sin error del sistema",
         {{isc_network_error, isc_net_connect_err}, 0, false,
          "Unable to complete network request to host \"srv2\".\r\n-Failed to establish a connection.",
          std::chrono::milliseconds(6000)},
         general, Causa::ServidorSinRespuesta, "srv2",
         "el servidor srv2 no responde. Compruebe que srv2 est\xE1 encendido y se alcanza por la red, y que ning\xFAn "
         "cortafuegos retiene el puerto 3050."},
        {"rechazada al momento",
         {{isc_network_error, isc_net_connect_err}, 0, false, "...", std::chrono::milliseconds(40)}, general,
         Causa::ConexionRechazada, "srv2", ""},
        {"sin respuesta en Windows", {{isc_network_error, isc_net_connect_err}, 10060, true, "..."}, general,
         Causa::ServidorSinRespuesta, "srv2", ""},
        {"cortada en medio", {{isc_net_write_err}, 0, false, "Error writing data to the connection."}, general,
         Causa::ConexionCortada, "srv2", ""},
        {"leyendo", {{isc_network_error, isc_net_read_err}, 0, false, "Error reading data from the connection."}, general,
         Causa::ConexionCortada, "srv2", ""},
        {"cerrada", {{isc_att_shutdown}, 0, false, "connection shutdown"}, general, Causa::ConexionCerrada, "srv2", ""},
        {"base apagada", {{isc_shutdown}, 0, false, "database shutdown"}, general, Causa::ConexionCerrada, "srv2", ""},
        {"base que no existe, embebida",
         {{isc_io_error, isc_io_open_err}, ENOENT, false,
          "I/O error during \"open\" operation for file \"" + local + "\"\r\n-Error while trying to open file"},
         local, Causa::BaseNoExiste, local, ""},
        {"base que no existe en el servidor",
         {{isc_io_error, isc_io_open_err}, 0, false,
          "I/O error during \"open\" operation for file \"/erp/datos/general.fdb\"\r\n-Error while trying to open "
          "file\r\n-No such file or directory"},
         general, Causa::BaseNoExiste, "/erp/datos/general.fdb", ""},
        {"base general que no existe",
         {{isc_io_error, isc_io_open_err}, ENOENT, false,
          "I/O error during \"open\" operation for file \"/erp/datos/GENERAL.FDB\"\r\n-Error while trying to open file"},
         "srv2:/erp/datos/GENERAL.FDB", Causa::BaseNoExiste, "/erp/datos/GENERAL.FDB",
         "no se encontr\xF3 el archivo o la ruta /erp/datos/GENERAL.FDB. Compruebe el servidor, que forma la ruta de la "
         "base, y que la base est\xE1 en esa ruta de srv2."},
        {"base de una compania que no existe",
         {{isc_io_error, isc_io_open_err}, ENOENT, false,
          "I/O error during \"open\" operation for file \"/erp/datos/003/quorix.fdb\""},
         "srv2:/erp/datos/003/quorix.fdb", Causa::BaseNoExiste, "/erp/datos/003/quorix.fdb",
         "no se encontr\xF3 el archivo o la ruta /erp/datos/003/quorix.fdb. Compruebe el servidor y el c\xF3" "digo de la "
         "compa\xF1\xED" "a, que forman la ruta de la base, y que la base est\xE1 en esa ruta de srv2."},
        {"base que no existe en Windows",
         {{isc_io_error, isc_io_open_err}, 2, true, "I/O error during \"CreateFile (open)\" operation for file \"C:\\ERP\""},
         otroPuerto, Causa::BaseNoExiste, "C:\\ERP", ""},
        {"sin permiso en el servidor",
         {{isc_io_error, isc_io_open_err}, 0, false,
          "I/O error during \"open\" operation for file \"/erp/x.fdb\"\r\n-Error while trying to open file\r\n-Permission "
          "denied"},
         general, Causa::BaseSinPermiso, "/erp/x.fdb", ""},
        {"sin permiso, embebida",
         {{isc_no_priv}, 0, false, "no permission for read-write access to database " + local}, local,
         Causa::BaseSinPermiso, local, ""},
        {"abierta por otro motor",
         {{isc_io_error, isc_already_opened}, 0, false,
          "I/O error during \"lock\" operation for file \"" + local +
              "\"\r\n-Database already opened with engine instance, incompatible with current"},
         local, Causa::BaseEnUso, local, ""},
        {"otro servicio en el puerto", {{isc_connect_reject}, 0, false, "connection rejected by remote interface"},
         otroPuerto, Causa::OtroServicio, "srv2",
         "el servidor srv2 rechaz\xF3 la conexi\xF3n en el puerto 3051: lo que responde all\xED no es un servidor de Firebird "
         "que atienda a este cliente. Compruebe el puerto de la ruta (servidor/puerto:ruta): es el del servicio de Firebird "
         "en srv2 (3050 si no se indica), no el de otro programa."},
        {"cifrado", {{isc_wirecrypt_incompatible}, 0, false, "Incompatible wire encryption levels"}, general,
         Causa::ProtocoloIncompatible, "srv2", ""},
        {"formato", {{isc_io_error, isc_wrong_ods}, 0, false, "unsupported on-disk structure for file \"" + local + "\""},
         local, Causa::FormatoIncompatible, local, ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // The server and port in the words come from the case's base. A missing, forbidden or busy
        // file is named by the path in the engine's message: "base que no existe en Windows" opens
        // otroPuerto yet must name C:\ERP. "base que no existe en el servidor" has errno 0, so
        // only its message shows the file is missing.
        const auto m = plataforma::motivoDelMotor(c.fallo, c.base);
        // Traced from the table: the same connect failure with no system error is
        // ServidorSinRespuesta after 6000 ms but ConexionRechazada after 40 ms. ETIMEDOUT gives
        // ServidorSinRespuesta with no time at all.
        EXPECT_EQ(m.causa, c.causa);
        const std::string texto = plataforma::enPalabras(m);
        EXPECT_FALSE(m.pista.empty());
        EXPECT_NE(texto.find(c.nombrado), std::string::npos) << texto;
        EXPECT_FALSE(hablaIngles(texto)) << texto;
        if (!c.texto.empty()) {
            EXPECT_EQ(texto, c.texto);
        }
    }
    // A failure the table does not know is left to its own words.
    EXPECT_EQ(plataforma::motivoDelMotor({{isc_dsql_error}, 0, false, "Dynamic SQL Error"}, general).causa, Causa::Otra);
    // isc_io_error alone, with EIO, is also Otra. The base-file causes in the table each pair it
    // with isc_io_open_err, isc_already_opened or isc_wrong_ods.
    EXPECT_EQ(plataforma::motivoDelMotor({{isc_io_error}, EIO, false, "I/O error during \"read\""}, local).causa, Causa::Otra);
}

TEST(Motivos, PartesDeLaRutaDeUnaBase) {
    const struct {
        std::string base, equipo, puerto, ruta;
    } casos[] = {
        {"srv2:/erp/datos/general.fdb", "srv2", "3050", "/erp/datos/general.fdb"},
        {"srv2/3051:C:\\ERP\\x.fdb", "srv2", "3051", "C:\\ERP\\x.fdb"},
        {"inet://srv2:3052//erp/x.fdb", "srv2", "3052", "/erp/x.fdb"},
        {"inet://srv2/C:\\ERP\\x.fdb", "srv2", "3050", "C:\\ERP\\x.fdb"},
        {"[::1]:/erp/x.fdb", "[::1]", "3050", "/erp/x.fdb"},
        {"\\\\srv2\\C:\\ERP\\x.fdb", "srv2", "3050", "C:\\ERP\\x.fdb"},
        {"/srv/erp/x.fdb", "", "3050", "/srv/erp/x.fdb"},
        {"C:\\ERP\\x.fdb", "", "3050", "C:\\ERP\\x.fdb"},
        {"/datos//quorix.fdb", "", "3050", "/datos//quorix.fdb"},
    };
    for (const auto& c : casos) {
        const auto s = plataforma::servidorDe(c.base);
        EXPECT_EQ(s.equipo, c.equipo) << c.base;
        EXPECT_EQ(s.puerto, c.puerto) << c.base;
        EXPECT_EQ(s.ruta, c.ruta) << c.base;
    }
}

}  // namespace
