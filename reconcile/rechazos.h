#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// What a run refuses before it connects or writes anything: inputs that would
// check nothing (a type without a rule, reversed dates) or reach no database
// (no destination company). Both programs refuse the same things with the
// same words; the window puts the focus on the field at fault.
namespace autorep::conciliacion {

struct EntradasCorrida;

// The field a refusal is about.
enum class Campo { Tipo, CompaniaOrigen, CompaniaDestino, FechaInicial, FechaFinal };

class EntradaRechazada : public std::runtime_error {
public:
    EntradaRechazada(Campo campo, const std::string& mensaje) : std::runtime_error(mensaje), campo_(campo) {}
    Campo campo() const { return campo_; }

private:
    Campo campo_;
};

// The valid choices named in a message: all of them up to a dozen ("001, 002
// y 003"), else the first dozen and how many more.
std::string nombrarOpciones(const std::vector<std::string>& opciones);

// Why the type cannot be reviewed (it has no comparison rule, so its run
// would look nothing up and pass), naming the types that have one; empty
// when it can.
std::string motivoSinRegla(std::int64_t tipo);

// Raises EntradaRechazada for the first input the run refuses; the type code
// must be a whole number with a rule, the destination company not empty, and
// both dates given, the start not after the end.
void rechazarEntradas(const EntradasCorrida& entradas);

}  // namespace autorep::conciliacion
