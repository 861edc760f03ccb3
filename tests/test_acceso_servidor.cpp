// The login dialog and the first activation against the loopback server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ctrlaccesoautorep/enomanejada.h"
#include "ctrlaccesoautorep/faccesoautorep.h"
#include "principalautorep/principalautorep.h"
#include "principalautorep/selector_compania.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/qt_prueba.h"
#include "ui_faccesoautorep.h"
#include "ui_principalautorep.h"

using namespace autorep;

namespace {

// Runs only when a real server is available; the error handler writes to the recording notifier
// and to the application's error log.
class AccesoServidor : public ::testing::Test {
protected:
    void SetUp() override {
        prueba::exigirServidor();
        // A failed or skipped check stops SetUp here, and the test body does not run.
        if (HasFatalFailure() || IsSkipped()) return;
    }
    // Signs in through the dialog with the real unhandled-error handler.
    std::unique_ptr<acceso::Tfaccesoautorep> firmar(const std::string& servidor, const std::string& usuario,
                                                    const std::string& clave) {
        // Fills server, user and password, then presses F2 on the user field to submit.
        auto d = std::make_unique<acceso::Tfaccesoautorep>(acceso::EntornoAcceso{
            DbGeneral, valores, [this] { return e.aplicacion(); }, [this](const std::string& m, const std::string& original) { manejador(m, original); }, [] {}});
        d->show();
        QApplication::setActiveWindow(d.get());
        d->controles().Servidor->setEditText(QString::fromStdString(servidor));
        d->controles().Tusua->setText(QString::fromStdString(usuario));
        d->controles().TClave->setText(QString::fromStdString(clave));
        QTest::keyClick(d->controles().Tusua, Qt::Key_F2);
        return d;
    }
    // The "localhost:" prefix makes the connection go through the server instead of an embedded
    // one.
    std::string remoto() const { return "localhost:" + e.servidorOrigen(); }

    prueba::Escenario e;
    bd::Conexion DbGeneral{"DbGeneral"};
    app::ValoresIngreso valores;
    prueba::AvisadorGrabador avisador;
    plataforma::Regional regional = prueba::regionalPrueba();
    plataforma::RelojFijo reloj{{{2016, 10, 7}, {9, 0, 0, 0}}};
    acceso::ENoManejada manejador{avisador, regional, reloj, [this] { return e.aplicacion(); },
                                  [this] { return valores.UsuarioOrigen; }};
};

// One message naming the side, database and reason, reminding that the password is case-sensitive.
TEST_F(AccesoServidor, ClaveEquivocada) {
    auto d = firmar(remoto(), prueba::usuarioServidor(), "mala");
    ASSERT_EQ(avisador.mensajes.size(), 1u);
    EXPECT_EQ(avisador.mensajes[0], "Base general de origen " + remoto() +
                                        "/datos/general.fdb: el nombre de Usuario o la clave son incorrectas. Compruebe el "
                                        "usuario y la clave de esa base: la clave distingue may\xFAsculas de min\xFAsculas.");
    const auto log = prueba::contenido(e.aplicacion() + "/ERRORES.TXT");
    // The log line starts with the fixed clock's date and time, then an empty user field.
    EXPECT_EQ(log.rfind("07/10/2016,09:00:00,,Base general de origen ", 0), 0u) << log;
    // The engine's English text is kept in the log.
    EXPECT_NE(log.find("Your user name and password are not defined"), std::string::npos);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->controles().Panel2->text(), "Conectando con el servidor origen");
}

TEST_F(AccesoServidor, EquipoSinServidor) {
    // Nothing listens on that port: the connection is refused, the host is not unknown.
    auto d = firmar("127.0.0.1/3059:" + e.servidorOrigen(), prueba::usuarioServidor(), prueba::claveServidor());
    EXPECT_EQ(avisador.mensajes,
              (std::vector<std::string>{"Base general de origen 127.0.0.1/3059:" + e.servidorOrigen() +
                                        "/datos/general.fdb: el servidor 127.0.0.1 no acept\xF3 la conexi\xF3n en el "
                                        "puerto 3059. Compruebe que el servicio de Firebird est\xE1 en marcha en 127.0.0.1 "
                                        "y que el puerto 3059 est\xE1 abierto."}));
    EXPECT_TRUE(d->isVisible());
}

// Signing in through the dialog opened by activation fills the company list with two entries.
TEST_F(AccesoServidor, EntrarAbreLaListaDeCompanias) {
    principal::Tfprincipalautorep v({{}, reloj, regional, avisador, [this] { return e.aplicacion(); }, [] {}});
    prueba::conDialogo([this](QWidget* d) {
        d->findChild<QLineEdit*>("TClave")->setText(prueba::claveServidor());
        prueba::ingresar(d, remoto(), prueba::usuarioServidor());
    });
    v.activar();
    EXPECT_TRUE(avisador.mensajes.empty()) << avisador.mensajes.front();
    EXPECT_EQ(v.controles().LCiaOri->count(), 2);
    // Choosing the first company connects its database, and the stored password is unscrambled for
    // that connection.
    emit v.controles().LCiaOri->activated(0);
    EXPECT_TRUE(v.DbCia.conectada());
    EXPECT_EQ(v.DbCia.parametros().valor("password"), prueba::claveServidor()) << "unscrambled for the company connection";
}

}  // namespace
