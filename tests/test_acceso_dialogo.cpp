// The login dialog, driven with keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <fstream>

#include "app/clave.h"
#include "ctrlaccesoautorep/faccesoautorep.h"
#include "principalautorep/principalautorep.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/qt_prueba.h"
#include "ui_faccesoautorep.h"
#include "ui_principalautorep.h"

using namespace autorep;

namespace {

class Dialogo : public ::testing::Test {
protected:
    // The server list is two CRLF-ended lines, origin then destination, read by the dialog from
    // the application folder.
    void SetUp() override {
        std::ofstream(e.aplicacion() + "/SERVIDORES.cfg", std::ios::binary)
            << e.servidorOrigen() << "\r\n" << e.servidorDestino() << "\r\n";
    }
    // Every error is recorded with the engine's own text, and each termination is counted; the
    // dialog is shown and made active so that focus and key events reach its widgets.
    std::unique_ptr<acceso::Tfaccesoautorep> crear() {
        auto d = std::make_unique<acceso::Tfaccesoautorep>(acceso::EntornoAcceso{
            DbGeneral, valores, [this] { return e.aplicacion(); },
            [this](const std::string& m, const std::string& original) {
                errores.push_back(m);
                originales.push_back(original);
            },
            [this] { ++terminaciones; }});
        d->show();
        QApplication::setActiveWindow(d.get());
        return d;
    }
    static Ui::Tfaccesoautorep& ui(acceso::Tfaccesoautorep& d) { return d.controles(); }

    prueba::Escenario e;
    bd::Conexion DbGeneral{"DbGeneral"};
    app::ValoresIngreso valores;
    std::vector<std::string> errores;
    std::vector<std::string> originales;  // the engine's text of each, for the error log
    int terminaciones = 0;
};

// The list fills both boxes, yet both start on the first entry, the origin server.
TEST_F(Dialogo, LaListaDeServidoresLlenaLasDosCajas) {
    auto d = crear();
    auto& u = ui(*d);
    EXPECT_EQ(u.Servidor->count(), 2);
    EXPECT_EQ(u.Servidor->currentText().toStdString(), e.servidorOrigen());
    EXPECT_EQ(u.ServDest->currentText().toStdString(), e.servidorOrigen());
    EXPECT_EQ(d->windowTitle(), "Control de acceso");
    EXPECT_TRUE(u.Panel2->isHidden());
}

// Types the text key by key as a keyboard does; QTest::keyClicks takes ASCII
// only. A Latin-1 letter's key code is its capital's code point.
void teclear(QWidget* campo, const QString& texto) {
    // The key code comes from the upper-cased character, and the text carries the character as
    // typed, so 'á' is sent as the key of 'Á' with text "á".
    for (const QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, campo, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
}

// A grab that is one colour throughout shows no picture (an empty grab neither).
bool variasTintas(const QImage& imagen) {
    // Compares each pixel with the top-left one; an image with no pixels never enters the loop and
    // returns false.
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x)
            if (imagen.pixel(x, y) != imagen.pixel(0, 0)) return true;
    return false;
}

TEST_F(Dialogo, LasDosImagenesSeVenConSuTamanio) {
    auto d = crear();
    auto& u = ui(*d);
    const struct {
        QLabel* etiqueta;
        QRect lugar;
    } casos[] = {{u.Image1, {16, 16, 120, 90}}, {u.Image2, {25, 119, 100, 100}}};
    const auto rectangulo = [](const QRect& r) { return std::array{r.x(), r.y(), r.width(), r.height()}; };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.etiqueta->objectName().toStdString());
        EXPECT_FALSE(c.etiqueta->pixmap().isNull());
        EXPECT_EQ(rectangulo(c.etiqueta->geometry()), rectangulo(c.lugar));
        EXPECT_TRUE(variasTintas(c.etiqueta->grab().toImage()));
    }
}

