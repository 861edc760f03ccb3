#include "principalautorep/principalautorep.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QResizeEvent>
#include <QTimer>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

#include "app/inicio.h"
#include "app/manejador_global.h"
#include "ctrlaccesoautorep/faccesoautorep.h"
#include "ctrlaccesoautorep/texto_qt.h"
#include "db/compresion.h"
#include "platform/cp1252.h"
#include "platform/sistema.h"
#include "reconcile/cierre.h"
#include "reconcile/corrida.h"
#include "ui_principalautorep.h"

static void iniciarRecursosPrincipal() { Q_INIT_RESOURCE(recursos_principal); }

namespace autorep::principal {

using acceso::aPantalla;
using acceso::dePantalla;

Tfprincipalautorep::Tfprincipalautorep(EntornoPrincipal entorno, QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::Tfprincipalautorep>()),
      entorno_(std::move(entorno)),
      eNoManejada_(entorno_.avisador, entorno_.regional, entorno_.reloj, entorno_.directorio,
                   [this] { return valores_.UsuarioOrigen; }) {
    iniciarRecursosPrincipal();
    ui->setupUi(this);
    setAttribute(Qt::WA_QuitOnClose);
    ui->SpeedButton1->setIcon(acceso::iconoTransparente(":/principal/imagenes/enviar.png"));
    ui->SpeedButton2->setIcon(acceso::iconoTransparente(":/principal/imagenes/cancelar.png"));
    acceso::ajustarEtiquetas(this);
    ui->Label5->move(531 - ui->Label5->width(), 1);
    ui->FecIni->aplicarRegional(entorno_.regional);
    ui->FecFin->aplicarRegional(entorno_.regional);
    ui->Panel3->raise();
    lugarPanelEstado_ = ui->Panel3->geometry();

    configurarConexionCompania(DbCia);
    configurarConexionCompania(DBEnvio);
    DbGeneral.ponerParametro("SQLDialect", "3");

    connect(ui->SerOri1, &QLineEdit::textChanged, this, [this] { app::protegido([this] { SerOri1Change(); }); });
    connect(ui->LCiaOri, &SelectorCompania::textoCambiado, this, [this] { app::protegido([this] { LCiaOriChange(); }); });
    connect(ui->SpeedButton1, &QToolButton::clicked, this, [this] { app::protegido([this] { SpeedButton1Click(); }); });
    connect(ui->SpeedButton2, &QToolButton::clicked, this, [this] { app::protegido([this] { SpeedButton2Click(); }); });
    connect(ui->BAbrirReporte, &QPushButton::clicked, this, [this] { app::protegido([this] { abrirReporte(); }); });

    FormCreate();
    ui->LCiaOri->setFocus();
}

Tfprincipalautorep::~Tfprincipalautorep() {
    bd::ponerAvisoCompresion({});
    app::instalarManejadorErrores({});
}

void Tfprincipalautorep::FormCreate() {
    app::instalarManejadorErrores(
        [this](const std::string& mensaje, const std::string& original) { eNoManejada_(mensaje, original); });
    // What auto turned on, and what a server did not take, is a record of
    // the error log, written from this thread: it may come from a lookup
    // thread, and the application directory is asked of the registry here.
    bd::ponerAvisoCompresion([this](const std::string& mensaje) {
        QMetaObject::invokeMethod(this, [this, mensaje] { eNoManejada_.anotar(mensaje); }, Qt::QueuedConnection);
    });
    PrimeraActivacion = true;
    const auto rango = app::rangoDelMesActual(entorno_.reloj);
    ui->FecIni->ponerValor(rango.inicio);
    ui->FecFin->ponerValor(rango.fin);
}

void Tfprincipalautorep::activar() {
    app::protegido([this] { FormActivate(); });
}

bool Tfprincipalautorep::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) activar();
    return QWidget::event(e);
}

void Tfprincipalautorep::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Where the platform sends no activation (no window manager), the first
    // show stands in for it; the start-up work still runs once.
    if (PrimeraActivacion)
        QTimer::singleShot(0, this, [this] { activar(); });
}

