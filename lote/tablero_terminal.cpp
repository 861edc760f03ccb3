/*
 * Shows the pairs in course as a live board on the terminal, and builds the revision's closing
 * table. TableroTerminal keeps the pairs in course in a list guarded by one mutex. empezar adds a
 * pair, avanzar updates its counts, avisar sets its message and terminar removes it. When the
 * output is a terminal, each change erases the lines drawn last and draws the list again;
 * otherwise only avisar writes anything, one plain line per message. tablaRevision turns a
 * finished revision into fixed-width text.
 */
#include "lote/tablero_terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "platform/cp1252.h"
#include "platform/sistema.h"
#include "platform/texto.h"
#include "reconcile/formato.h"
#include "reconcile/reglas.h"

namespace autorep::lote {

namespace {

using conciliacion::ParRevision;

// Output longer than the 512-byte buffer is cut to 511 bytes.
std::string formato(const char* patron, auto... valores) {
    char buf[512];
    std::snprintf(buf, sizeof buf, patron, valores...);
    return buf;
}

// A code or a message as the terminal may show it: no control characters.
std::string visible(const std::string& texto) { return plataforma::aSistema(plataforma::textoVisible(texto)); }

// Any phase other than the first two is shown as "escribiendo".
std::string nombreFase(conciliacion::Fase fase) {
    const char* nombre = fase == conciliacion::Fase::LeyendoAuditoria    ? "leyendo la auditoría"
                         : fase == conciliacion::Fase::BuscandoEnDestino ? "buscando en el destino"
                                                                         : "escribiendo";
    return plataforma::aSistema(plataforma::ansi(nombre));
}

}  // namespace

// Whether the output is a terminal is decided once; when it is not, no cursor escapes are ever
// written.
TableroTerminal::TableroTerminal(std::FILE* salida) : salida_(salida), terminal_(isatty(fileno(salida)) == 1) {}

TableroTerminal::EnCurso* TableroTerminal::buscar(const std::string& compania, std::int64_t tipo) {
    for (auto& e : enCurso_)
        if (e.compania == compania && e.tipo == tipo) return &e;
    return nullptr;
}

// Moves the cursor up over the lines last drawn and clears to the end of the screen, so the next
// drawing takes their place; this works only while dibujadas_ equals the lines actually printed.
void TableroTerminal::borrar() {
    if (dibujadas_ > 0) std::fprintf(salida_, "\x1b[%zuA\r\x1b[J", dibujadas_);
    dibujadas_ = 0;
}

void TableroTerminal::dibujar() {
    borrar();
    // A line that wrapped would leave the next redraw one line short.
    winsize ventana{};
    // One column short of the width, and 79 when the size cannot be read or is 0; a 120-column
    // window allows 119 letters.
    const std::size_t columnas =
        ioctl(fileno(salida_), TIOCGWINSZ, &ventana) == 0 && ventana.ws_col > 0 ? ventana.ws_col - 1 : 79;
    for (const auto& e : enCurso_) {
        const std::string cabeza = formato("%-4s tipo %-3lld ", visible(e.compania).c_str(), static_cast<long long>(e.tipo));
        std::string linea;
        if (e.total == 0) {
            // The audit rows arrive: their count is all there is to show.
            linea = cabeza + nombreFase(e.fase) + ": " + std::to_string(e.hechos) + " filas";
        } else {
            // With hechos 30 and total 120: 24*30/120 = 6 '#' and 18 '.'; the min keeps a count
            // above its total from overfilling the bar.
            const int ancho = 24, lleno = static_cast<int>(ancho * std::min(e.hechos, e.total) / e.total);
            linea = cabeza + formato("[%s%s] %zu/%zu %s", std::string(lleno, '#').c_str(),
                                     std::string(ancho - lleno, '.').c_str(), e.hechos, e.total, nombreFase(e.fase).c_str());
        }
        if (!e.aviso.empty()) linea += "  " + visible(e.aviso);
        // Counts letters rather than bytes: UTF-8 continuation bytes (10xxxxxx) are stepped over,
        // so a multibyte letter counts once and is never split.
        std::size_t corte = 0, letras = 0;
        while (corte < linea.size() && letras < columnas) {
            ++letras;
            do ++corte;
            while (corte < linea.size() && (static_cast<unsigned char>(linea[corte]) & 0xC0) == 0x80);
        }
        linea.resize(corte);
        std::fprintf(salida_, "%s\n", linea.c_str());
    }
    // One printed line per pair in course, matching what borrar will erase.
    dibujadas_ = enCurso_.size();
    std::fflush(salida_);
    ultimo_ = std::chrono::steady_clock::now();
}

void TableroTerminal::empezar(const std::string& compania, std::int64_t tipo) {
    const std::lock_guard<std::mutex> guarda(mutex_);
    // A new pair starts in the audit-reading phase with no counts and no message; buscar only ever
    // finds the first of two entries for the same pair.
    enCurso_.push_back({compania, tipo, conciliacion::Fase::LeyendoAuditoria, 0, 0, {}});
    if (terminal_) dibujar();
}

void TableroTerminal::avanzar(const std::string& compania, std::int64_t tipo, conciliacion::Fase fase, std::size_t hechos,
                              std::size_t total) {
    const std::lock_guard<std::mutex> guarda(mutex_);
    EnCurso* e = buscar(compania, tipo);
    // Progress for a pair not started, or already finished, is dropped.
    if (!e) return;
    e->fase = fase;
    e->hechos = hechos;
    e->total = total;
    // Redraws at most every 100 ms; counts stored in between appear at the next drawing. Off a
    // terminal progress prints nothing.
    if (terminal_ && std::chrono::steady_clock::now() - ultimo_ >= std::chrono::milliseconds(100)) dibujar();
}

void TableroTerminal::avisar(const std::string& compania, std::int64_t tipo, const std::string& texto) {
    const std::lock_guard<std::mutex> guarda(mutex_);
    if (EnCurso* e = buscar(compania, tipo)) e->aviso = texto;
    // A message redraws at once, ignoring the 100 ms limit; it stays on the pair's line until the
    // pair ends.
    if (terminal_) dibujar();
    else std::fprintf(salida_, "%s tipo %lld: %s\n", visible(compania).c_str(), static_cast<long long>(tipo),
                      visible(texto).c_str());
}

void TableroTerminal::terminar(const ParRevision& p) {
    const std::lock_guard<std::mutex> guarda(mutex_);
    // Removes every entry for the pair, duplicates included.
    std::erase_if(enCurso_, [&](const EnCurso& e) { return e.compania == p.compania && e.tipo == p.tipo; });
    if (terminal_) dibujar();
}

std::string tablaRevision(const conciliacion::Revision& v) {
    // Built in Windows-1252, one byte a letter, so the widths line up; each
    // column as wide as its widest cell. The destination company shares the
    // company's column when it differs ("001=002", as --compania-destino
    // writes it), the type its code and a short name, and headers and states
    // are short, so that ordinary counts keep the table within 100 columns.
    std::vector<std::vector<std::string>> filas = {{"compañía", "tipo", "estado", "filas", "lín.", "iguales", "dif.",
                                                    "faltan", "pend.", "dupl.", "sobran", "sin or.", "seg."}};
    for (auto& celda : filas[0]) celda = plataforma::ansi(celda);
    // Nine counts per row; the surplus shows "-" when deletions were not reviewed.
    auto cuentas = [](const conciliacion::Resumen& s) {
        return std::vector<std::string>{std::to_string(s.registros), std::to_string(s.lineas), std::to_string(s.iguales),
                                        std::to_string(s.diferentes), std::to_string(s.noEncontrados),
                                        std::to_string(s.pendientes), std::to_string(s.duplicados),
                                        s.borradosRevisados ? std::to_string(s.sobrantes) : "-", std::to_string(s.sinOrigen)};
    };
    // The codes right-aligned, so that the names start in one column.
    std::size_t digitos = 0;
    // The widest type code; with types 7 and 120, the codes become "  7" and "120".
    for (const auto& p : v.pares) digitos = std::max(digitos, std::to_string(p.tipo).size());
    for (const auto& p : v.pares) {
        // A pair carrying an error message shows as Error whatever its recorded state.
        const auto estado = !p.error.empty() ? ParRevision::Estado::Error : p.estado;
        std::string compania = plataforma::textoVisible(p.compania);
        if (p.companiaDestino != p.compania) compania += "=" + plataforma::textoVisible(p.companiaDestino);
        const std::string nombre(conciliacion::nombreCortoTipo(p.tipo));
        std::vector<std::string> fila = {
            compania,
            std::string(digitos - std::to_string(p.tipo).size(), ' ') + std::to_string(p.tipo) +
                (nombre.empty() ? "" : " " + plataforma::ansi(nombre)),
            estado == ParRevision::Estado::SinMovimientos ? plataforma::ansi("Sin movim.")
                                                          : std::string(conciliacion::nombreEstado(estado))};
        for (auto& c : cuentas(p.resumen)) fila.push_back(std::move(c));
        fila.push_back(formato("%.1f", p.segundos));
        filas.push_back(std::move(fila));
        // The earlier findings it checked again, with their own counts.
        if (p.arrastre) {
            // The carried-over row leaves company, state and seconds blank and puts "+ N
            // anteriores" under the type.
            std::vector<std::string> arrastre = {
                "", "+ " + plataforma::ansi(conciliacion::plural(p.arrastrados, "anterior", "anteriores")), ""};
            for (auto& c : cuentas(*p.arrastre)) arrastre.push_back(std::move(c));
            arrastre.push_back("");
            filas.push_back(std::move(arrastre));
        }
    }
    // Widths are byte counts, which equal letter counts only because the cells are still in
    // Windows-1252.
    std::vector<std::size_t> anchos(filas[0].size(), 0);
    for (const auto& f : filas)
        for (std::size_t c = 0; c < f.size(); ++c) anchos[c] = std::max(anchos[c], f[c].size());
    std::string r;
    for (const auto& f : filas) {
        std::string linea;
        for (std::size_t c = 0; c < f.size(); ++c) {
            const std::string relleno(anchos[c] - f[c].size(), ' ');
            // Codes and the state to the left, counts to the right.
            linea += (c > 0 ? " " : "") + (c < 3 ? f[c] + relleno : relleno + f[c]);
        }
        while (!linea.empty() && linea.back() == ' ') linea.pop_back();
        r += linea + "\n";
    }
    // Converted to the system encoding only now, after every width has been measured.
    return plataforma::aSistema(r);
}

}  // namespace autorep::lote
