/*
 * Exact decimal arithmetic on a 128-bit mantissa and a scale that counts the digits after the
 * point. Values enter from column values (de) or from text (leer, leerTolerancia). mas and menos
 * first bring both operands to the larger scale through igualarEscalas, and they return nothing
 * rather than wrap when a result would not fit. comparar uses menos and falls back to comparing
 * part by part when the difference does not fit. Total adds amounts through mas and records in
 * exacto whether any value was lost.
 */
#include "reconcile/decimal.h"

#include <cmath>
#include <cstdio>

namespace autorep::conciliacion {

namespace {

// leer refuses more fraction digits than this, so a scale read from text keeps potenciaDeDiez
// within __int128, whose largest power of ten is 10^38.
constexpr int escalaMaxima = 30;

// Plain repeated multiplication with no overflow check: n must stay at 38 or below for the result
// to fit.
__int128 potenciaDeDiez(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

}  // namespace

std::optional<Decimal> Decimal::de(const bd::Valor& v) {
    using T = bd::Valor::Tipo;
    switch (v.tipo()) {
        // The column's scale, negated, becomes the count of fraction digits: a stored 12345 with
        // v.escala() of -2 gives Decimal(12345, 2), read as 123.45.
        case T::Entero: return Decimal(v.entero(), -v.escala());
        case T::Real: {
            const double x = v.real();
            // Below 1e20, "%.9f" prints at most 20 integer digits and 9 fraction digits, 29 in
            // all, which is within the 36 digits leer accepts.
            if (!std::isfinite(x) || std::fabs(x) >= 1e20) return std::nullopt;
            // Nine decimals hold every amount a floating column can carry exactly enough.
            char buf[64];
            // For example, 0.1 prints as "0.100000000" and is read as mantissa 100000000 at scale
            // 9; texto later drops the trailing zeros.
            std::snprintf(buf, sizeof buf, "%.9f", x);
            return leer(buf);
        }
        default: return std::nullopt;
    }
}

std::optional<Decimal> Decimal::leer(std::string_view s, std::string_view separador) {
    bool negativo = false;
    // At most one leading sign. A lone "-" leaves no digits, so cifras stays 0 and the text is
    // refused.
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negativo = s.front() == '-';
        s.remove_prefix(1);
    }
    __int128 m = 0;
    int escala = 0, cifras = 0;
    bool enFraccion = false;
    for (std::size_t i = 0; i < s.size();) {
        // The separator is taken only once. A second one falls through to the digit test and
        // fails. For example, "3,25" with "," gives m = 325 at scale 2.
        if (!enFraccion && !separador.empty() && s.substr(i, separador.size()) == separador) {
            enFraccion = true;
            i += separador.size();
            continue;
        }
        const char c = s[i++];
        if (c < '0' || c > '9') return std::nullopt;
        // With at most 36 digits, m stays below 10^36, so m * 10 + digit cannot overflow __int128.
        if (++cifras > 36) return std::nullopt;
        m = m * 10 + (c - '0');
        if (enFraccion) ++escala;
    }
    // Refuses texts without digits, such as "" or ".". "5." is accepted as 5 at scale 0.
    if (cifras == 0 || escala > escalaMaxima) return std::nullopt;
    return Decimal(negativo ? -m : m, escala);
}

bool Decimal::igualarEscalas(Decimal& a, Decimal& b) {
    // Only the operand with fewer decimals is rescaled: 1.5 (15, scale 1) against 0.25 becomes 150
    // at scale 2. On overflow neither operand is touched.
    Decimal& menor = a.escala_ < b.escala_ ? a : b;
    const int escala = std::max(a.escala_, b.escala_);
    const __int128 factor = potenciaDeDiez(escala - menor.escala_);
    __int128 m;
    if (__builtin_mul_overflow(menor.mantisa_, factor, &m)) return false;
    menor = Decimal(m, escala);
    return true;
}

std::optional<Decimal> Decimal::mas(const Decimal& otro) const {
    // Works on copies, so both operands keep their own scales; 1.5 plus 0.25 gives 175 at scale 2.
    Decimal a = *this, b = otro;
    __int128 m;
    if (!igualarEscalas(a, b) || __builtin_add_overflow(a.mantisa_, b.mantisa_, &m)) return std::nullopt;
    return Decimal(m, a.escala_);
}

std::optional<Decimal> Decimal::menos(const Decimal& otro) const {
    Decimal a = *this, b = otro;
    __int128 m;
    if (!igualarEscalas(a, b) || __builtin_sub_overflow(a.mantisa_, b.mantisa_, &m)) return std::nullopt;
    return Decimal(m, a.escala_);
}

Decimal Decimal::absoluto() const { return Decimal(mantisa_ < 0 ? -mantisa_ : mantisa_, escala_); }

int Decimal::comparar(const Decimal& otro) const {
    if (const auto d = menos(otro)) return d->mantisa_ < 0 ? -1 : d->mantisa_ > 0 ? 1 : 0;
    // At the ends of the range the scales cannot be matched: compare the
    // signs, then the integer parts, then the fractions, each of which fits.
    const int signo = (mantisa_ > 0) - (mantisa_ < 0), otroSigno = (otro.mantisa_ > 0) - (otro.mantisa_ < 0);
    if (signo != otroSigno) return signo < otroSigno ? -1 : 1;
    // The signs are equal here, so truncating division orders the integer parts correctly. Each
    // remainder is below its own power of ten and is rescaled to the common scale before
    // comparing.
    const __int128 f = potenciaDeDiez(escala_), g = potenciaDeDiez(otro.escala_);
    const __int128 entero = mantisa_ / f, otroEntero = otro.mantisa_ / g;
    if (entero != otroEntero) return entero < otroEntero ? -1 : 1;
    const int escala = std::max(escala_, otro.escala_);
    const __int128 fraccion = (mantisa_ % f) * potenciaDeDiez(escala - escala_);
    const __int128 otraFraccion = (otro.mantisa_ % g) * potenciaDeDiez(escala - otro.escala_);
    return fraccion < otraFraccion ? -1 : fraccion > otraFraccion ? 1 : 0;
}

std::string Decimal::texto() const {
    const bool negativo = mantisa_ < 0;
    // Takes the magnitude through unsigned, so the most negative mantissa negates without
    // overflow.
    unsigned __int128 magnitud = negativo ? -static_cast<unsigned __int128>(mantisa_) : mantisa_;
    std::string cifras;
    do {
        cifras.insert(cifras.begin(), static_cast<char>('0' + static_cast<int>(magnitud % 10)));
        magnitud /= 10;
    } while (magnitud != 0);
    // Pads so that at least one integer digit remains: mantissa 5 at scale 3 becomes "0005",
    // giving "0" and "005", printed as "0.005".
    if (static_cast<int>(cifras.size()) <= escala_) cifras.insert(0, escala_ - cifras.size() + 1, '0');
    std::string entera = cifras.substr(0, cifras.size() - escala_);
    std::string fraccion = cifras.substr(cifras.size() - escala_);
    while (!fraccion.empty() && fraccion.back() == '0') fraccion.pop_back();
    std::string r = negativo && (entera != "0" || !fraccion.empty()) ? "-" : "";
    r += entera;
    if (!fraccion.empty()) r += "." + fraccion;
    return r;
}

void Total::sumar(const std::optional<Decimal>& valor, bool esNulo) {
    // NULLs are skipped and leave the total exact. A value that could not be converted, or a sum
    // that would overflow, marks the total inexact and keeps the sum reached so far.
    if (esNulo) return;
    if (!valor) {
        exacto = false;
        return;
    }
    if (const auto s = suma.mas(*valor)) suma = *s;
    else exacto = false;
}

std::optional<Decimal> leerTolerancia(std::string_view t) {
    const auto punto = t.find('.');
    const std::string_view entera = t.substr(0, punto),
                           fraccion = punto == std::string_view::npos ? std::string_view() : t.substr(punto + 1);
    const auto digitos = [](std::string_view d) { return d.find_first_not_of("0123456789") == std::string_view::npos; };
    // Accepts only '.', with 18 digits at most on each side, so leer's 36-digit limit and
    // 30-decimal limit always hold. "0.5" passes; ".5", "5.", "-1" and "1e3" are refused.
    if (entera.empty() || entera.size() > 18 || fraccion.size() > 18 || !digitos(entera) || !digitos(fraccion) ||
        (punto != std::string_view::npos && fraccion.empty()))
        return std::nullopt;
    return Decimal::leer(t);
}

}  // namespace autorep::conciliacion
