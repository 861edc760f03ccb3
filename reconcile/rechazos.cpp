/*
 * Checks a run's inputs before it connects or writes anything, and builds the messages that name
 * the types a run can check. rechazarEntradas tests the inputs in a fixed order and throws
 * EntradaRechazada, tagged with the field at fault, on the first one that fails: the type must be
 * a whole number, the type must have a rule, the destination company must be present, both dates
 * must be given, and the start date must not be after the end date.
 */
#include "reconcile/rechazos.h"

#include "platform/cp1252.h"
#include "reconcile/corrida.h"
#include "reconcile/reglas.h"

namespace autorep::conciliacion {

namespace {

using plataforma::ansi;

// Keeps the order tiposConRegla gives.
std::string tiposConReglaEnPalabras() {
    std::vector<std::string> tipos;
    for (const auto t : tiposConRegla()) tipos.push_back(std::to_string(t));
    return ansi("Tipos con regla: ") + nombrarOpciones(tipos) + ".";
}

}  // namespace

std::string nombrarOpciones(const std::vector<std::string>& opciones) {
    constexpr std::size_t docena = 12;
    const std::size_t nombradas = std::min(opciones.size(), docena);
    std::string r;
    for (std::size_t i = 0; i < nombradas; ++i) {
        // The " y " goes only before the last name, and only when the whole list is shown. Three
        // options give "1, 11 y 13". With fifteen options, twelve are named, all joined by ", ",
        // and then " y 3 más" is added.
        if (i > 0) r += i + 1 == nombradas && opciones.size() <= docena ? " y " : ", ";
        r += opciones[i];
    }
    if (opciones.size() > docena) r += ansi(" y ") + std::to_string(opciones.size() - docena) + ansi(" más");
    return r;
}

std::string motivoSinRegla(std::int64_t tipo) {
    // Type 1 has no ReglaImporte but has the voucher rule, so it passes. An empty result means the
    // type can be reviewed.
    if (reglaImporte(tipo) || tipo == tipoComprobante) return {};
    return ansi("El tipo ") + std::to_string(tipo) + ansi(" no tiene regla de comparación: no se puede revisar. ") +
           tiposConReglaEnPalabras();
}

void rechazarEntradas(const EntradasCorrida& e) {
    // The type code goes into SQL and into a file name: only a whole number may.
    const auto tipo = tipoEntero(e.tipo);
    // This check comes first because motivoSinRegla needs an integer.
    if (!tipo)
        throw EntradaRechazada(Campo::Tipo, ansi("El tipo a revisar \"") + e.tipo + ansi("\" no es un número entero. ") +
                                                tiposConReglaEnPalabras());
    if (const std::string motivo = motivoSinRegla(*tipo); !motivo.empty()) throw EntradaRechazada(Campo::Tipo, motivo);
    if (e.companiaDestino.empty())
        throw EntradaRechazada(Campo::CompaniaDestino,
                               ansi("Falta la compañía destino: escriba su código, el de la carpeta de su base en el "
                                    "servidor de destino."));
    if (!e.desde) throw EntradaRechazada(Campo::FechaInicial, ansi("La fecha inicial está vacía: indique una fecha."));
    if (!e.hasta) throw EntradaRechazada(Campo::FechaFinal, ansi("La fecha final está vacía: indique una fecha."));
    // Equal dates pass. Reversed dates are charged to the start field.
    if (e.hasta->fecha < e.desde->fecha)
        throw EntradaRechazada(Campo::FechaInicial,
                               ansi("La fecha inicial es posterior a la fecha final: no habría nada que revisar."));
}

}  // namespace autorep::conciliacion
