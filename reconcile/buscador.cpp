#include "reconcile/buscador.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "db/error_bd.h"
#include "db/sql.h"
#include "reconcile/ramas.h"

namespace autorep::conciliacion {

namespace {

// A bare value the rule writes into its query as it stands: a whole number
// the block can carry in a BIGINT.
bool entero(const std::string& s, std::int64_t* v = nullptr) {
    std::int64_t x = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), x);
    if (s.empty() || ec != std::errc{} || p != s.data() + s.size()) return false;
    if (v) *v = x;
    return true;
}

// A key's last value as the number a range of keys counts with: a quoted
// value of digits alone (at most 18, a BIGINT), whose successor is the next
// number written as wide; a bare value, the whole number the block reads.
std::optional<std::int64_t> numeroDeRango(const std::string& valor, bool citado) {
    std::int64_t n = 0;
    if (citado) {
        if (valor.empty() || valor.size() > 18) return std::nullopt;
        for (const char c : valor) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + (c - '0');
        }
        return n;
    }
    if (!entero(valor, &n) || n < 0 || n > 999999999999999999) return std::nullopt;
    return n;
}

// Whether key `b` follows key `a` in a range: the same values but the last,
// and the last the next number (quoted, as wide).
bool sigue(const std::vector<std::string>& a, const std::vector<std::string>& b, bool citado) {
    for (std::size_t v = 0; v + 1 < a.size(); ++v)
        if (a[v] != b[v]) return false;
    const auto x = numeroDeRango(a.back(), citado), y = numeroDeRango(b.back(), citado);
    return x && y && *y == *x + 1 && (!citado || a.back().size() == b.back().size());
}

// The block takes its keys packed in one text, each value as four digits of
// length and its bytes, and runs the rule's query once for each key in a
// loop: one short block serves any number of keys, and the server compiles
// it at once, where a block with the query written out for every key took it
// tens of milliseconds. Keys whose last values are consecutive numbers (an
// invoice and the next of one prefix) come as one range: the other values
// once, then R, the count in three digits, the width in two and the first
// number; the block writes each number of the range as the rule would (as
// wide, for a quoted value) and runs the same query for each.
// Each row it hands over holds the answers of up to `clavesPorFila` keys,
// since handing a row over costs the server more than a key's query: M (how
// many), then for each key, in the text's order, N (how many rows its query
// yields; NULL for one, the common case, since a NULL costs the wire one
// bit) and the first of those rows (NULLs when none).
std::string bloque(const PlantillaConsulta& p, const std::vector<std::string>& tipos) {
    const std::string texto = "VARCHAR(" + std::to_string(Buscador::bytesPorSentencia) + ") CHARACTER SET NONE";
    const std::size_t filas = Buscador::clavesPorFila;
    const std::size_t ultimo = p.citado.size() - 1;
    auto lugar = [](std::size_t j, const std::string& que) { return que + std::to_string(j); };
    std::string s = "EXECUTE BLOCK (S " + texto + " = ?, NK BIGINT = ?) RETURNS (M INTEGER";
    for (std::size_t j = 0; j < filas; ++j) {
        s += ", " + lugar(j, "N") + " INTEGER";
        for (std::size_t i = 0; i < tipos.size(); ++i) s += ", " + lugar(j, "C" + std::to_string(i) + "_") + " " + tipos[i];
    }
    s += ") AS DECLARE P INTEGER = 1; DECLARE L INTEGER; DECLARE K INTEGER = 0; DECLARE N INTEGER;"
         " DECLARE R INTEGER; DECLARE W INTEGER; DECLARE J INTEGER; DECLARE B BIGINT;";
    for (std::size_t v = 0; v < p.citado.size(); ++v)
        s += " DECLARE V" + std::to_string(v) +
             (p.citado[v] ? " VARCHAR(" + std::to_string(Buscador::largoMaximo) + ") CHARACTER SET NONE;" : " BIGINT;");
    for (std::size_t i = 0; i < tipos.size(); ++i)
        s += " DECLARE T" + std::to_string(i) + " " + tipos[i] + "; DECLARE F" + std::to_string(i) + " " + tipos[i] + ";";
    s += " BEGIN M = 0; WHILE (K < NK) DO BEGIN";
    auto leerValor = [&](std::size_t v) {
        const std::string valor = "SUBSTRING(S FROM P + 4 FOR L)";
        return " L = CAST(SUBSTRING(S FROM P FOR 4) AS INTEGER); V" + std::to_string(v) + " = " +
               (p.citado[v] ? valor : "CAST(" + valor + " AS BIGINT)") + "; P = P + 4 + L;";
    };
    for (std::size_t v = 0; v < ultimo; ++v) s += leerValor(v);
    const std::string vu = "V" + std::to_string(ultimo);
    s += " IF (SUBSTRING(S FROM P FOR 1) = 'R') THEN BEGIN R = CAST(SUBSTRING(S FROM P + 1 FOR 3) AS INTEGER);"
         " W = CAST(SUBSTRING(S FROM P + 4 FOR 2) AS INTEGER); B = CAST(SUBSTRING(S FROM P + 6 FOR W) AS BIGINT);"
         " P = P + 6 + W; END ELSE BEGIN R = 1; W = 0;" +
         leerValor(ultimo) + " END J = 0; WHILE (J < R) DO BEGIN IF (W > 0) THEN " + vu + " = " +
         (p.citado[ultimo] ? "LPAD(CAST(B + J AS VARCHAR(18)), W, '0')" : "B + J") + ";";
    std::string into = " INTO", primera;
    for (std::size_t i = 0; i < tipos.size(); ++i) {
        into += (i ? ", :T" : " :T") + std::to_string(i);
        primera += " F" + std::to_string(i) + " = T" + std::to_string(i) + ";";
    }
    std::string ninguna;
    for (std::size_t i = 0; i < tipos.size(); ++i) ninguna += " F" + std::to_string(i) + " = NULL;";
    s += " N = 0; FOR " + p.partes[0];
    for (std::size_t v = 0; v < p.citado.size(); ++v) s += ":V" + std::to_string(v) + p.partes[v + 1];
    s += into + " DO BEGIN N = N + 1; IF (N = 1) THEN BEGIN" + primera + " END END IF (N = 0) THEN BEGIN" + ninguna +
         " END\n";
    s += elegirPorMitades("M", filas, [&](std::size_t j) {
        std::string asignar = lugar(j, "N") + " = NULLIF(N, 1);";
        for (std::size_t i = 0; i < tipos.size(); ++i)
            asignar += " " + lugar(j, "C" + std::to_string(i) + "_") + " = F" + std::to_string(i) + ";";
        return asignar;
    });
    s += " M = M + 1; IF (M = " + std::to_string(filas) + ") THEN BEGIN SUSPEND; M = 0; END K = K + 1; J = J + 1; END";
    return s + " END IF (M > 0) THEN SUSPEND; END";
}

