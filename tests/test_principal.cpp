// The main window, driven as a user or the command line would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <utility>

#include "principalautorep/editor_fecha.h"
#include "principalautorep/panel_titulo.h"
#include "principalautorep/patron_fecha.h"
#include "principalautorep/principalautorep.h"
#include "principalautorep/selector_compania.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"
#include "tests/apoyo/qt_prueba.h"
#include "ui_principalautorep.h"

using namespace autorep;
namespace fs = std::filesystem;

namespace {

// Collects the box's item texts in display order, so a whole list can be compared in one
// assertion. A box with no items gives an empty list.
QStringList elementos(const QComboBox* c) {
    QStringList r;
    for (int i = 0; i < c->count(); ++i) r << c->itemText(i);
    return r;
}

// Shows every message in a real modal box, as the program does, and answers it
// from the keyboard as a user would. A box whose input the window holds back
// would wait for good: it is closed after a while and counted as stuck.
class AvisadorConCajas final : public app::Avisador {
public:
    // Records the text only after the box has closed. Code run from mientrasEspera therefore does
    // not yet see the message being shown.
    void mensaje(const std::string& texto) override {
        mostrar(texto);
        mensajes.push_back(texto);
    }
    void informacion(const std::string& texto) override {
        mostrar(texto);
        informaciones.push_back(texto);
    }
    // Texts passed to mensaje, in call order; informaciones keeps those passed to informacion.
    // Showing a box does not depend on either vector.
    std::vector<std::string> mensajes;
    std::vector<std::string> informaciones;
    // Boxes closed by the 1500 ms timer instead of by Enter. TearDown expects it to stay zero.
    int atascadas = 0;
    // Runs inside the box's own event loop, before Enter is pressed, so the window can be driven
    // while the box is up.
    std::function<void()> mientrasEspera;  // what happens while a box waits for its answer

private:
    // Both timers use the box as their context, so Qt drops them once the box is destroyed at the
    // end of this call. The 0 ms timer fires after exec() starts its loop: it runs the hook and
    // then presses Return. If Return closes the box, exec() returns and the 1500 ms timer never
    // fires. If input is held back, that timer closes the box with Ok and counts it as stuck.
    void mostrar(const std::string& texto) {
        // The texts are Latin-1 bytes, such as \xF1 in the expected messages, hence fromLatin1.
        // The active window as parent makes the box modal over it.
        QMessageBox caja(QMessageBox::Warning, "autorep", QString::fromLatin1(texto), QMessageBox::Ok,
                         QApplication::activeWindow());
        QTimer::singleShot(0, &caja, [&] {
            if (mientrasEspera) mientrasEspera();
            QTest::keyClick(&caja, Qt::Key_Return);
        });
        QTimer::singleShot(1500, &caja, [&] {
            ++atascadas;
            caja.done(QMessageBox::Ok);
        });
        caja.exec();
    }
};

// Builds one main window per test from a fixed clock, a test locale and the box-answering
// notifier. Derived fixtures change directorio before calling crear.
class Ventana : public ::testing::Test {
protected:
    // Any box that Enter could not close fails the test here, after its own assertions.
    void TearDown() override { EXPECT_EQ(avisador.atascadas, 0) << "a message box that Enter could not close"; }
    // The folder lambda reads directorio each time it is called. Changing directorio after crear,
    // as the /proc/self case does, redirects the window's later runs. Each request to terminate
    // only bumps terminaciones.
    std::unique_ptr<principal::Tfprincipalautorep> crear(app::ArgumentosInicio argumentos = {}) {
        principal::EntornoPrincipal entorno{argumentos, reloj, regional, avisador, [this] { return directorio; },
                                            [this] { ++terminaciones; }};
        // The system's viewer is not started by a test: what it would open is recorded.
        entorno.abrirArchivo = [this](const std::string& ruta) {
            // Reporting success lets the window act as if the report opened. abiertos keeps each
            // path asked for, in order.
            abiertos.push_back(ruta);
            return true;
        };
        return std::make_unique<principal::Tfprincipalautorep>(std::move(entorno));
    }
    // 2016-01-31 17:45:00 drives every date default. FecIni becomes 2016-01-01 00:00, FecFin
    // 2016-01-31 23:59:59.999, and the error log stamp reads "31/01/2016,17:45:00".
    plataforma::RelojFijo reloj{{{2016, 1, 31}, {17, 45, 0, 0}}};
    plataforma::Regional regional = prueba::regionalPrueba();
    AvisadorConCajas avisador;
    // A folder that does not exist, for tests that write nothing; Desatendido and EntradasMalas
    // replace it in SetUp.
    std::string directorio = "/nonexistent-autorep";
    int terminaciones = 0;
    std::vector<std::string> abiertos;
};

// With no arguments, only the type box is preset, to "21". The company and agency pickers start
// empty, and the status panel and Edit1 start hidden.
TEST_F(Ventana, PrimeraVista) {
    auto v = crear();
    auto& c = v->controles();
    EXPECT_EQ(v->windowTitle(), QString::fromUtf8("Envío de información "));
    EXPECT_EQ(c.NroOp->text(), "21");
    EXPECT_TRUE(c.CiaDes->text().isEmpty());
    EXPECT_TRUE(c.EUltenvio->text().isEmpty());
    EXPECT_TRUE(c.SerOri1->text().isEmpty());
    EXPECT_TRUE(c.LCiaOri->textoMostrado().empty());
    EXPECT_EQ(c.CboAgencia->count(), 0);
    EXPECT_TRUE(c.Panel3->isHidden());
    EXPECT_TRUE(c.Edit1->isHidden());
    EXPECT_EQ(c.FecIni->valor(), (plataforma::FechaHora{{2016, 1, 1}, {0, 0, 0, 0}}));
    EXPECT_EQ(c.FecFin->valor(), (plataforma::FechaHora{{2016, 1, 31}, {23, 59, 59, 999}}));
    EXPECT_EQ(c.FecIni->text(), "01/01/2016");
    EXPECT_EQ(c.SpeedButton1->text(), "Enviar");
    EXPECT_EQ(c.SpeedButton1->focusPolicy(), Qt::NoFocus);
    // QRect::right() is left + width - 1, so the +1 checks that the label ends just before x =
    // 531.
    EXPECT_EQ(c.Label5->geometry().right() + 1, 531);
    EXPECT_EQ(c.ProgressBar1->minimum(), 0);
    EXPECT_EQ(c.ProgressBar1->maximum(), 100);
    // The status panel is a child of the window itself, not of Panel1, so it can lie over controls
    // from any panel.
    EXPECT_EQ(c.Panel3->parentWidget(), v.get());
    EXPECT_EQ(v->size(), QSize(581, 209));
}

// Walks Qt's focus chain from LCiaOri and expects the listed fields to be met in this order.
TEST_F(Ventana, OrdenDeTabulacion) {
    auto v = crear();
    auto& c = v->controles();
    const QList<QWidget*> esperado = {c.LCiaOri, c.SerOri1, c.CboAgencia, c.EUltenvio, c.NroOp, c.FecIni, c.CiaDes, c.FecFin};
    QWidget* w = c.LCiaOri;
    for (int i = 1; i < esperado.size(); ++i) {
        w = w->nextInFocusChain();
        // The condition together with the break skips exactly the widgets that are not in
        // esperado. A listed widget stops the walk even if it takes no focus. The chain is
        // circular and LCiaOri is listed, so the walk always stops.
        while (w->focusPolicy() == Qt::NoFocus || w->focusProxy() || !esperado.contains(w)) {
            if (esperado.contains(w)) break;
            w = w->nextInFocusChain();
        }
        EXPECT_EQ(w, esperado[i]) << i;
    }
}

// Each case gives a locale short format, a separator and the expected editor pattern. Fields
// follow the format's order and days and months widen to two digits. Three or four y give a
// four-digit year, and fewer give two. The separator argument is used as given, so "MMM d, yyyy"
// with "," yields "MM,dd,yyyy". A format with no date fields falls back to "dd/MM/yy".
TEST(PatronFecha, OrdenDeCamposYAnchoDelAnio) {
    struct {
        const char* formato;
        const char* separador;
        const char* patron;
    } casos[] = {{"dd/MM/yyyy", "/", "dd/MM/yyyy"}, {"M/d/yy", "/", "MM/dd/yy"},   {"yyyy-MM-dd", "-", "yyyy-MM-dd"},
                 {"yy.MM.dd", ".", "yy.MM.dd"},     {"MMM d, yyyy", ",", "MM,dd,yyyy"}, {"'Q' ", "/", "dd/MM/yy"},
                 {"d/M/y", "/", "dd/MM/yy"},         {"dd/MM/yyy", "/", "dd/MM/yyyy"}};
    for (const auto& c : casos) EXPECT_EQ(principal::patronEditorFecha(c.formato, c.separador), c.patron) << c.formato;
}

TEST_F(Ventana, ElEditorDeFechaSigueElFormatoRegional) {
    // Set before crear so the window builds its date editors from it. The 31 January value then
    // shows as "01/31/16".
    regional.fechaCorta = "M/d/yy";
    auto v = crear();
    EXPECT_EQ(v->controles().FecFin->displayFormat(), "MM/dd/yy");
    EXPECT_EQ(v->controles().FecFin->text(), "01/31/16");
    // An empty value is kept as no date at all rather than a default date.
    v->controles().FecFin->ponerValor(std::nullopt);
    EXPECT_FALSE(v->controles().FecFin->valor().has_value());
}

// An unknown server makes the change handler fail and report once. Setting the identical text
// again must not run it a second time.
TEST_F(Ventana, PonerElMismoTextoNoDisparaElCambio) {
    auto v = crear();
    v->controles().SerOri1->setText("srv-que-no-esta");
    ASSERT_EQ(avisador.mensajes.size(), 1u) << "the change handler ran, and its error was reported";
    v->controles().SerOri1->setText("srv-que-no-esta");
    EXPECT_EQ(avisador.mensajes.size(), 1u);
}

// The panel must be opaque: pixels of the window where the panel sits must match the panel drawn
// alone. Both images are converted to RGB32 so that format or alpha differences do not count. The
// agency item and the text give the covered controls something visible to leak through.
TEST_F(Ventana, ElPanelDeEstadoTapaLosControlesQueCubre) {
    auto v = crear();
    auto& c = v->controles();
    c.CboAgencia->addItem("Todas");
    c.EUltenvio->setText("texto que no debe verse");
    c.Panel3->ponerTitulo("Revisando");
    c.Panel3->setVisible(true);
    c.Panel3->raise();
    // The window must be shown for grab() to capture what is actually drawn on it.
    v->show();
    // The window as it shows the panel's place, against the panel drawn alone:
    // a see-through panel lets the agency box and the text box below show.
    const QImage enLaVentana = v->grab(c.Panel3->geometry()).toImage();
    const QImage solo = c.Panel3->grab().toImage();
    ASSERT_EQ(enLaVentana.size(), solo.size());
    EXPECT_EQ(enLaVentana.convertToFormat(QImage::Format_RGB32), solo.convertToFormat(QImage::Format_RGB32));
}

// After resizing to 900x500, Panel2 keeps its 60-pixel height at the bottom (500 - 60 = 440) and
// Panel1 fills the 440 above it. Controls keep their geometry in their parents' coordinates, so
// they neither move nor stretch.
TEST_F(Ventana, AgrandarDejaElPanelInferiorDe60YTodoEnSuLugar) {
    auto v = crear();
    auto& c = v->controles();
    v->show();
    const QRect nroOp = c.NroOp->geometry(), boton = c.SpeedButton2->geometry(), panel3 = c.Panel3->geometry();
    v->resize(900, 500);
    EXPECT_EQ(c.Panel2->geometry(), QRect(0, 440, 900, 60));
    EXPECT_EQ(c.Panel1->geometry(), QRect(0, 0, 900, 440));
    EXPECT_EQ(c.NroOp->geometry(), nroOp);
    EXPECT_EQ(c.SpeedButton2->geometry(), boton);
    EXPECT_EQ(c.Panel3->geometry(), panel3);
}

// The cancel button hides the window at once and raises no box.
TEST_F(Ventana, CancelarCierraSinPreguntar) {
    auto v = crear();
    v->show();
    QTest::mouseClick(v->controles().SpeedButton2, Qt::LeftButton);
    EXPECT_FALSE(v->isVisible());
    EXPECT_TRUE(avisador.mensajes.empty());
}

// Rows of the open list whose whole height is inside its viewport, and rows
// showing at all.
std::pair<int, int> filasALaVista(const QComboBox& lista) {
    const QAbstractItemView* vista = lista.view();
    const QRect area = vista->viewport()->rect();
    std::pair<int, int> filas{0, 0};
    for (int i = 0; i < lista.count(); ++i) {
        const QRect fila = vista->visualRect(lista.model()->index(i, lista.modelColumn()));
        filas.first += fila.top() >= area.top() && fila.bottom() <= area.bottom();
        filas.second += fila.bottom() >= area.top() && fila.top() <= area.bottom();
    }
    return filas;
}

// Twelve entries in each list exceed both expected row counts, so each popup must scroll.
TEST_F(Ventana, LasListasAbrenConSuNumeroDeFilas) {
    auto v = crear();
    auto& c = v->controles();
    v->show();
    std::vector<principal::Compania> companias;
    for (int i = 1; i <= 12; ++i) {
        c.CboAgencia->addItem(QString("Agencia %1").arg(i));
        companias.push_back({std::to_string(100 + i), "Empresa " + std::to_string(i)});
    }
    // Twelve companies with codes 101 to 112 go into the company picker's table.
    c.LCiaOri->ponerFilas(companias);
    const struct {
        QComboBox* lista;
        int filas;
    } casos[] = {{c.CboAgencia, 4}, {c.LCiaOri, 7}};
    // At the top of the screen the lists open under their box; on its bottom edge, above it.
    const QRect pantalla = v->screen()->geometry();
    for (const bool debajo : {true, false}) {
        for (const auto& caso : casos) {
            SCOPED_TRACE(caso.lista->objectName().toStdString() + (debajo ? " under" : " above"));
            // y = 0 leaves room below the box. Otherwise the window is moved up by the box's
            // bottom offset within it, which puts the box's bottom row on the screen's last row.
            // With no room below, the popup must open above.
            v->move(0, debajo ? 0 : pantalla.bottom() - caso.lista->mapTo(v.get(), caso.lista->rect().bottomLeft()).y());
            caso.lista->showPopup();
            const QWidget* emergente = caso.lista->view()->window();
            ASSERT_TRUE(emergente->isVisible());
            // Exactly caso.filas whole rows and no partial row, e.g. 4 for the agency list and 7
            // for the company list.
            EXPECT_EQ(filasALaVista(*caso.lista), std::pair(caso.filas, caso.filas));
            EXPECT_TRUE(caso.lista->view()->verticalScrollBar()->isVisible()) << "the other rows are a scroll away";
            // Qt lays the list's edge over the box's edge.
            const QRect caja(caso.lista->mapToGlobal(QPoint(0, 0)), caso.lista->size());
            // Because QRect bottom() is inclusive, equal values mean the popup's first row
            // overlaps the box's last pixel row by one pixel.
            if (debajo) EXPECT_EQ(emergente->geometry().top(), caja.bottom());
            else EXPECT_EQ(emergente->geometry().bottom(), caja.top());
            EXPECT_GE(emergente->width(), caso.lista->width());
            caso.lista->hidePopup();
        }
    }

    // The company list keeps its titled, ruled columns, each resized within its bounds.
    auto* tabla = qobject_cast<QTableView*>(c.LCiaOri->view());
    ASSERT_NE(tabla, nullptr);
    c.LCiaOri->showPopup();
    EXPECT_TRUE(tabla->horizontalHeader()->isVisible());
    EXPECT_EQ(tabla->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Código"));
    EXPECT_TRUE(tabla->showGrid());
    const struct {
        int columna, pedido, queda;
    } anchos[] = {{0, 10, 50}, {0, 90, 60}, {1, 10, 100}, {1, 400, 220}, {1, 180, 180}};
    for (const auto& a : anchos) {
        tabla->horizontalHeader()->resizeSection(a.columna, a.pedido);
        EXPECT_EQ(tabla->columnWidth(a.columna), a.queda) << a.columna << " " << a.pedido;
    }
    c.LCiaOri->hidePopup();
}

// Runs the window against the databases of a prueba::Escenario. Its application folder receives
// the reports and logs.
class Desatendido : public Ventana {
protected:
    void SetUp() override { directorio = e.aplicacion(); }
    prueba::Escenario e;
};

TEST_F(Desatendido, ArgumentosCompaniaYCorridaSinDestino) {
    // Arguments in order: origin server, user, an empty password and company code "001". Given
    // arguments, activar runs without asking for a login.
    auto v = crear({e.servidorOrigen(), "admin", "", "001"});
    v->activar();
    auto& c = v->controles();
    // The general base keeps the user as typed, while the login values and the company base use it
    // in upper case. An empty password leaves no password parameter at all.
    EXPECT_EQ(v->DbGeneral.parametros().valor("User_Name"), "admin");
    EXPECT_EQ(v->valoresIngreso().UsuarioOrigen, "ADMIN");
    EXPECT_EQ(c.SerOri1->text().toStdString(), e.servidorOrigen());
    EXPECT_EQ(c.LCiaOri->textoMostrado(), "Empresa Uno");
    EXPECT_EQ(elementos(c.CboAgencia), (QStringList{"Todas", "Centro", "Norte"}));
    EXPECT_EQ(c.CboAgencia->currentIndex(), 0);
    // The company base path is the server followed by /datos/<code>/quorix.fdb.
    EXPECT_EQ(v->DbCia.parametros().valor("Database"), e.servidorOrigen() + "/datos/001/quorix.fdb");
    EXPECT_EQ(v->DbCia.parametros().valor("User_Name"), "ADMIN");
    EXPECT_FALSE(v->DbCia.parametros().valor("password").has_value());
    // No destination in this mode: the run is refused before anything is
    // connected or written, with the focus on the destination company.
    EXPECT_FALSE(v->DBEnvio.conectada());
    EXPECT_FALSE(v->DBEnvio.parametros().valor("Database").has_value());
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/errorenvio.txt"));
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/ERRORES.TXT")) << "a refusal is not an error of the program";
    EXPECT_TRUE(c.Panel3->isHidden());
    EXPECT_EQ(avisador.mensajes, (std::vector<std::string>{"Falta la compa\xF1\xED" "a destino: escriba su c\xF3" "digo, el de "
                                                           "la carpeta de su base en el servidor de destino."}));
    EXPECT_EQ(v->focusWidget(), c.CiaDes);
    EXPECT_EQ(terminaciones, 0) << "the program stays open after an unattended run";
    // Only the first activation acts on the arguments, so no second refusal box appears.
    v->activar();
    EXPECT_EQ(avisador.mensajes.size(), 1u) << "a later activation does nothing";
}

// The refusal's box waits with the window's input flowing: a termination
// signal then ends the program at once.
TEST_F(Desatendido, UnaSenalMientrasEsperaLaNegativaTerminaElPrograma) {
    // The termination request is made while the refusal box is still open. Because mensaje records
    // only after the box closes, the refusal is still counted once.
    auto v = crear({e.servidorOrigen(), "admin", "", "001"});
    avisador.mientrasEspera = [&] { v->alPedirTerminacion(); };
    v->activar();
    EXPECT_EQ(avisador.mensajes.size(), 1u);
    EXPECT_EQ(terminaciones, 1);
}

TEST_F(Desatendido, UnCodigoQueDifiereEnMayusculasNoEligeNada) {
    // Adds a company whose code differs from "abc" only in case. Codes are matched exactly, so
    // nothing is selected and no company base is connected.
    prueba::ejecutar(e.rutaGeneral, {"INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE) VALUES ('AbC', 'Mixta')"});
    auto v = crear({e.servidorOrigen(), "admin", "", "abc"});
    v->activar();
    EXPECT_TRUE(v->controles().LCiaOri->textoMostrado().empty());
    EXPECT_FALSE(v->DbCia.conectada());
    // The companies there are named.
    EXPECT_EQ(avisador.mensajes, (std::vector<std::string>{"La compa\xF1\xED" "a \"abc\" no existe en COMPANIA de " +
                                                           e.servidorOrigen() + "/datos/general.fdb. Compa\xF1\xED" "as: "
                                                           "001 (Empresa Uno), 002 (Empresa Dos) y AbC (Mixta)."}));
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/errorenvio.txt"));
}

TEST_F(Desatendido, UnaConexionFallidaSeRegistraConUsuarioVacioYNoSigue) {
    // A server folder that does not exist, so connecting to the general base fails.
    auto v = crear({e.dir.str() + "/no-hay", "admin", "x", "001"});
    v->activar();
    ASSERT_EQ(avisador.mensajes.size(), 1u);
    const std::string general = e.dir.str() + "/no-hay/datos/general.fdb";
    // rfind(x, 0) == 0 checks that the message starts with x. The rest of the message is left
    // free.
    EXPECT_EQ(avisador.mensajes[0].rfind("Base general de origen " + general + ": no se encontr\xF3 el archivo o la ruta " +
                                             general + ". Compruebe ",
                                         0),
              0u)
        << avisador.mensajes[0];
    const auto log = prueba::contenido(e.aplicacion() + "/ERRORES.TXT");
    // The log line is date, time, an empty user field and then the message. The user is empty
    // because the connection failed before any login.
    EXPECT_EQ(log.rfind("31/01/2016,17:45:00,,Base general de origen ", 0), 0u) << log;
    EXPECT_NE(log.find("Texto original: I/O error"), std::string::npos) << "the engine's words stay in the log: " << log;
    // The server box stays empty when its base could not be opened.
    EXPECT_TRUE(v->controles().SerOri1->text().isEmpty());
}

TEST_F(Desatendido, ElegirOtraCompaniaListaSusAgencias) {
    // Company 002's base has no agencies, so after picking it the agency box holds only "Todas".
    prueba::crearCompania(e.servidorOrigen(), "002");
    auto v = crear({e.servidorOrigen(), "admin", "", "001"});
    v->activar();
    auto& c = v->controles();
    // Emitting activated runs the same handler a user's choice would. Index 1 is the second
    // company in the list.
    emit c.LCiaOri->activated(1);  // the user picks "Empresa Dos"
    EXPECT_EQ(c.LCiaOri->textoMostrado(), "Empresa Dos");
    EXPECT_EQ(elementos(c.CboAgencia), (QStringList{"Todas"}));
    EXPECT_EQ(v->DbCia.parametros().valor("Database"), e.servidorOrigen() + "/datos/002/quorix.fdb");
    // Picking an agency must leave the chosen company as it was.
    c.CboAgencia->setCurrentIndex(0);
    EXPECT_EQ(c.LCiaOri->textoMostrado(), "Empresa Dos");
}

TEST_F(Desatendido, EnviarConDestinoEscribeElReporteYDiceComoTermino) {
    // The same document, series AB number 000001 for 12.50, is in both bases with different ids (1
    // and 9). One audit record of type 21, operation 'I', dated 2016-01-05 points to it.
    e.enOrigen({prueba::Escenario::documento(21, 1, "AB", "000001", "12.50")});
    e.enDestino({prueba::Escenario::documento(21, 9, "AB", "000001", "12.50")});
    e.auditar("2016-01-05", "10:00:00", 21, 1, 'I', "AB000001");
    auto v = crear();
    // Without arguments activar opens the login dialog. conDialogo answers it with the origin
    // server, user and destination server.
    prueba::conDialogo([this](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorDestino()); });
    v->activar();
    auto& c = v->controles();
    emit c.LCiaOri->activated(0);
    c.CiaDes->setText("002");
    QTest::mouseClick(c.SpeedButton1, Qt::LeftButton);
    // One line per audit record: document, date as dd/MM/yyyy, origin amount and destination
    // amount. 12.50 is written as 12.5 on both sides, and lines end in CRLF.
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/comparacion21.txt"), "AB000001,05/01/2016,12.5,12.5\r\n");
    // The bar's maximum is the number of audit records, 1 here, and it ends full.
    EXPECT_EQ(c.ProgressBar1->maximum(), 1);
    EXPECT_EQ(c.ProgressBar1->value(), 1);
    EXPECT_TRUE(c.Edit1->isHidden());
    // Edit1 stays hidden but holds the last record processed: type, operation and date.
    EXPECT_EQ(c.Edit1->text(), "21,I,05/01/2016");
    EXPECT_FALSE(v->DbCia.conectada());
    EXPECT_TRUE(avisador.mensajes.empty());
    // The status panel stays with the run's end and a button that opens the report.
    EXPECT_FALSE(c.Panel3->isHidden());
    EXPECT_EQ(c.LResultado->text(),
              QString::fromUtf8("Listo: 1 línea en comparacion21.txt — 1 igual, 0 con otro importe, 0 no encontrados"));
    EXPECT_FALSE(c.LResultado->isHidden());
    EXPECT_TRUE(c.ProgressBar1->isHidden());
    ASSERT_FALSE(c.BAbrirReporte->isHidden());
    EXPECT_TRUE(c.Panel3->geometry().contains(c.BAbrirReporte->geometry().translated(c.Panel3->pos())));
    EXPECT_LE(c.Panel3->geometry().bottom(), c.Panel1->geometry().bottom()) << "never over the buttons";
    EXPECT_GT(c.Panel3->geometry().top(), c.LCiaOri->geometry().bottom()) << "the company picker stays in sight";
    QTest::mouseClick(c.BAbrirReporte, Qt::LeftButton);
    EXPECT_EQ(abiertos, (std::vector<std::string>{e.aplicacion() + "/comparacion21.txt"}));
    // The next "Enviar" clears it: refused here, it leaves no outcome behind.
    c.NroOp->setText("99");
    // A refused run hides the panel and puts it back at its starting geometry. Only the refusal
    // box is added.
    QTest::mouseClick(c.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(c.Panel3->isHidden());
    EXPECT_EQ(c.Panel3->geometry(), QRect(16, 50, 273, 57));
    EXPECT_EQ(avisador.mensajes.size(), 1u);
}

// The login's default puts one server in both boxes; with the origin's own
// company code the run is refused before anything is written.
TEST_F(Desatendido, ElOrigenContraSiMismoSeRechazaSinEscribir) {
    e.auditar("2016-01-05", "10:00:00", 21, 1, 'I', "AB000001");
    auto v = crear();
    // The same server for origin and destination, with destination code 001, names the origin
    // company's own base.
    prueba::conDialogo([this](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorOrigen()); });
    v->activar();
    auto& c = v->controles();
    emit c.LCiaOri->activated(0);
    c.CiaDes->setText("001");
    QTest::mouseClick(c.SpeedButton1, Qt::LeftButton);
    ASSERT_EQ(avisador.mensajes.size(), 1u);
    EXPECT_EQ(avisador.mensajes[0], "La base de destino " + e.servidorOrigen() +
                                        "/datos/001/quorix.fdb es la misma base de la compa\xF1\xED"
                                        "a de origen: no hay nada que comparar.");
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/errorenvio.txt"));
    EXPECT_FALSE(v->DBEnvio.conectada());
    EXPECT_TRUE(c.Panel3->isHidden());
}

}  // namespace

