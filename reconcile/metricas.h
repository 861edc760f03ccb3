#pragma once
#include <optional>
#include <string>

#include "reconcile/revision.h"

// A revision for a monitor that scrapes rather than reads files: the
// Prometheus text format, as the node exporter's textfile collector reads
// it (no timestamps inside; the file is published whole).
namespace autorep::conciliacion {

struct Metricas {
    std::string origen, destino;  // the servers, the series' labels (Windows-1252)
    bool reverificacion = false;
    int estadoSalida = 0;
    std::optional<long long> finUtc;  // when it ended, seconds since 1970
    // The revision itself, when it ran (none when it could not begin).
    const Revision* revision = nullptr;
    // When the latest revision of these servers that completed (status 0, 1
    // or 3; not a re-check) ended, this one included: its age is what tells
    // a monitor that the nightly revision stopped running.
    std::optional<long long> finUltimaCompleta;
};

std::string textoMetricas(const Metricas& m);

}  // namespace autorep::conciliacion