// Return moves focus along this order and wraps back to Tusua; focus may land on a child of the
// expected widget (an editable box's line edit), hence the parent check.
TEST_F(Dialogo, EnterPasaAlCampoSiguienteYNuncaEntra) {
    auto d = crear();
    auto& u = ui(*d);
    u.Servidor->setFocus();
    const QList<QWidget*> orden = {u.Tusua, u.TClave, u.ServDest, u.Usrdest, u.Clavedest, u.Servidor, u.Tusua};
    for (QWidget* siguiente : orden) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget* foco = QApplication::focusWidget();
        EXPECT_TRUE(foco == siguiente || foco->parentWidget() == siguiente) << siguiente->objectName().toStdString();
    }
    // Nothing connected, nothing reported, and the dialog's result still 0: Return never submits.
    EXPECT_FALSE(DbGeneral.conectada());
    EXPECT_TRUE(errores.empty());
    EXPECT_EQ(d->result(), 0);
}

// F2 and Escape with Shift, Control or Alt must neither connect nor terminate.
TEST_F(Dialogo, F2YEscapeSoloSinModificadores) {
    auto d = crear();
    auto& u = ui(*d);
    u.Tusua->setFocus();
    for (auto mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        QTest::keyClick(u.Tusua, Qt::Key_F2, mod);
        QTest::keyClick(u.Tusua, Qt::Key_Escape, mod);
    }
    EXPECT_FALSE(DbGeneral.conectada());
    EXPECT_EQ(terminaciones, 0);
    EXPECT_TRUE(d->isVisible());
    // Plain Escape terminates exactly once and hides the dialog.
    QTest::keyClick(u.Tusua, Qt::Key_Escape);
    EXPECT_EQ(terminaciones, 1);
    EXPECT_FALSE(d->isVisible());
}

