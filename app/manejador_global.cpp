/*
 * Keeps one error handler for the whole process and sends the exception in flight to it. If that
 * is not possible, the message goes to standard error.
 */
#include "app/manejador_global.h"

#include <cstdio>
#include <stdexcept>

#include "platform/motivos.h"

namespace autorep::app {

namespace {
ManejadorErrores& manejador() {
    // This is a function-local static, so it exists even before any install call.
    static ManejadorErrores m;
    return m;
}
}  // namespace

void instalarManejadorErrores(ManejadorErrores m) { manejador() = std::move(m); }

void reportarExcepcionActual() noexcept {
    std::string mensaje, original;
    try {
        // This rethrows the current exception, so it must be called while one is being handled.
        throw;
    } catch (const plataforma::ErrorExplicado& e) {
        mensaje = e.what();
        original = e.original();
    } catch (const std::exception& e) {
        mensaje = e.what();
    } catch (...) {
        mensaje = "Error desconocido";
    }
    try {
        if (manejador()) {
            manejador()(mensaje, original);
            return;
        }
    } catch (...) {
    }
    std::fprintf(stderr, "%s\n", mensaje.c_str());
}

}  // namespace autorep::app