namespace {

// Each test starts logged in with company 001 picked, destination 002, type 21 and the default
// January dates. The origin has one document and one audit record, and the destination has none,
// so a run that goes through reports "No encontrado".
class EntradasMalas : public Ventana {
protected:
    void SetUp() override {
        directorio = e.aplicacion();
        e.enOrigen({prueba::Escenario::documento(21, 1, "AB", "000001", "12.50")});
        e.auditar("2016-01-05", "10:00:00", 21, 1, 'I', "AB000001");
        v = crear();
        prueba::conDialogo([this](QWidget* d) { prueba::ingresar(d, e.servidorOrigen(), "admin", e.servidorDestino()); });
        v->activar();
        emit v->controles().LCiaOri->activated(0);
        v->controles().CiaDes->setText("002");
    }
    void enviar() { QTest::mouseClick(v->controles().SpeedButton1, Qt::LeftButton); }
    prueba::Escenario e;
    std::unique_ptr<principal::Tfprincipalautorep> v;
};

// Appended to every refusal about the type, so the user sees which types can be checked.
const std::string tiposConRegla = "Tipos con regla: 1, 11, 13, 21, 31, 41, 42, 51, 52, 61 y 62.";

// Matches any file whose name starts with "comparacion", including names with blanks such as
// "comparacion 21 .txt". directory_iterator throws if carpeta does not exist.
bool hayReporte(const std::string& carpeta) {
    for (const auto& f : fs::directory_iterator(carpeta))
        if (f.path().filename().string().rfind("comparacion", 0) == 0) return true;
    return false;
}

TEST_F(EntradasMalas, TiposQueNoSonNumerosEnteros) {
    // Empty text, letters, an SQL-like tail, a value beyond int range, an inner blank, a path and
    // a trailing semicolon are each refused with the same message. Surrounding blanks alone are
    // accepted, as UnTipoConBlancosLosGuardaEnElNombreDelReporte shows.
    for (const char* tipo : {"", "abc", "21 OR 1=1", "99999999999999999999", "2 1", "../21", "21;"}) {
        avisador.mensajes.clear();
        v->controles().NroOp->setText(tipo);
        enviar();
        ASSERT_EQ(avisador.mensajes.size(), 1u) << tipo;
        EXPECT_EQ(avisador.mensajes[0],
                  std::string("El tipo a revisar \"") + tipo + "\" no es un n\xFAmero entero. " + tiposConRegla);
        EXPECT_TRUE(v->controles().Panel3->isHidden());
        EXPECT_EQ(v->focusWidget(), v->controles().NroOp);
    }
    // The folder stays empty: not even ERRORES.TXT is created.
    EXPECT_TRUE(fs::is_empty(e.aplicacion())) << "nothing connected, logged or reported";
    EXPECT_FALSE(v->DBEnvio.conectada());
}

// What would check nothing, or find no destination, is refused with a Spanish
// message and the focus on the field at fault, before any report is touched.
TEST_F(EntradasMalas, LoQueNoSeCompruebaSeRechazaConElFocoEnSuCampo) {
    auto& c = v->controles();
    // Midnight of the given day of January 2016.
    const auto fecha = [](int dia) { return plataforma::FechaHora{{2016, 1, static_cast<unsigned>(dia)}, {}}; };
    const struct {
        const char* caso;
        std::function<void()> cambio;
        QWidget* campo;
        std::string mensaje;
    } casos[] = {
        {"sin compa\xF1\xED" "a de origen", [&] { c.LCiaOri->ponerClave({}); }, c.LCiaOri,
         "Debe indicar la compa\xF1\xED" "a de origen."},
        {"tipo 99", [&] { c.NroOp->setText("99"); }, c.NroOp,
         "El tipo 99 no tiene regla de comparaci\xF3n: no se puede revisar. " + tiposConRegla},
        {"sin destino", [&] { c.CiaDes->clear(); }, c.CiaDes,
         "Falta la compa\xF1\xED" "a destino: escriba su c\xF3" "digo, el de la carpeta de su base en el servidor de destino."},
        {"destino desconocido", [&] { c.CiaDes->setText("777"); }, c.CiaDes,
         "No se pudo conectar con el servidor de destino " + e.servidorDestino() +
             "/datos/777/quorix.fdb: la compa\xF1\xED" "a destino \"777\" no existe all\xED (no se encontr\xF3 el archivo o la "
             "ruta " + e.servidorDestino() + "/datos/777/quorix.fdb). Compruebe el c\xF3" "digo de la compa\xF1\xED" "a destino y "
             "el servidor de destino."},
        {"fechas al rev\xE9s",
         [&] {
             c.FecIni->ponerValor(fecha(31));
             c.FecFin->ponerValor(fecha(1));
         },
         c.FecIni, "La fecha inicial es posterior a la fecha final: no habr\xED" "a nada que revisar."},
        {"sin fecha inicial", [&] { c.FecIni->ponerValor(std::nullopt); }, c.FecIni,
         "La fecha inicial est\xE1 vac\xED" "a: indique una fecha."},
        {"sin fecha final", [&] { c.FecFin->ponerValor(std::nullopt); }, c.FecFin,
         "La fecha final est\xE1 vac\xED" "a: indique una fecha."},
    };
    // Each case first restores a valid form and puts the focus on LCiaOri. Only its own change is
    // then at fault, and the focus check proves the window moved the focus to the field.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        // The "sin compañía" case clears the pick, so it is restored before the next case.
        if (c.LCiaOri->textoMostrado().empty()) emit c.LCiaOri->activated(0);
        c.NroOp->setText("21");
        c.CiaDes->setText("002");
        c.FecIni->ponerValor(fecha(1));
        c.FecFin->ponerValor(fecha(31));
        c.LCiaOri->setFocus();
        avisador.mensajes.clear();
        caso.cambio();
        enviar();
        EXPECT_EQ(avisador.mensajes, (std::vector<std::string>{caso.mensaje}));
        EXPECT_EQ(v->focusWidget(), caso.campo);
        EXPECT_TRUE(c.Panel3->isHidden());
        EXPECT_FALSE(hayReporte(e.aplicacion()));
        EXPECT_FALSE(v->DBEnvio.conectada());
    }
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/ERRORES.TXT")) << "a refusal is not an error of the program";
}