// One value as the block reads it.
void empaquetar(std::string& s, const std::string& valor) {
    const std::size_t n = valor.size();  // at most largoMaximo
    const char largo[4] = {static_cast<char>('0' + n / 1000 % 10), static_cast<char>('0' + n / 100 % 10),
                           static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
    s.append(largo, 4);
    s += valor;
}

}  // namespace

std::string PlantillaConsulta::referencia(const std::vector<std::string>& valores) const {
    std::string s = partes[0];
    for (std::size_t v = 0; v < citado.size(); ++v) s += (citado[v] ? bd::citar(valores[v]) : valores[v]) + partes[v + 1];
    return s;
}

std::string textoDeClaves(const std::vector<bool>& citado, const std::vector<const std::vector<std::string>*>& claves) {
    std::string texto;
    texto.reserve(Buscador::bytesPorSentencia);
    const std::size_t ultimo = citado.size() - 1;
    for (std::size_t i = 0; i < claves.size();) {
        const auto& clave = *claves[i];
        auto valor = [&](std::size_t v) {
            std::int64_t n = 0;
            if (citado[v]) empaquetar(texto, clave[v]);
            else if (entero(clave[v], &n)) empaquetar(texto, std::to_string(n));
        };
        for (std::size_t v = 0; v < ultimo; ++v) valor(v);
        std::size_t hasta = i + 1;
        while (hasta < claves.size() && hasta - i < 999 && sigue(*claves[hasta - 1], *claves[hasta], citado[ultimo])) ++hasta;
        if (hasta - i == 1) {
            valor(ultimo);
        } else {
            const std::string primero =
                citado[ultimo] ? clave[ultimo] : std::to_string(*numeroDeRango(clave[ultimo], false));
            char cabeza[8];
            std::snprintf(cabeza, sizeof cabeza, "R%03zu%02zu", hasta - i, primero.size());
            texto += cabeza;
            texto += primero;
        }
        i = hasta;
    }
    return texto;
}

Respuestas::Respuestas(std::size_t claves, std::size_t columnas) : columnas_(columnas), filas_(claves, -1) {
    valores_.redimensionar(claves * columnas);
}

Buscador::Buscador(bd::Conexion& conexion, PlantillaConsulta plantilla)
    : conexion_(conexion), plantilla_(std::move(plantilla)) {}

Buscador::~Buscador() = default;

bool Buscador::llevable(const std::vector<std::string>& clave) const {
    for (std::size_t v = 0; v < clave.size(); ++v) {
        // The rule's statement ends at a NUL, as C text does, and fails; the
        // block would carry the value whole and answer.
        if (clave[v].find('\0') != std::string::npos) return false;
        if (plantilla_.citado[v] ? clave[v].size() > largoMaximo : !entero(clave[v])) return false;
    }
    return bytesDe(clave) <= bytesPorSentencia;
}

std::size_t Buscador::bytesDe(const std::vector<std::string>& clave) {
    std::size_t n = 0;
    for (const auto& v : clave) n += 4 + v.size();
    return n;
}