// Escape closes the open list of a server box first; only Escape on the
// dialog itself leaves the program.
TEST_F(Dialogo, EscapeConLaListaAbiertaCierraSoloLaLista) {
    auto d = crear();
    auto& u = ui(*d);
    for (QComboBox* caja : {u.Servidor, u.ServDest}) {
        SCOPED_TRACE(caja->objectName().toStdString());
        caja->setFocus();
        caja->showPopup();
        QWidget* lista = QApplication::activePopupWidget();
        ASSERT_NE(lista, nullptr) << "the list did not open";
        // A key reaches the focused widget of the open list, as the platform delivers it.
        QTest::keyClick(lista->focusWidget() ? lista->focusWidget() : lista, Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list stayed open";
        EXPECT_EQ(terminaciones, 0);
        EXPECT_TRUE(d->isVisible());
    }
    QTest::keyClick(u.Tusua, Qt::Key_Escape);
    EXPECT_EQ(terminaciones, 1);
    EXPECT_FALSE(d->isVisible());
}

// The password is typed key by key with a non-ASCII letter so the encoding path is exercised; text
// set directly elsewhere stays ASCII.
TEST_F(Dialogo, F2EntraYGuardaLosValores) {
    auto d = crear();
    auto& u = ui(*d);
    u.Tusua->setText("admin");
    u.TClave->setFocus();
    teclear(u.TClave, QString::fromUtf8("cláve1"));  // embedded Firebird takes any password
    u.ServDest->setEditText(QString::fromStdString(e.servidorDestino()));
    u.Usrdest->setText("otro");
    u.Clavedest->setText("Cl4ve");
    QTest::keyClick(u.Tusua, Qt::Key_F2);
    EXPECT_TRUE(errores.empty()) << errores.front();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_TRUE(DbGeneral.conectada());
    EXPECT_EQ(DbGeneral.parametros().valor("User_Name"), "admin") << "connects with the user as typed";
    // The connection gets the password as typed, in Windows-1252; the stored origin password is
    // its Encriptar form, both users are upper-cased, and the destination password is kept as
    // typed.
    EXPECT_EQ(DbGeneral.parametros().valor("password"), std::string("cl\xE1ve1")) << "the typed password in Windows-1252";
    EXPECT_EQ(valores.ClaveOrigen, app::Encriptar("cl\xE1ve1"));
    EXPECT_EQ(valores.UsuarioOrigen, "ADMIN");
    EXPECT_EQ(valores.ServidorOrigen, e.servidorOrigen());
    EXPECT_EQ(valores.ServidorDestino, e.servidorDestino());
    EXPECT_EQ(valores.UsuarioDestino, "OTRO");
    EXPECT_EQ(valores.ClaveDestino, "Cl4ve");
    EXPECT_TRUE(u.Panel2->isHidden());
}

// A server path with no database behind it yields exactly one error, matched by prefix, and the
// dialog stays open showing its status text and the typed user.
TEST_F(Dialogo, UnFalloDejaElDialogoAbiertoConElTextoDeEstado) {
    auto d = crear();
    auto& u = ui(*d);
    u.Servidor->setEditText(QString::fromStdString(e.dir.str() + "/no-hay"));
    u.Tusua->setText("admin");
    QTest::keyClick(u.Tusua, Qt::Key_F2);
    ASSERT_EQ(errores.size(), 1u);
    // The side and the database, the reason in Spanish; the engine's words kept for the log.
    const std::string general = e.dir.str() + "/no-hay/datos/general.fdb";
    EXPECT_EQ(errores[0].rfind("Base general de origen " + general + ": no se encontr\xF3 el archivo o la ruta " + general +
                                   ". Compruebe ",
                               0),
              0u)
        << errores[0];
    EXPECT_NE(originales[0].find("I/O error"), std::string::npos);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(u.Panel2->isHidden());
    EXPECT_EQ(u.Panel2->text(), "Conectando con el servidor origen");
    EXPECT_EQ(u.Tusua->text(), "admin");
}

// A quote in the user name must not break the sign-in; the user is stored upper-cased.
TEST_F(Dialogo, UnUsuarioConComillaEntraIgual) {
    auto d = crear();
    auto& u = ui(*d);
    u.Tusua->setText("o'brien");
    QTest::keyClick(u.Tusua, Qt::Key_F2);
    EXPECT_TRUE(errores.empty()) << errores.front();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_EQ(valores.UsuarioOrigen, "O'BRIEN");
    // With no password typed, the connection parameter is absent rather than empty.
    EXPECT_FALSE(DbGeneral.parametros().valor("password").has_value()) << "an empty password is left out";
}

// A fixed clock, a recording notifier and a scenario for the main window's first activation.
class PrimeraActivacion : public ::testing::Test {
protected:
    plataforma::RelojFijo reloj{{{2016, 10, 7}, {9, 0, 0, 0}}};
    plataforma::Regional regional = prueba::regionalPrueba();
    prueba::AvisadorGrabador avisador;
    prueba::Escenario e;
    int terminaciones = 0;
};

TEST_F(PrimeraActivacion, CancelarElDialogoTerminaSinMasPasos) {
    principal::Tfprincipalautorep v({{}, reloj, regional, avisador, [this] { return e.aplicacion(); }, [this] { ++terminaciones; }});
    prueba::conDialogo([](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); });
    v.activar();
    // Cancelling must terminate at least once, leave the origin server label empty and connect
    // nothing.
    EXPECT_GE(terminaciones, 1);
    EXPECT_TRUE(v.controles().SerOri1->text().isEmpty());
    EXPECT_FALSE(v.DbGeneral.conectada());
}

TEST_F(PrimeraActivacion, AceptarAbreLaListaDeCompanias) {
    principal::Tfprincipalautorep v({{}, reloj, regional, avisador, [this] { return e.aplicacion(); }, [this] { ++terminaciones; }});
    prueba::conDialogo([this](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin"); });
    v.activar();
    EXPECT_EQ(terminaciones, 0);
    EXPECT_EQ(v.controles().SerOri1->text().toStdString(), e.servidorOrigen());
    EXPECT_EQ(v.controles().LCiaOri->count(), 2);
    // Two companies are listed but none is chosen for the user.
    EXPECT_TRUE(v.controles().LCiaOri->textoMostrado().empty()) << "the user picks the company";
}

}  // namespace
