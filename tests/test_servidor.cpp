// Against the loopback Firebird server of scripts/servidor-prueba.sh.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ctrlaccesoautorep/traduccion.h"
#include "db/consulta.h"
#include "db/error_bd.h"
#include "platform/motivos.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/entorno_prueba.h"

using namespace autorep;

namespace {

// Each test needs the test server and a general base created under a fresh temporary folder.
class Servidor : public ::testing::Test {
protected:
    void SetUp() override {
        prueba::exigirServidor();
        // `exigirServidor` can fail fatally or skip the test. Returning here keeps `crearGeneral`
        // from running when there is no server.
        if (HasFatalFailure() || IsSkipped()) return;
        prueba::crearGeneral(dir.str());
    }
    // The engine's error of a connect that fails; none when it connects.
    std::optional<bd::ErrorBaseDatos> errorAlConectar(const std::string& ruta, const std::string& usuario,
                                                      const std::string& clave) {
        // Sets the path, user and password as connection parameters and tries to connect. It
        // returns the caught database error after checking that the connection was left closed.
        // Any other exception propagates to the test.
        bd::Conexion c("C");
        c.ponerParametro("Database", ruta);
        c.ponerParametro("User_Name", usuario);
        c.ponerParametro("Password", clave);
        try {
            c.conectar();
        } catch (const bd::ErrorBaseDatos& e) {
            EXPECT_FALSE(c.conectada());
            return e;
        }
        return std::nullopt;
    }
    prueba::DirectorioTemporal dir;
};

TEST_F(Servidor, ClaveEquivocada) {
    // The "host:" prefix sends the open through the server on localhost rather than opening the
    // file directly.
    const std::string ruta = "localhost:" + dir.str() + "/datos/general.fdb";
    const auto e = errorAlConectar(ruta, prueba::usuarioServidor(), "mala");
    ASSERT_TRUE(e);
    const std::string m = e->what();
    EXPECT_NE(m.find("Your user name and password are not defined"), std::string::npos) << m;
    // `rfind` from position 0 returns 0 only when the translated text begins with this sentence.
    EXPECT_EQ(acceso::traducirMensaje(m).rfind("El nombre de Usuario o la clave son incorrectas. Compruebe ", 0), 0u);
    // `fallo()` and `base()` carry the engine's failure and the path tried. `motivoDelMotor`
    // classifies them, here as a wrong user or password.
    EXPECT_EQ(plataforma::motivoDelMotor(e->fallo(), e->base()).causa, plataforma::Causa::UsuarioOClave);
    EXPECT_EQ(e->base(), ruta);
}

// Nothing listens on that port: the connection is refused, the host is not unknown.
TEST_F(Servidor, PuertoSinNadieEscuchando) {
    // The "host/port:" form points the connection at port 3059 on the loopback address.
    const std::string ruta = "127.0.0.1/3059:" + dir.str() + "/datos/general.fdb";
    const auto e = errorAlConectar(ruta, prueba::usuarioServidor(), prueba::claveServidor());
    ASSERT_TRUE(e);
    const std::string m = e->what();
    EXPECT_NE(m.find("Unable to complete network request to host"), std::string::npos) << m;
    // `traducirMensaje` sees only the engine's text, which lacks the port, so it speaks of "su
    // puerto". `enPalabras` of the classified reason names port 3059.
    EXPECT_EQ(acceso::traducirMensaje(m), "El servidor 127.0.0.1 no acept\xF3 la conexi\xF3n. Compruebe que el servicio de "
                                          "Firebird est\xE1 en marcha en 127.0.0.1 y que su puerto est\xE1 abierto.");
    EXPECT_EQ(plataforma::enPalabras(plataforma::motivoDelMotor(e->fallo(), e->base())),
              "el servidor 127.0.0.1 no acept\xF3 la conexi\xF3n en el puerto 3059. Compruebe que el servicio de Firebird "
              "est\xE1 en marcha en 127.0.0.1 y que el puerto 3059 est\xE1 abierto.");
}

// Another program answers on the port (an SSH server's greeting): the
// connection is rejected by what answers there, told as a wrong port rather
// than as this client's version.
TEST_F(Servidor, UnPuertoDeOtroPrograma) {
    const int escucha = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(escucha, 0);
    // The zeroed address has port 0, so `bind` lets the system choose a free loopback port.
    // `getsockname` then reads that port back.
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    ASSERT_EQ(bind(escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
    ASSERT_EQ(listen(escucha, 4), 0);
    ASSERT_EQ(getsockname(escucha, reinterpret_cast<sockaddr*>(&direccion), &largo), 0);
    const std::string puerto = std::to_string(ntohs(direccion.sin_port));
    std::thread otroPrograma([escucha] {
        for (int c; (c = accept(escucha, nullptr, nullptr)) >= 0; close(c)) {
            char pedido[512];
            if (recv(c, pedido, sizeof pedido, 0) <= 0) continue;
            const char saludo[] = "SSH-2.0-OpenSSH_9.2\r\n";
            send(c, saludo, sizeof saludo - 1, MSG_NOSIGNAL);
        }
    });
    const auto e = errorAlConectar("127.0.0.1/" + puerto + ":" + dir.str() + "/datos/general.fdb",
                                   prueba::usuarioServidor(), prueba::claveServidor());
    // Shutting down the listening socket makes the blocked `accept` return an error, which ends
    // the thread's loop, so `join` can return.
    shutdown(escucha, SHUT_RDWR);
    close(escucha);
    otroPrograma.join();
    ASSERT_TRUE(e);
    const auto motivo = plataforma::motivoDelMotor(e->fallo(), e->base());
    EXPECT_EQ(motivo.causa, plataforma::Causa::OtroServicio) << e->what();
    EXPECT_NE(plataforma::enPalabras(motivo).find("rechaz\xF3 la conexi\xF3n en el puerto " + puerto + ": lo que responde"),
              std::string::npos)
        << plataforma::enPalabras(motivo);
}

TEST_F(Servidor, ArchivoInexistente) {
    const std::string ruta = dir.str() + "/datos/no-existe.fdb";
    const auto e = errorAlConectar("localhost:" + ruta, prueba::usuarioServidor(), prueba::claveServidor());
    ASSERT_TRUE(e);
    const std::string m = e->what();
    EXPECT_NE(m.find("I/O error"), std::string::npos) << m;
    // The engine quotes the path it could not open inside its I/O error text.
    EXPECT_NE(m.find("\"" + ruta + "\""), std::string::npos) << m;
    // The server sends the system's reason as text: it is read all the same.
    const auto motivo = plataforma::motivoDelMotor(e->fallo(), e->base());
    // The reason is still classified as a missing base, and its phrase carries the path.
    EXPECT_EQ(motivo.causa, plataforma::Causa::BaseNoExiste);
    EXPECT_NE(motivo.frase.find(ruta), std::string::npos) << motivo.frase;
}

TEST_F(Servidor, ConexionCorrectaLee) {
    bd::Conexion c("C");
    c.ponerParametro("Database", "localhost:" + dir.str() + "/datos/general.fdb");
    c.ponerParametro("User_Name", prueba::usuarioServidor());
    c.ponerParametro("Password", prueba::claveServidor());
    // The connection is never opened by hand: opening the query has to connect it.
    bd::Consulta q(c, "Q");
    q.ponerTexto("select CURRENT_USER from RDB$DATABASE");
    q.abrir();
    // Only the first seven bytes are compared, since the field may hold more than the user name.
    EXPECT_EQ(q.campo(0).bytes().substr(0, 7), "AUTOREP");
}

}  // namespace
