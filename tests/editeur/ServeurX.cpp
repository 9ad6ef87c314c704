#include "ServeurX.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace serveurX
{
namespace
{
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
    // Each try names a display from :64 up and learns on a pipe (-displayfd) when Xvfb
    // accepts connections; a display already taken makes Xvfb exit, and the next number
    // is tried. Two test programs started at once never share a server, and the low
    // numbers stay free: a program without DISPLAY falls back on :0, where it must not
    // meet a test server that comes and goes.
    void demarrerXvfb()
    {
        for (int numero = 64; numero < 64 + 200; ++numero)
            if (essayerXvfb (numero))
            {
                ::setenv ("DISPLAY", (":" + std::to_string (numero)).c_str(), 1);
                return;
            }
    }

    bool essayerXvfb (int numero)
    {
        int tube[2];
        if (::pipe2 (tube, O_CLOEXEC) != 0)
            return false;
        ::fcntl (tube[1], F_SETFD, 0); // the write end goes to Xvfb
        std::vector<std::string> args { "/usr/bin/Xvfb", ":" + std::to_string (numero), "-displayfd", std::to_string (tube[1]),
                                        "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        pid_t pid = 0;
        const bool lance = posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
        ::close (tube[1]);
        const auto pret = lance && lireNumero (tube[0]) == numero;
        ::close (tube[0]);
        if (! pret)
        {
            if (lance)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
            return false;
        }
        processus = pid;
        return true;
    }

    // The display number Xvfb writes once it accepts connections, or -1 when it
    // exits or says nothing within a generous delay.
    static int lireNumero (int descripteur)
    {
        std::string texte;
        const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (texte.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < fin)
        {
            pollfd attente { descripteur, POLLIN, 0 };
            if (::poll (&attente, 1, 100) <= 0)
                continue;
            char octets[16];
            const auto lus = ::read (descripteur, octets, sizeof (octets));
            if (lus <= 0)
                return -1;
            texte.append (octets, static_cast<size_t> (lus));
        }
        if (texte.find ('\n') == std::string::npos)
            return -1;
        try
        {
            return std::stoi (texte);
        }
        catch (const std::exception&)
        {
            return -1;
        }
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

void deplacerDe (int dx, int dy)
{
    XTestFakeRelativeMotionEvent (serveur.connexion, dx, dy, CurrentTime);
    XSync (serveur.connexion, False);
}

void molette (int crans)
{
    // X reports the wheel as buttons 4 (up) and 5 (down), one press and release a notch.
    const auto bouton = crans > 0 ? 4u : 5u;
    for (int i = 0; i < std::abs (crans); ++i)
    {
        XTestFakeButtonEvent (serveur.connexion, bouton, True, CurrentTime);
        XTestFakeButtonEvent (serveur.connexion, bouton, False, CurrentTime);
    }
    XSync (serveur.connexion, False);
}

void controle (bool enfonce)
{
    const auto code = XKeysymToKeycode (serveur.connexion, XK_Control_L);
    XTestFakeKeyEvent (serveur.connexion, code, enfonce ? True : False, CurrentTime);
    XSync (serveur.connexion, False);
}
} // namespace serveurX