TEST_F(EntradasMalas, UnTipoConBlancosLosGuardaEnElNombreDelReporte) {
    // The type is kept with its blanks in the report's file name, giving "comparacion 21 .txt".
    v->controles().NroOp->setText(" 21 ");
    enviar();
    EXPECT_TRUE(avisador.mensajes.empty());
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/comparacion 21 .txt"), "AB000001,05/01/2016,12.5,No encontrado\r\n");
}

TEST_F(EntradasMalas, UnaFechaVacia) {
    // An empty start date is refused before any report exists. Setting the date back lets the same
    // window complete the run.
    v->controles().FecIni->ponerValor(std::nullopt);
    enviar();
    ASSERT_EQ(avisador.mensajes.size(), 1u);
    EXPECT_EQ(avisador.mensajes[0], "La fecha inicial est\xE1 vac\xED" "a: indique una fecha.");
    EXPECT_FALSE(fs::exists(e.aplicacion() + "/comparacion21.txt"));
    EXPECT_TRUE(v->controles().Panel3->isHidden());
    v->controles().FecIni->ponerValor(plataforma::FechaHora{{2016, 1, 1}, {}});
    enviar();
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/comparacion21.txt"), "AB000001,05/01/2016,12.5,No encontrado\r\n");
}

TEST_F(EntradasMalas, UnaColumnaQueFaltaYUnaCarpetaSinArchivosNuevos) {
    // Dropping the total column makes reading the origin fail partway. The error is shown with the
    // base's path and the column's name, and the panel reports that no line was written.
    e.enOrigen({"ALTER TABLE FACTURAS_COMPRA DROP FACO_TOTAL"});
    enviar();
    ASSERT_EQ(avisador.mensajes.size(), 1u);
    EXPECT_EQ(avisador.mensajes[0].rfind("Se presento el siguiente error: Base de la compa\xF1\xED" "a de origen " +
                                             e.servidorOrigen() + "/datos/001/quorix.fdb: ",
                                         0),
              0u)
        << avisador.mensajes[0];
    EXPECT_NE(avisador.mensajes[0].find("FACO_TOTAL"), std::string::npos) << avisador.mensajes[0];
    // The status panel tells the run did not end.
    EXPECT_FALSE(v->controles().Panel3->isHidden());
    EXPECT_EQ(v->controles().LResultado->text(), QString::fromUtf8("No terminó: no se escribió ninguna línea."));
    // With the column back but empty, the origin amount field in the report is blank (",,"), and
    // no further box appears.
    e.enOrigen({"ALTER TABLE FACTURAS_COMPRA ADD FACO_TOTAL NUMERIC(15,2)"});
    enviar();
    EXPECT_EQ(avisador.mensajes.size(), 1u) << avisador.mensajes.back();
    EXPECT_EQ(prueba::contenido(e.aplicacion() + "/comparacion21.txt"), "AB000001,05/01/2016,,No encontrado\r\n");

    // Read through crear's lambda on the next run, so the report is attempted in /proc/self and
    // cannot be created. The result label goes back to "No terminó" instead of keeping the earlier
    // run's outcome.
    directorio = "/proc/self";  // takes no new files, whoever asks
    enviar();
    ASSERT_EQ(avisador.mensajes.size(), 2u);
    EXPECT_EQ(avisador.mensajes[1].rfind("No se pudo abrir el reporte /proc/self/comparacion21.txt: ", 0), 0u)
        << avisador.mensajes[1];
    EXPECT_EQ(v->controles().LResultado->text(), QString::fromUtf8("No terminó: no se escribió ninguna línea."));
}

}  // namespace
