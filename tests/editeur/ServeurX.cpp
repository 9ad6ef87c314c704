#include "ServeurX.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace serveurX
{
namespace
{
bool existe (const std::string& chemin)
{
    struct stat s {};
    return ::stat (chemin.c_str(), &s) == 0;
}

// gtest_discover_tests only lists the tests: no server for that.
bool listeSeulement()
{
    std::ifstream ligne ("/proc/self/cmdline", std::ios::binary);
    const std::string contenu ((std::istreambuf_iterator<char> (ligne)), std::istreambuf_iterator<char>());
    return contenu.find ("--gtest_list_tests") != std::string::npos;
}

void ajouter32 (std::vector<unsigned char>& octets, unsigned int v)
{
    for (int i = 0; i < 4; ++i)
        octets.push_back ((unsigned char) ((v >> (8 * i)) & 0xff));
}

void ajouterTexte (std::vector<unsigned char>& octets, const std::string& texte)
{
    octets.insert (octets.end(), texte.begin(), texte.end());
    while (octets.size() % 4 != 0)
        octets.push_back (0);
}

// The XSETTINGS property with one string setting, little-endian.
std::vector<unsigned char> reglages (const std::string& nom, const std::string& valeur, unsigned int serie)
{
    std::vector<unsigned char> octets { 0, 0, 0, 0 }; // LSBFirst and padding
    ajouter32 (octets, serie);
    ajouter32 (octets, 1);
    octets.push_back (1); // string
    octets.push_back (0);
    octets.push_back ((unsigned char) (nom.size() & 0xff));
    octets.push_back ((unsigned char) (nom.size() >> 8));
    ajouterTexte (octets, nom);
    ajouter32 (octets, serie);
    ajouter32 (octets, (unsigned int) valeur.size());
    ajouterTexte (octets, valeur);
    return octets;
}

// JUCE installs its forgiving X error handler only in standalone applications; a
// test program would otherwise be killed by Xlib's default one on the first harmless
// error (a window manager atom missing on a bare Xvfb, for instance).
int ignorerErreurX (Display*, XErrorEvent*)
{
    return 0;
}

class Serveur
{
public:
    Serveur()
    {
        XSetErrorHandler (ignorerErreurX);
        const auto* affichage = std::getenv ("DISPLAY");
        if ((affichage == nullptr || *affichage == 0) && ! listeSeulement())
            demarrerXvfb();
        ouvrir();
    }

    ~Serveur()
    {
        if (connexion != nullptr)
            XCloseDisplay (connexion);
        arreterXvfb();
    }

    Display* connexion = nullptr;
    Window fenetreReglages = 0;
    unsigned int serieReglages = 0;

private:
    void demarrerXvfb()
    {
        for (int numero = 91; numero < 160; ++numero)
        {
            const auto nom = ":" + std::to_string (numero);
            if (existe ("/tmp/.X11-unix/X" + std::to_string (numero)) || existe ("/tmp/.X" + std::to_string (numero) + "-lock"))
                continue;
            std::vector<std::string> args { "/usr/bin/Xvfb", nom, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset" };
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back (a.data());
            argv.push_back (nullptr);
            pid_t pid = 0;
            if (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
                return;
            if (attendreSocket (numero, pid))
            {
                processus = pid;
                ::setenv ("DISPLAY", nom.c_str(), 1);
                return;
            }
            // Lost a race for that number, or Xvfb failed: try the next one.
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    static bool attendreSocket (int numero, pid_t pid)
    {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (std::chrono::steady_clock::now() < fin)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == pid)
                return false;
            if (existe ("/tmp/.X11-unix/X" + std::to_string (numero)))
            {
                const auto nom = ":" + std::to_string (numero);
                if (auto* essai = XOpenDisplay (nom.c_str()))
                {
                    XCloseDisplay (essai);
                    return true;
                }
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return false;
    }

    void arreterXvfb()
    {
        if (processus <= 0)
            return;
        ::kill (processus, SIGTERM);
        for (int i = 0; i < 100; ++i)
        {
            if (::waitpid (processus, nullptr, WNOHANG) == processus)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        ::kill (processus, SIGKILL);
        ::waitpid (processus, nullptr, 0);
    }

    void ouvrir()
    {
        if (listeSeulement())
            return;
        connexion = XOpenDisplay (nullptr);
        // The desktop's settings are ours only on our own server.
        if (connexion == nullptr || processus <= 0)
            return;
        const auto selection = XInternAtom (connexion, "_XSETTINGS_S0", False);
        if (XGetSelectionOwner (connexion, selection) != None)
            return;
        fenetreReglages = XCreateSimpleWindow (connexion, DefaultRootWindow (connexion), -10, -10, 1, 1, 0, 0, 0);
        XSetSelectionOwner (connexion, selection, fenetreReglages, CurrentTime);
        ecrireTheme ("Adwaita");
    }

public:
    void ecrireTheme (const char* nom)
    {
        const auto octets = reglages ("Net/ThemeName", nom, ++serieReglages);
        const auto atome = XInternAtom (connexion, "_XSETTINGS_SETTINGS", False);
        XChangeProperty (connexion, fenetreReglages, atome, atome, 8, PropModeReplace, octets.data(), (int) octets.size());
        XSync (connexion, False);
    }

private:

    pid_t processus = 0;
};

Serveur serveur;

} // namespace

bool disponible()
{
    return serveur.connexion != nullptr;
}

bool themeModifiable()
{
    return serveur.fenetreReglages != 0;
}

void publierTheme (const char* nom)
{
    if (themeModifiable())
        serveur.ecrireTheme (nom);
}

juce::Image capturer (juce::Rectangle<int> zone)
{
    juce::Image image (juce::Image::RGB, zone.getWidth(), zone.getHeight(), true);
    if (! disponible())
        return image;
    XSync (serveur.connexion, False);
    auto* x = XGetImage (serveur.connexion, DefaultRootWindow (serveur.connexion), zone.getX(), zone.getY(),
                         (unsigned int) zone.getWidth(), (unsigned int) zone.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;
    for (int py = 0; py < zone.getHeight(); ++py)
        for (int px = 0; px < zone.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff),
                                                    (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (x);
    return image;
}

void deplacer (juce::Point<int> position)
{
    XTestFakeMotionEvent (serveur.connexion, -1, position.x, position.y, CurrentTime);
    XSync (serveur.connexion, False);
}

void appuyer()
{
    XTestFakeButtonEvent (serveur.connexion, 1, True, CurrentTime);
    XSync (serveur.connexion, False);
}

void relacher()
{
    XTestFakeButtonEvent (serveur.connexion, 1, False, CurrentTime);
    XSync (serveur.connexion, False);
}
} // namespace serveurX
