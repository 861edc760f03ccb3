#pragma once
// What the benches share to time a run in this process: a clock in seconds,
// the median of some times, and a view of the run that shows nothing (the
// figure is the run's own work, not the drawing of its progress).
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "reconcile/corrida.h"

namespace autorep::bench {

inline double ahora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// 0 for no time at all.
inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class VistaMuda final : public conciliacion::VistaCorrida {
public:
    void mostrarEstado(const std::string&) override {}
    void ocultarEstado() override {}
    void iniciarProgreso(std::size_t) override {}
    void mostrarRegistro() override {}
    void ocultarRegistro() override {}
    void avanzar(const std::string&) override {}
    void avisarEspera(const std::string&) override {}
};

}  // namespace autorep::bench
