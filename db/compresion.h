#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Firebird's wire compression (zlib), asked for per connection when it
// attaches: it cuts the bytes of a narrow or slow link to a quarter, and
// costs both ends processor time a fast link does not repay.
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
// "[::1]"): the text before the colon that ends it. Empty for a local path
// ("/datos/...", "C:\datos\..."), which opens the database in embedded mode,
// with no wire to compress.
std::string servidorDeRuta(std::string_view ruta);
// Whether that server is this machine by its name: "localhost" or a loopback
// address (127.x.x.x, [::1]), with or without a port. Auto never compresses
// there, whatever a loaded machine's round trips say; a tunnel to another
// machine through a local port looks the same, and needs "si".
bool servidorLocal(std::string_view servidor);

// What this process measured of the link to a server: the shortest round
// trip seen, and the rate of a fetch of a known size when the round trips
// are short (a long round trip already decides).
struct MedidaEnlace {
    std::chrono::microseconds idaYVuelta{0};
    std::optional<double> megabits;
};

// A round trip this long makes a link slow (a VPN, another city); a fetch
// slower than this rate makes it narrow. A LAN answers in a fraction of a
// millisecond at a hundred megabits or more, the loopback in microseconds.
constexpr auto idaYVueltaLenta = std::chrono::milliseconds(2);
constexpr double megabitsEstrechos = 50;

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
    bool comprimida = false;        // asked of the server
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
