#include "ctrlaccesoautorep/enomanejada.h"

#include "app/log_texto.h"
#include "ctrlaccesoautorep/traduccion.h"
#include "platform/motivos.h"
#include "platform/rutas.h"

namespace autorep::acceso {

ENoManejada::ENoManejada(app::Avisador& avisador, const plataforma::Regional& regional, const plataforma::Reloj& reloj,
                         std::function<std::string()> directorio, std::function<std::string()> usuario)
    : avisador_(avisador), regional_(regional), reloj_(reloj), directorio_(std::move(directorio)),
      usuario_(std::move(usuario)) {}

void ENoManejada::operator()(const std::string& mensaje, const std::string& original) const {
    anotar(mensaje, original);
    // A message already in the user's words is shown as it is; the
    // translation reads the engine's own texts.
    avisador_.mensaje(original.empty() ? traducirMensaje(mensaje) : mensaje);
}

void ENoManejada::anotar(const std::string& mensaje, const std::string& original) const {
    try {
        const auto ahora = reloj_.ahora();
        app::agregarRegistro(plataforma::rutaArchivo(directorio_(), "\\ERRORES.TXT"),
                             {plataforma::textoFecha(ahora.fecha, regional_), plataforma::textoHora(ahora.hora, regional_),
                              usuario_(), original.empty() ? mensaje : mensaje + " Texto original: " + original});
    } catch (...) {
        // The handler must not fail while it reports a failure: the record is lost.
    }
}

void ENoManejada::operator()(const std::exception& error) const {
    const auto* explicado = dynamic_cast<const plataforma::ErrorExplicado*>(&error);
    (*this)(error.what(), explicado ? explicado->original() : std::string());
}

}  // namespace autorep::acceso
