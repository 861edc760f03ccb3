// The Windows side of platform/ against Wine's real registry, locale and
// files.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/diraplicacion.h"
#include "app/log_texto.h"
#include "platform/bloqueo.h"
#include "platform/regional.h"
#include "platform/registro.h"
#include "platform/rutas.h"
#include "platform/sistema.h"
#include "platform/texto.h"
#include "platform/win32/ancho.h"
#include "reconcile/reporte.h"
#include "tests/apoyo/base_prueba.h"
#include "tests/apoyo/entorno_prueba.h"
#include "tests/windows/proceso.h"

using namespace autorep;
namespace fs = std::filesystem;

namespace {

// Every case starts from a registry without the application's keys, in
// either view.
const std::string limpio =
    "REGEDIT4\r\n\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan]\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vorlan]\r\n";
// Section headers of the two version keys that the cases fill.
const std::string k16 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan\\QuorixERP2016]\r\n";
const std::string k15 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan\\QuorixERP2015]\r\n";

// A version 5 file: UTF-16 with its mark, from ASCII text and the letters ñ and í.
std::string version5(const std::string& texto) {
    // Starts with the little-endian byte-order mark. Each byte then becomes a 16-bit unit with a
    // zero high byte, which matches UTF-16 only for code points below 256. A range-for over a
    // `std::string` does not visit a terminator.
    std::string r = "\xFF\xFE";
    for (char c : "Windows Registry Editor Version 5.00\r\n\r\n" + texto) {
        r += c;
        r += '\0';
    }
    return r;
}

struct CasoRegistro {
    // Names the case in test output through `PrintTo`.
    const char* que;
    std::string archivo;            // imported after `limpio`
    std::string directorio;         // expected when no error
    const char* error = nullptr;    // a part of the expected error
    bool aviso = false;             // the "key not found" box
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const CasoRegistro& c, std::ostream* os) { *os << c.que; }

class RegistroReal : public ::testing::TestWithParam<CasoRegistro> {};

