/*
 * Reads the wall clock as a local date and time with milliseconds, and writes a FechaHora as ISO
 * 8601 text with the UTC offset that applied locally at that date. Both the seconds and the
 * milliseconds come from a single clock reading.
 */
#include "platform/reloj.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace autorep::plataforma {

FechaHora RelojSistema::ahora() const {
    using namespace std::chrono;
    const auto t = system_clock::now();
    const std::time_t segundos = system_clock::to_time_t(t);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &segundos);
#else
    localtime_r(&segundos, &local);
#endif
    // The milliseconds come from the same reading as the seconds, so the two parts agree.
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count() % 1000;
    // tm counts years from 1900 and months from 0, hence the offsets.
    return {{local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1), static_cast<unsigned>(local.tm_mday)},
            {static_cast<unsigned>(local.tm_hour), static_cast<unsigned>(local.tm_min),
             static_cast<unsigned>(local.tm_sec), static_cast<unsigned>(ms)}};
}

std::string textoIso8601(const FechaHora& m) {
    std::tm t{};
    t.tm_year = m.fecha.anio - 1900;
    t.tm_mon = static_cast<int>(m.fecha.mes) - 1;
    t.tm_mday = static_cast<int>(m.fecha.dia);
    t.tm_hour = static_cast<int>(m.hora.hora);
    t.tm_min = static_cast<int>(m.hora.minuto);
    t.tm_sec = static_cast<int>(m.hora.segundo);
    // -1 lets mktime decide daylight saving for the stored date itself, so the offset is the one
    // that held then.
    t.tm_isdst = -1;
    const std::time_t instante = std::mktime(&t);
    long desplazamiento = 0;
#ifdef _WIN32
    std::tm utc{};
    gmtime_s(&utc, &instante);
    utc.tm_isdst = t.tm_isdst;
    // Reading the instant's UTC fields as local time and subtracting gives the offset: UTC+2
    // yields 7200 s. isdst is copied so this second mktime adds no extra hour.
    desplazamiento = static_cast<long>(std::difftime(instante, std::mktime(&utc)));
#else
    std::tm local{};
    localtime_r(&instante, &local);
    desplazamiento = local.tm_gmtoff;
#endif
    // Example: -18000 s gives 300 minutes and "-05:00"; 19800 s gives "+05:30".
    const long minutos = (desplazamiento < 0 ? -desplazamiento : desplazamiento) / 60;
    // The milliseconds when there are any: revisions run one after another
    // within one second are still told apart.
    char fraccion[8] = "";
    // Zero milliseconds print no fraction; 7 prints ".007".
    if (m.hora.milisegundo) std::snprintf(fraccion, sizeof fraccion, ".%03u", m.hora.milisegundo % 1000);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02u:%02u:%02u%s%c%02ld:%02ld", m.fecha.anio, m.fecha.mes, m.fecha.dia,
                  m.hora.hora, m.hora.minuto, m.hora.segundo, fraccion, desplazamiento < 0 ? '-' : '+', minutos / 60,
                  minutos % 60);
    return buf;
}

}  // namespace autorep::plataforma
