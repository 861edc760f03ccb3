#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Firebird's wire compression (zlib), asked for per connection when it
// attaches: it cuts a run's bytes to a quarter, and costs both ends
// processor time that only a narrow link repays.
namespace autorep::bd {

enum class Compresion : std::uint8_t { Auto, Si, No };

// "auto", "si" (or "sí"), "no", in any letter case; nothing otherwise.
std::optional<Compresion> leerCompresion(std::string_view texto);
const char* textoCompresion(Compresion c);

// The choice of the connections whose parameter "Compresion" says none
// (the program's option or registry value); auto when never set.
void ponerCompresionPorDefecto(Compresion c);
Compresion compresionPorDefecto();

// The server a database path goes through ("srv2", "10.0.0.5/3051",
// "[::1]"): the text before the colon that ends it; for inet://equipo:puerto/
// the same "equipo/puerto", and for named pipes "\\\\equipo". Empty for a local path
// ("/datos/...", "C:\datos\..."), which opens the database in embedded mode,
// with no wire to compress.
std::string servidorDeRuta(std::string_view ruta);
// Whether that server is this machine by its name: "localhost" or a loopback
// address (127.x.x.x, [::1]), with or without a port, or the local pipe "\\\\.". Auto never compresses
// there, whatever a loaded machine's round trips say; a tunnel to another
// machine through a local port looks the same, and needs "si".
bool servidorLocal(std::string_view servidor);

// What this process measured of the link to a server: its round trip, and
// the rate of a fetch of a known size (nothing when that failed).
struct MedidaEnlace {
    std::chrono::microseconds idaYVuelta{0};
    std::optional<double> megabits;
    // The fetch took no longer than the round trip measured before it: its
    // bytes cost the link nothing that can be told from the jitter, which
    // makes it wide, though by no figure.
    bool sinDemora = false;
};

// A fetch slower than this rate makes a link narrow: the run's bytes would
// then take longer on the wire than the run takes without it, and
// compression pays. A long round trip alone does not: over a wide link far
// away, compression cost the measured runs more processor time than it saved
// in fetches. A LAN carries a hundred megabits or more, the loopback more
// still. Without a rate, a round trip this long makes a link slow, and
// compressed.
constexpr double megabitsEstrechos = 50;
constexpr auto idaYVueltaLenta = std::chrono::milliseconds(2);

// Whether auto asks for compression over such a link, and why (Spanish).
struct Decision {
    bool comprimir = false;
    std::string motivo;
};
Decision decidirCompresion(const MedidaEnlace& m);

// Per server, what the connections to it asked for and whether the server
// took it: for --estadisticas.
struct EleccionCompresion {
    std::string servidor;
    Compresion pedida = Compresion::Auto;
    bool comprimida = false;        // asked of the server by a connection
    std::string motivo;             // why, in Spanish
    std::optional<bool> aceptada;   // what the server said, when asked
};
std::vector<EleccionCompresion> eleccionesCompresion();
// One line per server, "compresion <servidor>: ...", for standard error.
std::string textoElecciones(const std::vector<EleccionCompresion>& elecciones);

// Where a notice goes when auto turns compression on for a server, and when
// a server does not take the compression asked of it (the error log). None
// when empty. Called from any thread that connects.
void ponerAvisoCompresion(std::function<void(const std::string&)> aviso);

// The state kept for the process; for tests, which measure afresh.
void olvidarEnlaces();

namespace detalle {

// What a connection to `servidor` asked for `pedida` does: compress or not,
// and whether it must measure the link first (the first connection of auto
// to a server not yet measured attaches without and measures).
struct Plan {
    bool comprimir = false;
    bool medir = false;
    bool preguntarAceptacion = false;  // the first compressed connection asks the server
};
Plan planear(const std::string& servidor, Compresion pedida);
void anotarMedida(const std::string& servidor, Compresion pedida, const MedidaEnlace& m);
void anotarIdaYVuelta(const std::string& servidor, std::chrono::microseconds idaYVuelta);
void anotarAceptacion(const std::string& servidor, Compresion pedida, bool aceptada);

}  // namespace detalle

}  // namespace autorep::bd