TEST_P(RegistroReal, ElDirectorioSeLeeComoLoImportoRegedit) {
    const auto& c = GetParam();
    // Clearing AUTOREP_REGISTRO makes `diraplicacion` read the real registry. Importing `limpio`
    // first removes both views of the keys, so earlier cases leave nothing behind.
    unsetenv("AUTOREP_REGISTRO");
    prueba::importarRegistro(limpio);
    prueba::importarRegistro(c.archivo);
    prueba::AvisadorGrabador avisador;
    try {
        const std::string dir = app::diraplicacion(avisador);
        ASSERT_EQ(c.error, nullptr) << "no error raised";
        EXPECT_EQ(dir, c.directorio);
    } catch (const std::exception& e) {
        // A thrown error is accepted only when the case expects one, and it must contain the
        // expected part.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    // Exactly one information box appears when the case expects the "key not found" notice, and
    // none otherwise.
    EXPECT_EQ(avisador.informaciones.size(), c.aviso ? 1u : 0u);
}

// The cases pin these rules: the 2016 key wins over 2015, and a 2016 key without the value gives
// an empty directory with no fallback. No key at all gives one notice and an empty directory. ANSI
// and UTF-16 files give the same accented path. A string stops at its first NUL, and an expandable
// string is returned unexpanded. DWORD, binary and multi-string values raise "Invalid data type".
// The 32-bit view under Wow6432Node wins over the 64-bit one, even over an older version. Each
// test is named by its index.
INSTANTIATE_TEST_SUITE_P(
    Tabla, RegistroReal,
    ::testing::Values(
        CasoRegistro{"la clave 2016 antes que la 2015",
                     "REGEDIT4\r\n" + k15 + "\"Directorio\"=\"C:\\\\ERP2015\"\r\n" + k16 +
                         "\"Directorio\"=\"C:\\\\ERP2016\"\r\n",
                     "C:\\ERP2016"},
        CasoRegistro{"solo la clave 2015", "REGEDIT4\r\n" + k15 + "\"Directorio\"=\"C:\\\\ERP2015\"\r\n", "C:\\ERP2015"},
        CasoRegistro{"la 2016 sin el valor da vacio aunque la 2015 lo tenga",
                     "REGEDIT4\r\n" + k16 + "\"Otro\"=\"x\"\r\n" + k15 + "\"Directorio\"=\"C:\\\\ERP2015\"\r\n", ""},
        CasoRegistro{"ninguna clave: aviso y vacio", "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vorlan]\r\n", "",
                     nullptr, true},
        CasoRegistro{"carpeta acentuada en un archivo ANSI",
                     "REGEDIT4\r\n" + k16 + "\"Directorio\"=\"C:\\\\Compa\xF1\xED" "a\\\\ERP\"\r\n",
                     "C:\\Compa\xF1\xED" "a\\ERP"},
        CasoRegistro{"carpeta acentuada en un archivo UTF-16",
                     version5(k16 + "\"Directorio\"=\"C:\\\\Compa\xF1\xED" "a\\\\ERP\"\r\n"),
                     "C:\\Compa\xF1\xED" "a\\ERP"},
        CasoRegistro{"cadena cortada en su primer NUL",
                     version5(k16 + "\"Directorio\"=hex(1):43,00,3a,00,5c,00,00,00,78,00,00,00\r\n"), "C:\\"},
        CasoRegistro{"cadena expandible leida sin expandir",
                     version5(k16 + "\"Directorio\"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,"
                                    "74,00,25,00,5c,00,45,00,00,00\r\n"),
                     "%SystemRoot%\\E"},
        CasoRegistro{"dword es otro tipo", "REGEDIT4\r\n" + k16 + "\"Directorio\"=dword:00000001\r\n", "",
                     "Invalid data type for 'Directorio'"},
        CasoRegistro{"binario es otro tipo", "REGEDIT4\r\n" + k16 + "\"Directorio\"=hex:43,3a\r\n", "",
                     "Invalid data type for 'Directorio'"},
        CasoRegistro{"multicadena es otro tipo", version5(k16 + "\"Directorio\"=hex(7):43,00,00,00,00,00\r\n"), "",
                     "Invalid data type for 'Directorio'"},
        CasoRegistro{"la vista de 32 bits antes que la de 64",
                     "REGEDIT4\r\n" + k16 + "\"Directorio\"=\"C:\\\\64\"\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vorlan\\QuorixERP2016]\r\n\"Directorio\"=\"C:\\\\32\"\r\n",
                     "C:\\32"},
        CasoRegistro{"la 2016 de 32 bits antes que la 2015 de 64",
                     "REGEDIT4\r\n" + k15 + "\"Directorio\"=\"C:\\\\64\"\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Vorlan\\QuorixERP2016]\r\n\"Directorio\"=\"C:\\\\32\"\r\n",
                     "C:\\32"}),
    [](const auto& info) { return "caso" + std::to_string(info.index); });

TEST(RegistroReal, SeLeeDeNuevoEnCadaLlamada) {
    unsetenv("AUTOREP_REGISTRO");
    prueba::importarRegistro(limpio);
    // The registry object is created while the key is missing. The value imported afterwards must
    // still be seen, so the object reads the registry again on each call.
    const auto registro = plataforma::registroDelSistema();
    const char* clave = "\\Software\\Vorlan\\QuorixERP2016";
    EXPECT_FALSE(registro->existeClave(plataforma::RaizRegistro::LocalMachine, clave));
    prueba::importarRegistro("REGEDIT4\r\n" + k16 + "\"Directorio\"=\"C:\\\\nuevo\"\r\n");
    EXPECT_EQ(plataforma::leerCadena(*registro, plataforma::RaizRegistro::LocalMachine, clave, "Directorio"), "C:\\nuevo");
}

TEST(RegistroReal, AutorepRegistroNombraUnArchivoQueReemplazaAlRegistro) {
    prueba::importarRegistro(limpio);
    prueba::importarRegistro("REGEDIT4\r\n" + k16 + "\"Directorio\"=\"C:\\\\real\"\r\n");
    prueba::DirectorioTemporal dir;
    const std::string archivo = dir.str() + "\\registro.reg";
    // `textoRegistro` writes a registry file that names "C:\archivo" as the directory.
    ASSERT_TRUE(plataforma::escribirArchivo(archivo, prueba::textoRegistro("C:\\archivo")));
    prueba::AvisadorGrabador avisador;
    {
        prueba::VariableEntorno variable("AUTOREP_REGISTRO", archivo);
        // While the variable is set, the file replaces the real registry. Once it is unset, the
        // imported "C:\real" comes back.
        EXPECT_EQ(app::diraplicacion(avisador), "C:\\archivo");
    }
    unsetenv("AUTOREP_REGISTRO");
    EXPECT_EQ(app::diraplicacion(avisador), "C:\\real");
}

// The user's changes in the Control Panel reach the settings through
// GetLocaleInfoEx; Windows reads them once per process, hence the helper.
TEST(RegionalReal, LaConfiguracionDelUsuarioSeTomaDeWindows) {
    // Writes the user's formats for short date, time, date and time separators, decimal mark and
    // morning and afternoon markers.
    prueba::importarRegistro(
        "REGEDIT4\r\n[HKEY_CURRENT_USER\\Control Panel\\International]\r\n\"sShortDate\"=\"yyyy-MM-dd\"\r\n"
        "\"sTimeFormat\"=\"HH.mm.ss\"\r\n\"sDate\"=\"-\"\r\n\"sTime\"=\".\"\r\n\"sDecimal\"=\",\"\r\n"
        "\"s1159\"=\"a.m.\"\r\n\"s2359\"=\"p.m.\"\r\n");
    const auto s = prueba::ejecutar("\"" + prueba::carpetaDeProgramas() + "ayudante.exe\" regional");
    EXPECT_EQ(s.estado, 0) << s.error;
    // The helper prints the same seven values, one per line and in that order, read through the
    // locale calls.
    EXPECT_EQ(s.salida, "yyyy-MM-dd\nHH.mm.ss\n-\n.\n,\na.m.\np.m.\n");
}

// File and folder names keep every Windows-1252 letter, whatever the ANSI
// code page: they reach Windows as UTF-16.
TEST(ArchivosReal, LosNombresAcentuadosLleganEnteros) {
    prueba::DirectorioTemporal dir;
    const std::string base = plataforma::rutaAbsoluta(dir.str());
    // A folder name with accented letters, a space and a Windows-1252 byte above 0x7F.
    const std::string carpeta = base + "\\Compa\xF1\xED" "a \x80";
    ASSERT_TRUE(plataforma::crearCarpetas(carpeta + "\\sub"));
    // Joining a folder with a name that begins with a backslash gives a single separator.
    const std::string archivo = plataforma::rutaArchivo(carpeta, "\\ERRORES.TXT");
    EXPECT_EQ(archivo, carpeta + "\\ERRORES.TXT");
    ASSERT_TRUE(plataforma::escribirArchivo(archivo, "uno\r\n"));
    // The same name in UTF-16 is found through `std::filesystem`, which proves that no letter was
    // lost on the way.
    EXPECT_TRUE(fs::exists(dir.ruta() / L"Compa\u00F1\u00EDa \u20AC" / L"ERRORES.TXT"));
    std::string leido;
    ASSERT_TRUE(plataforma::leerArchivo(archivo, leido));
    EXPECT_EQ(leido, "uno\r\n");
    EXPECT_TRUE(plataforma::existe(carpeta));
    EXPECT_FALSE(plataforma::carpetaVacia(carpeta));
    EXPECT_TRUE(plataforma::carpetaVacia(carpeta + "\\sub"));
    // The "..", the "sub" before it and the trailing backslash resolve back to the folder, without
    // a final separator.
    EXPECT_EQ(plataforma::rutaAbsoluta(carpeta + "\\sub\\..\\"), carpeta);
}

// A link to a folder elsewhere (an archive) inside the revisions' folder and
// inside a revision: it is not listed as a revision, removing the revision
// removes the link and never what it leads to, and its real path is where it leads.
TEST(ArchivosReal, LosEnlacesNoSeSiguenAlListarNiAlBorrar) {
    prueba::DirectorioTemporal dir;
    const std::string base = plataforma::rutaAbsoluta(dir.str());
    const std::string archivo = base + "\\archivo", padre = base + "\\revisiones", revision = padre + "\\r1";
    ASSERT_TRUE(plataforma::crearCarpetas(archivo));
    ASSERT_TRUE(plataforma::crearCarpetas(revision));
    ASSERT_TRUE(plataforma::escribirArchivo(archivo + "\\importante.txt", "no borrar"));
    ASSERT_TRUE(plataforma::escribirArchivo(revision + "\\resumen.json", "{}"));
    // The first flag makes a directory link. The second asks to create it without administrator
    // rights.
    const DWORD carpeta = 0x1 /* SYMBOLIC_LINK_FLAG_DIRECTORY */ | 0x2 /* ALLOW_UNPRIVILEGED_CREATE */;
    // Skips when this system refuses the links.
    for (const std::string& enlace : {padre + "\\X", revision + "\\adentro"})
        if (!CreateSymbolicLinkW(plataforma::ancho(enlace).c_str(), plataforma::ancho(archivo).c_str(), carpeta))
            GTEST_SKIP() << "no se pudo crear un enlace: " << GetLastError();
    const DWORD atributos = GetFileAttributesW(plataforma::ancho(padre + "\\X").c_str());
    // Skips unless the link shows as a reparse point, since the checks below assume that it does.
    if (atributos == INVALID_FILE_ATTRIBUTES || !(atributos & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "este sistema no muestra el enlace como punto de reanálisis";

    std::vector<std::string> nombres;
    ASSERT_TRUE(plataforma::carpetasEn(padre, nombres));
    // Only the real revision "r1" is listed, not the link X.
    EXPECT_EQ(nombres, std::vector<std::string>{"r1"});
    // Both sides are uppercased in ASCII, so only the letters' case may differ between the
    // resolved link and the target.
    EXPECT_EQ(plataforma::mayusculasAscii(plataforma::rutaReal(padre + "\\X")), plataforma::mayusculasAscii(archivo));
    std::string error;
    // Removing the revision also removes the link "adentro" inside it. The target's file must
    // survive, and removing the link X afterwards leaves it too.
    EXPECT_TRUE(plataforma::borrarCarpeta(revision, error)) << error;
    EXPECT_FALSE(plataforma::existe(revision));
    std::string leido;
    EXPECT_TRUE(plataforma::leerArchivo(archivo + "\\importante.txt", leido));
    EXPECT_EQ(leido, "no borrar");
    EXPECT_TRUE(plataforma::borrarCarpeta(padre + "\\X", error)) << error;
    EXPECT_TRUE(plataforma::existe(archivo + "\\importante.txt"));
}

// A folder on the way that cannot be made gives its own reason, not "the
// path does not exist" of the folders below it; a drive that is not there
// still says that the path does not exist.
TEST(ArchivosReal, UnaCarpetaQueNoSePuedeHacerEnElCaminoDaSuPropioMotivo) {
    prueba::DirectorioTemporal dir;
    const std::string base = plataforma::rutaAbsoluta(dir.str());
    // A file sits where a folder of the path would go.
    ASSERT_TRUE(plataforma::escribirArchivo(base + "\\estorbo", "un archivo, no una carpeta"));
    const struct {
        std::string carpeta;
        int codigo;
    } casos[] = {
        {base + "\\estorbo\\a", ERROR_ALREADY_EXISTS},
        {base + "\\estorbo\\a\\b\\c", ERROR_ALREADY_EXISTS},
        {"Q:\\autorep-no-hay\\a\\b", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : casos) {
        std::error_code error;
        EXPECT_FALSE(plataforma::crearCarpetas(c.carpeta, &error)) << c.carpeta;
        EXPECT_EQ(error.value(), c.codigo) << c.carpeta << ": " << error.message();
    }
}

TEST(ArchivosReal, UnBloqueoExcluyeAOtroManejadorHastaCerrarse) {
    prueba::DirectorioTemporal dir;
    const std::string ruta = dir.str() + "\\comparacion21.txt";
    // Two separate handles on the same file, both opened for append.
    std::FILE* primero = plataforma::abrirArchivo(ruta, "ab");
    std::FILE* segundo = plataforma::abrirArchivo(ruta, "ab");
    ASSERT_TRUE(primero && segundo);
    EXPECT_TRUE(plataforma::bloquearArchivo(primero));
    // The first lock keeps the second handle from locking until `fclose` releases it.
    EXPECT_FALSE(plataforma::bloquearArchivo(segundo));
    std::fclose(primero);
    EXPECT_TRUE(plataforma::bloquearArchivo(segundo));
    std::fclose(segundo);
}

// Names that reach the old limit go to Windows whole and absolute, with the
// prefix that lifts it; shorter ones as they were given.
TEST(ArchivosReal, LasRutasLargasLlevanElPrefijoQueLevantaElLimite) {
    // Two 130-character folders push the long cases past 260 characters. For example, "C:\" plus
    // 130, a backslash, 130, a backslash, the accented name and "\x.txt" gives 278 characters.
    const std::string a(130, 'a'), b(130, 'b'), c = "Compa\xF1\xED" "a";
    const std::wstring wa = plataforma::ancho(a), wb = plataforma::ancho(b), wc = L"Compa\u00F1\u00EDa";
    wchar_t actual[MAX_PATH];
    // The current folder is needed to build the expected form of the long relative path.
    const std::wstring carpetaActual(actual, GetCurrentDirectoryW(MAX_PATH, actual));
    const struct {
        const char* que;
        std::string nombre;
        std::wstring esperado;
    } casos[] = {
        {"corta, tal cual", "C:\\datos\\x.txt", L"C:\\datos\\x.txt"},
        {"corta relativa, tal cual", "datos/x.txt", L"datos/x.txt"},
        {"larga", "C:\\" + a + "\\" + b + "\\" + c + "\\x.txt", L"\\\\?\\C:\\" + wa + L"\\" + wb + L"\\" + wc + L"\\x.txt"},
        {"larga con barras, . y ..", "C:/" + a + "/./otra/../" + b + "/" + c, L"\\\\?\\C:\\" + wa + L"\\" + wb + L"\\" + wc},
        {"larga en un recurso compartido", "\\\\servidor\\erp\\" + a + "\\" + b + "\\" + c,
         L"\\\\?\\UNC\\servidor\\erp\\" + wa + L"\\" + wb + L"\\" + wc},
        {"larga relativa, desde la carpeta actual", a + "\\" + b + "\\" + c,
         L"\\\\?\\" + carpetaActual + (carpetaActual.ends_with(L"\\") ? L"" : L"\\") + wa + L"\\" + wb + L"\\" + wc},
        {"ya con el prefijo", "\\\\?\\C:\\" + a, L"\\\\?\\C:\\" + wa},
    };
    for (const auto& k : casos) EXPECT_EQ(plataforma::rutaLarga(k.nombre), k.esperado) << k.que;
}

// A revision nested deep in the application directory, past 260 characters:
// its folders, a report, a log and a summary are made, read and found.
TEST(ArchivosReal, UnaRevisionBajoUnaRutaDeMasDe260Caracteres) {
    prueba::DirectorioTemporal dir;
    std::string aplicacion = plataforma::rutaAbsoluta(dir.str());
    // Three 80-character folders plus the accented name take the application path past 260
    // characters before any revision is added.
    for (char c : {'a', 'b', 'c'}) aplicacion += "\\" + std::string(80, c);
    aplicacion += "\\Compa\xF1\xED" "a";
    ASSERT_TRUE(plataforma::crearCarpetas(aplicacion + "\\revisiones"));
    const std::string revision = aplicacion + "\\revisiones\\20261210-020000";
    ASSERT_TRUE(plataforma::crearCarpeta(revision));
    // Creating a folder that already exists returns false.
    EXPECT_FALSE(plataforma::crearCarpeta(revision)) << "it was there already";
    EXPECT_TRUE(plataforma::existe(revision));
    EXPECT_TRUE(plataforma::carpetaVacia(revision));
    const std::string compania = revision + "\\001";
    // A trailing backslash is accepted when creating the folders.
    ASSERT_TRUE(plataforma::crearCarpetas(compania + "\\"));
    const std::string reporte = conciliacion::Reporte::nombreArchivo(compania, "21");
    // Confirms that the report's name really passes 260 characters, so the writes below exercise
    // long paths.
    ASSERT_GT(reporte.size(), 260u);
    {
        conciliacion::Reporte r(reporte);
        r.escribirLinea({"AB000123", "07/10/2016", "12.5", "12.5"});
        r.cerrar();
    }
    app::agregarRegistro(aplicacion + "\\ERRORES.TXT", {"10/12/2026", "02:00:00", "ADMIN", "uno"});
    ASSERT_TRUE(plataforma::escribirArchivo(revision + "\\resumen.json", "{}"));

    std::string leido;
    ASSERT_TRUE(plataforma::leerArchivo(reporte, leido));
    EXPECT_EQ(leido, "AB000123,07/10/2016,12.5,12.5\r\n");
    ASSERT_TRUE(plataforma::leerArchivo(aplicacion + "\\ERRORES.TXT", leido));
    EXPECT_EQ(leido, "10/12/2026,02:00:00,ADMIN,uno\r\n");
    ASSERT_TRUE(plataforma::leerArchivo(revision + "\\resumen.json", leido));
    EXPECT_EQ(leido, "{}");
    EXPECT_FALSE(plataforma::carpetaVacia(revision));
    // The ".." is resolved even on a path this long.
    EXPECT_EQ(plataforma::rutaAbsoluta(compania + "\\.."), revision);
    // Where the program put them, under the names it was given.
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + plataforma::ancho(reporte)).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
