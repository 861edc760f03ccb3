#pragma once
// One small replica revised again and again: company 001 against destination
// company 002, types 21 and 31, each revision a minute after the one before,
// in folders side by side under <dir>/revisiones/. For the tests of what a
// revision keeps beside the ones before it: comparisons, re-checks, the
// history and --conservar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "lote/opciones_lote.h"
#include "lote/revision.h"
#include "platform/reloj.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/apoyo/escenario.h"

namespace autorep::prueba {

// A board that shows nothing; `alEmpezar` runs when a pair starts (from the
// pair's thread), to change the world in the middle of a revision.
class TableroMudo final : public lote::TableroRevision {
public:
    void empezar(const std::string&, std::int64_t) override {
        std::function<void()> f;
        {
            const std::lock_guard<std::mutex> guarda(mutex_);
            f = std::exchange(alEmpezar, {});
        }
        if (f) f();
    }
    void avanzar(const std::string&, std::int64_t, conciliacion::Fase, std::size_t, std::size_t) override {}
    void avisar(const std::string&, std::int64_t, const std::string&) override {}
    void terminar(const conciliacion::ParRevision&) override {}
    std::function<void()> alEmpezar;

private:
    std::mutex mutex_;
};

class RevisionesPrueba : public ::testing::Test {
protected:
    void SetUp() override {
        // Type 21 of company 001 against destination 002: AB1 equal, AB2
        // missing, AB3 different, AB4 missing, AB5 equal; type 31 all equal.
        for (int i = 1; i <= 5; ++i) {
            const std::string n = "00000" + std::to_string(i);
            e.enOrigen({Escenario::documento(21, i, "AB", n, std::to_string(i * 10) + ".00")});
            e.auditar("2016-10-0" + std::to_string(i), "09:00:00", 21, i, 'I', "AB" + n);
        }
        e.enDestino({Escenario::documento(21, 91, "AB", "000001", "10.00"),
                     Escenario::documento(21, 93, "AB", "000003", "29.00"),
                     Escenario::documento(21, 95, "AB", "000005", "50.00")});
        e.enOrigen({Escenario::documento(31, 1, "FV", "00000001", "7")});
        e.enDestino({Escenario::documento(31, 1, "FV", "00000001", "7")});
        e.auditar("2016-10-02", "10:00:00", 31, 1, 'I', "FV00000001");
    }

    std::string padre() const { return e.dir.str() + "/revisiones"; }
    std::string carpeta(const std::string& nombre) const { return padre() + "/" + nombre; }

    lote::OpcionesLote opciones(const std::string& revision, std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--origen",           e.servidorOrigen(), "--usuario", "admin",
                                      "--destino",          e.servidorDestino(), "--compania", "001",
                                      "--compania-destino", "002",               "--tipo",    "21,31",
                                      "--desde",            "2016-10-01",        "--hasta",   "2016-10-31",
                                      "--revision",         carpeta(revision)};
        a.insert(a.end(), extra.begin(), extra.end());
        return lote::leerOpcionesLote(a, {2016, 10, 31});
    }
    lote::OpcionesLote reverificar(const std::string& dir, const std::string& revision) {
        return lote::leerOpcionesLote({"--reverificar", dir, "--usuario", "admin", "--revision", carpeta(revision)},
                                      {2016, 10, 31});
    }

    // Each revision starts a minute after the one before it, unless told
    // when, on the day `dia` (this machine's clock and the origin's alike).
    lote::ResultadoRevision revisar(const lote::OpcionesLote& o) { return revisar(o, minuto++); }
    lote::ResultadoRevision revisar(const lote::OpcionesLote& o, unsigned enMinuto) {
        plataforma::RelojFijo reloj{{dia, {12, enMinuto, 0, 0}}};
        lote::EntornoRevision entorno{regional, reloj, e.aplicacion(), nullptr, tablero, std::chrono::seconds(5)};
        entorno.relojOrigen = [&] { return reloj.ahora(); };
        return lote::ejecutarRevision(o, entorno);
    }

    static nlohmann::json resumen(const std::string& carpeta) {
        return nlohmann::json::parse(contenido(carpeta + "/resumen.json"));
    }
    static nlohmann::json resumen(const lote::ResultadoRevision& r) { return resumen(r.carpeta); }
    static const nlohmann::json& par(const nlohmann::json& j, int tipo) {
        for (const auto& p : j["resultados"])
            if (p["tipo"] == tipo) return p;
        throw std::runtime_error("sin par del tipo " + std::to_string(tipo));
    }
    static std::string avisos(const nlohmann::json& j) {
        std::string r;
        for (const auto& x : j["avisos"]) r += x.get<std::string>() + "\n";
        return r;
    }

    // A copy of a revision folder under another name, its resumen.json changed by `cambiar`.
    std::string copiar(const std::string& desde, const std::string& nombre,
                       const std::function<void(nlohmann::json&)>& cambiar = {}) {
        namespace fs = std::filesystem;
        fs::copy(desde, carpeta(nombre), fs::copy_options::recursive);
        if (cambiar) editar(carpeta(nombre), cambiar);
        return carpeta(nombre);
    }
    static void editar(const std::string& carpeta, const std::function<void(nlohmann::json&)>& cambiar) {
        auto j = resumen(carpeta);
        cambiar(j);
        std::ofstream(carpeta + "/resumen.json", std::ios::binary | std::ios::trunc) << j.dump(2);
    }

    // The folders in the parent folder now.
    std::set<std::string> quedan() const {
        std::set<std::string> r;
        for (const auto& f : std::filesystem::directory_iterator(padre()))
            if (f.is_directory() && !f.is_symlink()) r.insert(f.path().filename().string());
        return r;
    }
    std::vector<nlohmann::json> historial() const {
        std::vector<nlohmann::json> r;
        std::ifstream archivo(padre() + "/historial.jsonl", std::ios::binary);
        for (std::string l; std::getline(archivo, l);) r.push_back(nlohmann::json::parse(l));
        return r;
    }

    // The first revision; then AB2 arrives, AB3 is corrected, AB5 goes missing.
    void cambiarDestino() {
        e.enDestino({Escenario::documento(21, 92, "AB", "000002", "20.00"),
                     "UPDATE FACTURAS_COMPRA SET FACO_TOTAL = 30 WHERE FACO_NUMERO = '000003'",
                     "DELETE FROM FACTURAS_COMPRA WHERE FACO_NUMERO = '000005'"});
    }

    Escenario e;
    plataforma::Regional regional = regionalPrueba();
    TableroMudo tablero;
    unsigned minuto = 0;
    plataforma::Fecha dia{2016, 10, 31};
};

}  // namespace autorep::prueba
