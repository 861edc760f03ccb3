/*
 * Checks how the engine's English error texts become the Spanish sentences shown to users, and how
 * the unhandled-error handler logs and shows each error. A table drives `traducirMensaje` through
 * its three known phrases, quoting edge cases and texts it leaves untranslated behind a generic
 * prefix. The Manejador fixture builds an ENoManejada from a recording notifier, regional
 * settings, a fixed clock and callbacks for the log folder and current user. Each call appends a
 * line of date, time, user and text to ERRORES.TXT and sends one message to the notifier.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ctrlaccesoautorep/enomanejada.h"
#include "ctrlaccesoautorep/traduccion.h"
#include "platform/motivos.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

namespace {

// The engine's three best-known sentences, each followed by what to do.
const std::string pistaClave =
    ". Compruebe el usuario y la clave de esa base: la clave distingue may\xFAsculas de min\xFAsculas.";
// The literal is split because a hex escape takes every hex digit after it. Unsplit, the "d" after
// the first escape and the "a" after the last would join them as longer escapes.
const std::string pistaArchivo = ". Compruebe el servidor y el c\xF3" "digo de la compa\xF1\xED" "a, que forman la ruta de la base.";
const std::string pistaEquipo =
    ". Compruebe que el nombre del servidor est\xE1 bien escrito y que este equipo lo encuentra en la red (DNS o archivo "
    "hosts).";

TEST(Traduccion, TablaDeMensajes) {
    const std::string noDef = "Your user name and password are not defined. Ask your database administrator";
    // The path or host is taken from the first quoted text in the message, even one before the
    // phrase, as with "primero". A missing closing quote or empty quotes end the sentence with no
    // name. The user-and-password phrase wins over the network one. With both the network and I/O
    // phrases present, the I/O sentence wins, taking the first quoted "h". Matching is
    // case-sensitive: the lowercase phrase and the "during open operation" wording get only the
    // generic prefix, as does the empty text.
    struct {
        std::string mensaje, mostrado;
    } casos[] = {
        {noDef, "El nombre de Usuario o la clave son incorrectas" + pistaClave},
        {"I/O error for file \"/srv/datos/001/quorix.fdb\"\r\nError while trying to open file",
         "No se encontr\xF3 el archivo o la ruta /srv/datos/001/quorix.fdb" + pistaArchivo},
        {"Unable to complete network request to host \"srv9\".\r\nFailed to locate host machine.",
         "No se encontr\xF3 el equipo servidor con nombre srv9" + pistaEquipo},
        {"I/O error for file sin comillas", "No se encontr\xF3 el archivo o la ruta" + pistaArchivo},
        {"I/O error for file \"una sola", "No se encontr\xF3 el archivo o la ruta" + pistaArchivo},
        {"I/O error for file \"\" juntas", "No se encontr\xF3 el archivo o la ruta" + pistaArchivo},
        {"antes \"primero\" Unable to complete network request to host \"h\"",
         "No se encontr\xF3 el equipo servidor con nombre primero" + pistaEquipo},
        {noDef + " Unable to complete network request", "El nombre de Usuario o la clave son incorrectas" + pistaClave},
        {"Unable to complete network request \"h\" and I/O error for file \"f\"",
         "No se encontr\xF3 el archivo o la ruta h" + pistaArchivo},
        // A connection refused is not a host that cannot be found; the port is not in the text.
        {"Unable to complete network request to host \"srv2\".\r\n-Failed to establish a connection.",
         "El servidor srv2 no acept\xF3 la conexi\xF3n. Compruebe que el servicio de Firebird est\xE1 en marcha en srv2 y "
         "que su puerto est\xE1 abierto."},
        {"your user name and password are not defined", "Se presento el siguiente error: your user name and password are not defined"},
        {"I/O error during \"open\" operation for file \"/x.fdb\"",
         "Se presento el siguiente error: I/O error during \"open\" operation for file \"/x.fdb\""},
        {"", "Se presento el siguiente error: "},
    };
    // A failing case prints its input message.
    for (const auto& c : casos) EXPECT_EQ(acceso::traducirMensaje(c.mensaje), c.mostrado) << c.mensaje;
}

class Manejador : public ::testing::Test {
protected:
    prueba::DirectorioTemporal dir;
    prueba::AvisadorGrabador avisador;
    plataforma::Regional regional = prueba::regionalPrueba();
    plataforma::RelojFijo reloj{{{2016, 10, 7}, {9, 5, 3, 0}}};
    std::string usuario;
    // The log folder and the user are asked for through callbacks at each error, so changing
    // `usuario` between calls shows in the next line.
    acceso::ENoManejada ENoManejada{avisador, regional, reloj, [this] { return dir.str(); }, [this] { return usuario; }};
};

TEST_F(Manejador, RegistraYMuestraCadaErrorEnOrden) {
    ENoManejada("primero");
    usuario = "ADMIN";
    ENoManejada("Your user name and password are not defined\r\nsegunda linea");
    // The first line's user field is empty. The message's own CRLF stays inside the logged text,
    // and each line gets the fixed clock's date and time.
    EXPECT_EQ(prueba::contenido(dir.str() + "/ERRORES.TXT"),
              "07/10/2016,09:05:03,,primero\r\n"
              "07/10/2016,09:05:03,ADMIN,Your user name and password are not defined\r\nsegunda linea\r\n");
    ASSERT_EQ(avisador.mensajes.size(), 2u);
    EXPECT_EQ(avisador.mensajes[0], "Se presento el siguiente error: primero");
    // The first message gets only the generic prefix, while the engine's phrase in the second is
    // translated and given its hint.
    EXPECT_EQ(avisador.mensajes[1], "El nombre de Usuario o la clave son incorrectas" + pistaClave);
}

// A message already in the user's words is shown as it is; the engine's own
// text follows it in the log.
TEST_F(Manejador, UnMensajeExplicadoSeMuestraTalCualYElLogGuardaElOriginal) {
    const std::string mensaje = "Base general de origen srv9:/erp/datos/general.fdb: el servidor srv9 no acept\xF3 la "
                                "conexi\xF3n en el puerto 3050. Compruebe que ...";
    // `ErrorExplicado` carries the sentence to show and the engine's original text. The log
    // appends the original after " Texto original: ".
    ENoManejada(plataforma::ErrorExplicado(mensaje, "Unable to complete network request to host \"srv9\"."));
    EXPECT_EQ(avisador.mensajes, (std::vector<std::string>{mensaje}));
    EXPECT_EQ(prueba::contenido(dir.str() + "/ERRORES.TXT"),
              "07/10/2016,09:05:03,," + mensaje + " Texto original: Unable to complete network request to host \"srv9\".\r\n");
    // An error of another kind is logged and shown as ever.
    ENoManejada(std::runtime_error("otro"));
    // A plain `runtime_error` takes the generic prefix.
    EXPECT_EQ(avisador.mensajes.back(), "Se presento el siguiente error: otro");
}

TEST_F(Manejador, SinPoderEscribirElLogMuestraElMensajeIgual) {
    // The log's folder does not exist, so writing ERRORES.TXT fails, yet the message must still
    // reach the notifier.
    acceso::ENoManejada sinCarpeta{avisador, regional, reloj, [this] { return dir.str() + "/no/existe"; },
                                   [] { return std::string(); }};
    sinCarpeta("uno");
    // Here the folder callback itself throws while the error is being logged, and the message is
    // still shown.
    acceso::ENoManejada registroRoto{avisador, regional, reloj,
                                     []() -> std::string { throw std::runtime_error("registro mal formado"); },
                                     [] { return std::string(); }};
    registroRoto("dos");
    ASSERT_EQ(avisador.mensajes.size(), 2u);
    EXPECT_EQ(avisador.mensajes[1], "Se presento el siguiente error: dos");
}

}  // namespace