void Tfprincipalautorep::FormActivate() {
    if (!PrimeraActivacion) return;
    PrimeraActivacion = false;
    const auto& argumentos = entorno_.argumentos;
    const bool lineaDeComandos = !argumentos[3].empty();
    if (lineaDeComandos) {
        valores_ = app::ingresarPorArgumentos(DbGeneral, argumentos);
        Ingresado = true;
    } else {
        acceso::Tfaccesoautorep dialogo(
            {DbGeneral, valores_, entorno_.directorio,
             [this](const std::string& m, const std::string& original) { eNoManejada_(m, original); },
             entorno_.terminar},
            this);
        if (dialogo.exec() == QDialog::Accepted) {
            Ingresado = true;
        } else {
            entorno_.terminar();
            return;
        }
    }
    if (Ingresado) {
        Ingresado = false;
        ui->SerOri1->setText(aPantalla(valores_.ServidorOrigen));
        if (lineaDeComandos) {
            ui->LCiaOri->ponerClave(argumentos[3]);
            // A code with no row in COMPANIA: the user is told which there are.
            if (companias_.abierta() && !companias_.buscar(argumentos[3])) {
                rechazar(conciliacion::Campo::CompaniaOrigen,
                         companiaInexistente(companias_, argumentos[3], app::rutaGeneral(valores_.ServidorOrigen)));
                return;
            }
            SpeedButton1Click();
        }
    }
}

void Tfprincipalautorep::SerOri1Change() {
    companias_.abrir(DbGeneral);
    ui->LCiaOri->ponerFilas(companias_.filas());
}

void Tfprincipalautorep::LCiaOriChange() {
    if (ui->LCiaOri->textoMostrado().empty()) return;
    const auto agencias = conectarCompania(DbCia, valores_, ui->LCiaOri->clave());
    ui->CboAgencia->clear();
    ui->CboAgencia->addItem("Todas");
    for (const auto& a : agencias) ui->CboAgencia->addItem(aPantalla(a));
    ui->CboAgencia->setCurrentIndex(0);
}

namespace {

// The message boxes a run asks for while it works are held here and shown
// once it has returned: while it works the window drops the input that a
// modal box would need to close, and a box shown there could never be
// dismissed.
class AvisosDiferidos final : public app::Avisador {
public:
    void mensaje(const std::string& texto) override { avisos_.push_back({false, texto}); }
    void informacion(const std::string& texto) override { avisos_.push_back({true, texto}); }
    void mostrar(app::Avisador& avisador) {
        for (const auto& [informacion, texto] : std::exchange(avisos_, {})) {
            if (informacion) avisador.informacion(texto);
            else avisador.mensaje(texto);
        }
    }

private:
    std::vector<std::pair<bool, std::string>> avisos_;
};

}  // namespace

void Tfprincipalautorep::SpeedButton1Click() {
    // A run never starts while another one works.
    if (corriendo_) return;
    AvisosDiferidos avisos;
    std::optional<Rechazo> rechazo;
    try {
        rechazo = correr(avisos);
    } catch (...) {
        avisos.mostrar(entorno_.avisador);
        throw;
    }
    // Input flows again: the boxes can be answered, and a termination signal
    // ends the program even while one of them waits.
    if (interrupcion().pedida()) return;
    avisos.mostrar(entorno_.avisador);
    if (rechazo) rechazar(rechazo->campo, rechazo->mensaje);
}

std::optional<Tfprincipalautorep::Rechazo> Tfprincipalautorep::correr(app::Avisador& avisador) {
    corriendo_ = true;
    // While the run works the window hears only "Cancelar" and the close box.
    qApp->installEventFilter(this);
    // However the run ends, a stop asked for while it worked ends the program:
    // the run may have returned or failed before its next check heard it.
    struct Fin {
        Tfprincipalautorep& ventana;
        ~Fin() {
            qApp->removeEventFilter(&ventana);
            ventana.corriendo_ = false;
            if (ventana.cerrarAlTerminar_) ventana.close();
            if (ventana.interrupcion().pedida()) ventana.entorno_.terminar();
        }
    } fin{*this};
    // The outcome of the run before goes: this one tells its own.
    limpiarResultado();

    const conciliacion::EntradasCorrida entradas{ui->LCiaOri->textoMostrado(),
                                                 dePantalla(ui->CiaDes->text()),
                                                 dePantalla(ui->NroOp->text()),
                                                 ui->FecIni->valor(),
                                                 ui->FecFin->valor(),
                                                 valores_.ServidorDestino,
                                                 valores_.UsuarioDestino,
                                                 valores_.ClaveDestino};
    conciliacion::EntornoCorrida entorno{entorno_.regional, entorno_.reloj, entorno_.directorio, avisador,
                                         *this, &interrupcion()};
    using conciliacion::Final;
    conciliacion::Resumen resumen;
    try {
        conciliacion::ejecutarCorrida(DbCia, DBEnvio, entradas, entorno, resumen);
    } catch (const conciliacion::EntradaRechazada& rechazo) {
        return Rechazo{rechazo.campo(), rechazo.what()};
    } catch (const conciliacion::CorridaInterrumpida&) {
        // Not an error to show: the program was asked to end.
        corridaInterrumpida_ = true;
        mostrarResultado(conciliacion::lineaDeCierre(resumen, Final::Detenida), resumen.reporte);
        return std::nullopt;
    } catch (const conciliacion::ErrorDestino& error) {
        // No such company on the destination server: the code typed is at fault.
        if (error.companiaDesconocida()) return Rechazo{conciliacion::Campo::CompaniaDestino, error.what()};
        mostrarResultado(conciliacion::lineaDeCierre(resumen, Final::Fallida), resumen.reporte);
        throw;
    } catch (const std::exception&) {
        // The unhandled-error handler shows and logs why, once the run is over.
        mostrarResultado(conciliacion::lineaDeCierre(resumen, Final::Fallida), resumen.reporte);
        throw;
    }
    if (resumen.fin == conciliacion::Resumen::Fin::SinCompania) {
        ui->LCiaOri->setFocus();
        return std::nullopt;
    }
    mostrarResultado(conciliacion::lineaDeCierre(resumen, Final::Completa), resumen.reporte);
    return std::nullopt;
}

