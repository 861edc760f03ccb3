// Files and folders that other programs share with this one: a result
// published whole under a name nobody could place beforehand, a folder
// claimed by one revision at a time, and folders told apart as the system
// tells them apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bloqueo.h"
#include "platform/sistema.h"
#include "tests/apoyo/base_prueba.h"

using namespace autorep;
namespace fs = std::filesystem;

namespace {

std::string leer(const fs::path& p) {
    std::string bytes;
    plataforma::leerArchivo(p.string(), bytes);
    return bytes;
}

// A link or a file placed where a fixed temporary name would be is never
// written through: the summary's bytes reach the summary alone.
TEST(PublicarArchivo, UnNombreTemporalColocadoNoDesviaLaEscritura) {
    const prueba::DirectorioTemporal dir;
    const fs::path objetivo = dir.ruta() / "objetivo.txt", resumen = dir.ruta() / "resumen.json";
    std::ofstream(objetivo, std::ios::binary) << "intacto";
    std::error_code ec;
    fs::create_symlink(objetivo, dir.ruta() / "resumen.json.tmp", ec);
    if (ec) std::ofstream(dir.ruta() / "resumen.json.tmp", std::ios::binary) << "de otro";  // no links here
    std::string error;
    ASSERT_TRUE(plataforma::publicarArchivo(resumen.string(), "nuevo", error)) << error;
    EXPECT_EQ(leer(resumen), "nuevo");
    EXPECT_FALSE(fs::is_symlink(resumen));
    EXPECT_EQ(leer(objetivo), "intacto");
    // Nothing of its own is left behind.
    int temporales = 0;
    for (const auto& f : fs::directory_iterator(dir.ruta()))
        temporales += f.path().filename().string().rfind("resumen.json.", 0) == 0;
    EXPECT_EQ(temporales, 1) << "only the one placed there";
}

TEST(CerrojoNuevo, UnaSolaVezYMientrasViva) {
    const prueba::DirectorioTemporal dir;
    const std::string archivo = (dir.ruta() / "revision.lock").string();
    EXPECT_FALSE(plataforma::archivoBloqueado(archivo)) << "not there";
    {
        plataforma::CerrojoNuevo primero, segundo;
        ASSERT_TRUE(primero.tomar(archivo));
        EXPECT_TRUE(plataforma::archivoBloqueado(archivo));
        EXPECT_TRUE(plataforma::archivoBloqueado(archivo)) << "asking does not take it";
        EXPECT_FALSE(segundo.tomar(archivo)) << "claimed already";
    }
    EXPECT_FALSE(plataforma::archivoBloqueado(archivo)) << "its holder is gone";
    plataforma::CerrojoNuevo despues;
    EXPECT_FALSE(despues.tomar(archivo)) << "a folder once claimed stays claimed";
}

// Folders are the same when they are one on the disk: names that differ in
// letter case are one folder only where the system folds them (Windows).
TEST(Identidad, ComoLaComparaElSistema) {
    const prueba::DirectorioTemporal dir;
    const std::string d = dir.str();
    fs::create_directories(dir.ruta() / "R1");
    std::error_code ec;
    fs::create_directory(dir.ruta() / "r1", ec);
    fs::create_directory_symlink(dir.ruta() / "R1", dir.ruta() / "enlace", ec);
    const bool enlaces = !ec;
#ifdef _WIN32
    const bool pliega = true;
#else
    const bool pliega = false;
#endif
    auto misma = [](const std::string& a, const std::string& b) {
        const auto ia = plataforma::identidad(a), ib = plataforma::identidad(b);
        return ia && ib && *ia == *ib;
    };
    struct Caso {
        std::string a, b;
        bool misma;
    } casos[] = {
        {d + "/R1", d + "/R1", true},
        {d + "/R1", d + "/r1", pliega},
        {d + "/R1/../R1", d + "/R1", true},
        {d + "/falta", d + "/falta", false},  // nothing there to be the same
        {d + "/R1", d, false},
    };
    for (const auto& c : casos) EXPECT_EQ(misma(c.a, c.b), c.misma) << c.a << " | " << c.b;
    if (enlaces) {
        EXPECT_TRUE(misma(d + "/enlace", d + "/R1")) << "through a link, the same folder";
    }
    std::vector<std::string> nombres;
    ASSERT_TRUE(plataforma::carpetasEn(d, nombres));
    EXPECT_EQ(std::count(nombres.begin(), nombres.end(), "enlace"), 0) << "links are not listed";
}

}  // namespace
