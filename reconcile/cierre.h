#pragma once
#include <string>

#include "reconcile/resumen.h"

namespace autorep::conciliacion {

// How a run ended, for the line that tells it.
enum class Final { Completa, Fallida, Detenida };

// One line for the user at the end of a run: "Listo: 13 líneas en
// comparacion21.txt — 9 iguales, 2 con otro importe, 2 no encontrados"; a
// run that read no audit row, failed or was stopped says so, with the lines
// its report kept.
std::string lineaDeCierre(const Resumen& resumen, Final final);

}  // namespace autorep::conciliacion