void Tfprincipalautorep::rechazar(conciliacion::Campo campo, const std::string& mensaje) {
    entorno_.avisador.mensaje(mensaje);
    using conciliacion::Campo;
    QWidget* culpable = campo == Campo::Tipo              ? static_cast<QWidget*>(ui->NroOp)
                        : campo == Campo::CompaniaDestino ? static_cast<QWidget*>(ui->CiaDes)
                        : campo == Campo::FechaInicial    ? static_cast<QWidget*>(ui->FecIni)
                        : campo == Campo::FechaFinal      ? static_cast<QWidget*>(ui->FecFin)
                                                          : static_cast<QWidget*>(ui->LCiaOri);
    culpable->setFocus();
}

void Tfprincipalautorep::mostrarResultado(const std::string& linea, const std::string& reporte) {
    reporte_ = reporte;
    auto* panel = ui->Panel3;
    panel->ponerTitulo({});
    ui->ProgressBar1->setVisible(false);
    ui->LResultado->setText(aPantalla(linea));
    ui->LResultado->setToolTip(aPantalla(reporte));
    ui->LResultado->setVisible(true);
    const bool hayReporte = !reporte.empty() && plataforma::existe(reporte);
    ui->BAbrirReporte->setToolTip(aPantalla(reporte));
    ui->BAbrirReporte->setVisible(hayReporte);
    // The panel stays over the rows it covers while a run works, the agency
    // and the last update, but below the company picker, which the user may
    // want again; it grows to hold the whole line and the button, never over
    // the buttons.
    const int ancho = panel->width() - 16;
    const int alto = ui->LResultado->heightForWidth(ancho);
    ui->LResultado->setGeometry(8, 6, ancho, alto);
    int fondo = 6 + alto;
    if (hayReporte) {
        ui->BAbrirReporte->move(8, fondo + 4);
        fondo += 4 + ui->BAbrirReporte->height();
    }
    const int arriba = ui->LCiaOri->mapTo(this, QPoint(0, ui->LCiaOri->height())).y() + 2;
    const int maximo = ui->Panel1->mapTo(this, QPoint(0, ui->Panel1->height())).y() - arriba;
    panel->setGeometry(lugarPanelEstado_.x(), arriba, lugarPanelEstado_.width(),
                       std::min(maximo, std::max(lugarPanelEstado_.height(), fondo + 6)));
    panel->setVisible(true);
    panel->raise();
    repintar();
}

void Tfprincipalautorep::limpiarResultado() {
    reporte_.clear();
    ui->LResultado->setVisible(false);
    ui->BAbrirReporte->setVisible(false);
    ui->ProgressBar1->setVisible(true);
    ui->Panel3->setGeometry(lugarPanelEstado_);
    ui->Panel3->setVisible(false);
}

void Tfprincipalautorep::abrirReporte() {
    if (reporte_.empty()) return;
    const bool abierto = entorno_.abrirArchivo ? entorno_.abrirArchivo(reporte_)
                                               : QDesktopServices::openUrl(QUrl::fromLocalFile(aPantalla(reporte_)));
    if (!abierto)
        entorno_.avisador.mensaje(plataforma::ansi("No se pudo abrir el reporte ") + reporte_ +
                                  plataforma::ansi(" con el visor del sistema: ábralo desde su carpeta."));
}

void Tfprincipalautorep::alPedirTerminacion() {
    // A run hears the stop itself and ends the program when it has cleaned up.
    if (corriendo_) return;
    entorno_.terminar();
}

void Tfprincipalautorep::SpeedButton2Click() { close(); }

void Tfprincipalautorep::closeEvent(QCloseEvent* e) {
    if (!corriendo_) {
        QWidget::closeEvent(e);
        return;
    }
    // The run stops at its next row or statement, as on a termination signal,
    // and the window closes once it has cleaned up.
    e->ignore();
    cerrarAlTerminar_ = true;
    interrupcion().pedir();
}