Respuestas Buscador::buscar(const std::vector<std::vector<std::string>>& claves, const Interrupcion* interrupcion) {
    fallas_ = logradas_ = fallidas_ = 0;
    primerError_.reset();
    std::vector<std::size_t> aPreguntar;
    for (std::size_t k = 0; k < claves.size(); ++k)
        if (llevable(claves[k])) aPreguntar.push_back(k);
    // Keys of the same other values side by side, by their last value's
    // number, so that consecutive ones go as a range whatever order they
    // came in (two prefixes interleaved, say); the answers go by key.
    // Most stretches come in that order already, and are only checked.
    const bool citado = plantilla_.citado.back();
    std::vector<std::int64_t> numero(claves.size(), -1);  // -1: no number
    for (const std::size_t k : aPreguntar) numero[k] = numeroDeRango(claves[k].back(), citado).value_or(-1);
    const auto antes = [&](std::size_t a, std::size_t b) {
        const auto& x = claves[a];
        const auto& y = claves[b];
        for (std::size_t v = 0; v + 1 < x.size(); ++v)
            if (x[v] != y[v]) return x[v] < y[v];
        const std::int64_t nx = numero[a], ny = numero[b];
        if ((nx < 0) != (ny < 0)) return nx >= 0;
        if (nx >= 0 && citado && x.back().size() != y.back().size()) return x.back().size() < y.back().size();
        if (nx != ny) return nx < ny;
        if (x.back() != y.back()) return x.back() < y.back();
        return a < b;
    };
    if (!std::is_sorted(aPreguntar.begin(), aPreguntar.end(), antes))
        std::sort(aPreguntar.begin(), aPreguntar.end(), antes);
    if (!aPreguntar.empty() && !bloque_) {
        tipos_ = conexion_.describir(plantilla_.referencia(claves[aPreguntar.front()]));
        columnas_ = tipos_.size();
        bloque_ = conexion_.preparar(bloque(plantilla_, tipos_));
    }
    Respuestas r(claves.size(), columnas_);
    // As many keys in each statement as its text takes.
    for (std::size_t primero = 0; primero < aPreguntar.size();) {
        std::size_t cuantas = 0, bytes = 0;
        while (primero + cuantas < aPreguntar.size() && cuantas < clavesPorSentencia) {
            const std::size_t b = bytesDe(claves[aPreguntar[primero + cuantas]]);
            if (bytes + b > bytesPorSentencia) break;
            bytes += b;
            ++cuantas;
        }
        preguntarTramo(claves, aPreguntar, primero, cuantas, r, interrupcion);
        primero += cuantas;
    }
    return r;
}

void Buscador::preguntarTramo(const std::vector<std::vector<std::string>>& claves,
                              const std::vector<std::size_t>& aPreguntar, std::size_t primero, std::size_t cuantas,
                              Respuestas& r, const Interrupcion* interrupcion) {
    if (interrupcion) interrupcion->comprobar();
    std::vector<const std::vector<std::string>*> estas;
    for (std::size_t i = 0; i < cuantas; ++i) estas.push_back(&claves[aPreguntar[primero + i]]);
    std::string texto = textoDeClaves(plantilla_.citado, estas);
    try {
        const std::vector<bd::Parametro> parametros = {bd::Parametro::deTexto(std::move(texto)),
                                                       bd::Parametro::deEntero(static_cast<std::int64_t>(cuantas))};
        // The answers come in the keys' order, sixteen to a row.
        std::size_t respondidas = 0;
        bloque_->ejecutar(parametros, [&](const std::vector<bd::Valor>& fila) {
            const auto m = static_cast<std::size_t>(fila[0].comoEntero());
            for (std::size_t j = 0; j < m && j < clavesPorFila; ++j, ++respondidas) {
                if (respondidas >= cuantas) continue;
                const bd::Valor* respuesta = fila.data() + 1 + j * (1 + columnas_);
                const std::size_t k = aPreguntar[primero + respondidas];
                r.filas_[k] = respuesta[0].esNulo() ? 1 : respuesta[0].comoEntero();
                for (std::size_t c = 0; c < columnas_; ++c) r.valores_.poner(k * columnas_ + c, respuesta[1 + c]);
            }
        });
        for (std::size_t i = 0; i < cuantas; ++i)
            if (r.filas_[aPreguntar[primero + i]] < 0) r.filas_[aPreguntar[primero + i]] = 0;
        ++logradas_;
    } catch (const bd::ErrorBaseDatos& e) {
        if (interrupcion) interrupcion->comprobar();
        if (fallidas_++ == 0) primerError_ = e;
        // The query fails for some key (a number that is no number, ...):
        // halves are asked again until that key stands alone, and it is left
        // to the rule, which meets the error at its own row, if it asks.
        for (std::size_t i = 0; i < cuantas; ++i) r.filas_[aPreguntar[primero + i]] = -1;
        // Errors everywhere (a lost connection) are not chased key by key.
        if (cuantas == 1 || ++fallas_ > 64) return;
        preguntarTramo(claves, aPreguntar, primero, cuantas / 2, r, interrupcion);
        preguntarTramo(claves, aPreguntar, primero + cuantas / 2, cuantas - cuantas / 2, r, interrupcion);
    }
}

}  // namespace autorep::conciliacion