bool Tfprincipalautorep::eventFilter(QObject* objeto, QEvent* e) {
    const bool entrada = e->isInputEvent() || e->type() == QEvent::Shortcut || e->type() == QEvent::ShortcutOverride;
    if (!corriendo_ || !entrada) return false;
    const bool raton = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                       e->type() == QEvent::MouseMove;
    if (raton && objeto == ui->SpeedButton2) return false;
    // The platform's window hands its input on to the widgets, judged here in
    // turn; what any other widget would get is dropped, not kept for later.
    return objeto->isWidgetType();
}

void Tfprincipalautorep::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int ancho = e->size().width();
    const int alto = e->size().height();
    ui->Panel2->setGeometry(0, alto - 60, ancho, 60);
    ui->Panel1->setGeometry(0, 0, ancho, alto - 60);
}

void Tfprincipalautorep::repintar() {
    // The pending updates draw at once what changed, and only that (a whole
    // window's repaint costs some milliseconds over X); input is let through
    // to the event filter, which keeps only a close.
    QApplication::processEvents();
    ultimoRepintado_.restart();
}

void Tfprincipalautorep::mostrarEstado(const std::string& titulo) {
    ui->Panel3->ponerTitulo(aPantalla(titulo));
    ui->Panel3->setVisible(true);
    ui->Panel3->raise();
    repintar();
}

void Tfprincipalautorep::ocultarEstado() {
    ui->Panel3->setVisible(false);
    repintar();
}

void Tfprincipalautorep::iniciarProgreso(std::size_t total) {
    ui->ProgressBar1->setMaximum(static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
    ui->ProgressBar1->setMinimum(0);
    ui->ProgressBar1->setValue(0);
    escritas_ = 0;
}

void Tfprincipalautorep::conocerTotal(std::size_t total, std::size_t hechos) {
    ui->ProgressBar1->setRange(0, static_cast<int>(std::min<std::size_t>(total, INT_MAX)));
    ui->ProgressBar1->setValue(static_cast<int>(std::min<std::size_t>(hechos, INT_MAX)));
}

void Tfprincipalautorep::mostrarRegistro() { ui->Edit1->setVisible(true); }

void Tfprincipalautorep::ocultarRegistro() {
    // The last row's text and the whole bar, as a run row by row leaves them.
    if (escritas_ > 0) mostrarAvance();
    ui->Edit1->setVisible(false);
}

void Tfprincipalautorep::avisarEspera(const std::string& reporte) {
    // The panel holds a short caption; the record box, the file, its name in sight.
    ui->Panel3->ponerTitulo(QString::fromUtf8("Otra corrida usa el reporte: esperando ... "));
    ui->Edit1->setText(aPantalla(reporte));
    ui->Edit1->end(false);
    repintar();
}

void Tfprincipalautorep::fase(conciliacion::Fase fase, std::size_t hechos, std::size_t total) {
    using conciliacion::Fase;
    if (fase == Fase::Escribiendo) return;  // the bar of the lines follows
    // While the audit rows arrive their count is unknown: the bar says the
    // run is busy; the destination's lookups then move it.
    const int maximo = static_cast<int>(std::min<std::size_t>(total, INT_MAX));
    if (ui->ProgressBar1->maximum() != maximo) ui->ProgressBar1->setRange(0, maximo);
    if (maximo > 0) ui->ProgressBar1->setValue(static_cast<int>(std::min<std::size_t>(hechos, INT_MAX)));
    if (tocaRepintar()) repintar();
}

void Tfprincipalautorep::avanzar(const std::string& textoRegistro) {
    // A row costs the run a few microseconds; the bar and the record text
    // cost the screen far more (a bar repaints itself at once on every step
    // it can show, over the X connection), so they follow the rows only when
    // the window is drawn, about twenty times a second: faster than that
    // nobody sees it.
    ++escritas_;
    registroActual_ = textoRegistro;  // a short text: no allocation
    // The first line shows at once, the others with the next redraw.
    if (escritas_ > 1 && !tocaRepintar()) return;
    mostrarAvance();
    repintar();
}

bool Tfprincipalautorep::tocaRepintar() const {
    return !ultimoRepintado_.isValid() || ultimoRepintado_.elapsed() >= 50;
}

void Tfprincipalautorep::mostrarAvance() {
    ui->Edit1->setText(aPantalla(registroActual_));
    // A busy bar (no total yet) moves by itself; its value is kept for when the total comes.
    const int valor = static_cast<int>(std::min<std::size_t>(escritas_, INT_MAX));
    if (ui->ProgressBar1->maximum() > 0) ui->ProgressBar1->setValue(std::min(valor, ui->ProgressBar1->maximum()));
}

}  // namespace autorep::principal
