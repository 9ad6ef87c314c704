/*
 * Runs a leader as a terminal command: the arguments give a port, a duration and start-up
 * settings, then one loop alternates between dispatching messages and running typed lines. Console
 * owns the leader and prints from its two callbacks, sending the start-up settings to a member
 * that says "bonjour" and reporting those that left. Without a duration, a detached thread hands
 * typed lines to the loop through a locked queue; with one, there is no prompt and the member list
 * is printed at the end. The exit code is 0 for a normal end, 1 when listening fails or stops, 2
 * for bad arguments.
 */
#include "Commandes.h"

#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"
#include "reseau/Chef.h"
#include "reseau/Membre.h"
#include "reseau/Message.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

// `sibilor chef`: a leader of the link in a terminal. It listens where the plug-ins look
// for the analyser, shows who is connected, their track, parameters and measurements,
// and sends "regler" requests, from a prompt or from the command line.
namespace
{
using velmora::reseau::FicheMembre;

// One parameter to set. `brut` true means the value is in the parameter's own unit, false that it
// is normalised. It names no member, so the same setting can go to each one that announces itself.
struct Reglage
{
    juce::String parametre;
    double valeur = 0.0;
    bool brut = true;
};

// "-30" and "brut=-30" are plain values, "valeur=0.4" a normalised one.
bool lireValeur (juce::String texte, Reglage& r)
{
    texte = texte.trim();
    // Both "-30" and "brut=-30" leave this true. "valeur=0.4" makes it false, and only the "0.4"
    // after the sign is parsed.
    r.brut = true;
    if (texte.startsWith ("valeur="))
        r.brut = false;
    if (texte.startsWith ("valeur=") || texte.startsWith ("brut="))
        texte = texte.fromFirstOccurrenceOf ("=", false, false);

    const auto nombre = lireNombre (texte);
    // Text that is not a number stores 0 here, so the caller must drop `r` when the result is
    // false.
    r.valeur = nombre.value_or (0.0);
    return nombre.has_value();
}

// A field absent from the message is a void var, which converts to 0: it is shown as a zero, not
// as missing.
juce::String nombre (const juce::var& v, int decimales)
{
    return texteNombre (static_cast<double> (v), decimales);
}

// Anything but an array gives an empty string, so a message without parameters prints an empty
// summary.
juce::String resumeParametres (const juce::var& parametres)
{
    juce::StringArray morceaux;
    if (auto* liste = parametres.getArray())
        for (const auto& p : *liste)
            morceaux.add (p["id"].toString() + " " + p["texte"].toString());
    return morceaux.joinIntoString (" · ");
}

juce::String resumeMesures (const juce::var& m)
{
    return "entrée "_u8 + nombre (m["entree"], 1) + " dBFS, réduction "_u8 + nombre (m["reduction"], 2)
           + " dB (crête "_u8 + nombre (m["reductionCrete"], 2) + " dB), sifflantes " + nombre (m["sifflantes"], 1) + " dB";
}

// Lines typed on the terminal, read on their own thread so the message loop keeps turning.
struct Entree
{
    // Guards both fields below, which the reading thread fills and the main loop empties.
    std::mutex verrou;
    std::deque<std::string> lignes;
    // Set after the last line is queued: whoever sees it true under the lock can also take every
    // line that came before the end of input.
    bool finie = false;
};

class Console
{
public:
    Console (std::vector<Reglage> auDemarrage, bool suivreMesures)
        : reglagesInitiaux (std::move (auDemarrage)), suivre (suivreMesures)
    {
        // Both callbacks capture `this`, so a Console must stay at the address where it was built.
        chef.surMessage = [this] (int numero, const juce::var& m) { recu (numero, m); };
        chef.changement = [this] { verifierDeparts(); };
    }

    bool demarrer (int port) { return chef.demarrer (port); }
    juce::String panneEcoute() const { return chef.panneEcoute(); }

    void liste()
    {
        const auto fiches = chef.fiches();
        if (fiches.empty())
            std::cout << "aucun membre\n";
        for (const auto& f : fiches)
        {
            std::cout << "membre " << f.numero << " : " << f.plugin << " " << f.version << " (" << f.role << "), id " << f.id
                      << ", piste « " << f.piste << " », logiciel " << f.logiciel << "\n";
            std::cout << "  paramètres : " << resumeParametres (f.parametres) << "\n";
            // Only the latest message is looked at: a member whose last one was of another type
            // gets no measurement line. The age is in milliseconds divided by 1000, so 2500 gives
            // 2.5 s.
            if (velmora::reseau::message::type (f.dernierMessage) == "mesures")
                std::cout << "  mesures : " << resumeMesures (f.dernierMessage) << " (il y a "
                          << texteNombre ((juce::Time::getMillisecondCounter() - f.instant) / 1000.0, 1) << " s)\n";
        }
    }

    // One line of the prompt; false to quit.
    bool commande (const juce::String& ligne)
    {
        // Words are split on whitespace, so "valeur=0.4" must be typed without spaces: "regler 1
        // seuil valeur = 0.4" makes six words, not four, and falls through to the help.
        auto mots = juce::StringArray::fromTokens (ligne, true);
        mots.removeEmptyStrings();
        if (mots.isEmpty())
            return true;

        const auto verbe = mots[0];
        if (verbe == "quitter" || verbe == "q")
            return false;
        if (verbe == "liste" || verbe == "l")
            liste();
        else if (verbe == "suivre")
        {
            suivre = ! suivre;
            std::cout << (suivre ? "mesures affichées\n" : "mesures masquées\n");
        }
        else if (verbe == "regler" && mots.size() == 4)
        {
            Reglage r;
            r.parametre = mots[2];
            // The digits are checked first because getIntValue would read "1a" as 1 and a plain
            // word as 0, and so address a member nobody asked for.
            if (! mots[1].containsOnly ("0123456789") || ! lireValeur (mots[3], r))
                std::cout << "usage : regler <membre> <id> <brut | brut=… | valeur=…>\n";
            else if (! chef.regler (mots[1].getIntValue(), r.parametre, r.valeur, r.brut))
                std::cout << "membre " << mots[1] << " inconnu ou injoignable\n";
        }
        else
            aide();
        return true;
    }

    static void aide()
    {
        std::cout << "commandes :\n"
                     "  liste                               les membres, leur piste, leurs paramètres et mesures\n"
                     "  regler <membre> <id> <brut>         règle un paramètre dans son unité (ex. regler 1 seuil -30)\n"
                     "  regler <membre> <id> valeur=<0..1>  règle une valeur normalisée\n"
                     "  suivre                              affiche ou masque chaque message « mesures »\n"
                     "  quitter\n";
    }

private:
    // Prints one line or more according to the message's type. Any message, even of a type not
    // shown, marks its sender as present, and the set makes repeats harmless.
    void recu (int numero, const juce::var& m)
    {
        const auto type = velmora::reseau::message::type (m);
        presents.insert (numero);
        if (type == "bonjour")
        {
            std::cout << "+ membre " << numero << " : " << m["plugin"].toString() << " " << m["version"].toString()
                      << ", piste « " << m["piste"].toString() << " », id " << m["id"].toString() << "\n";
            std::cout << "  paramètres : " << resumeParametres (m["parametres"]) << "\n";
            // Sent in command-line order at each "bonjour", so if an ID is given twice the later
            // value goes last. Only requests that `regler` accepted are printed.
            for (const auto& r : reglagesInitiaux)
                if (chef.regler (numero, r.parametre, r.valeur, r.brut))
                    std::cout << "> membre " << numero << " : regler " << r.parametre << (r.brut ? " brut " : " valeur ") << texteNombre (r.valeur, 3) << "\n";
        }
        else if (type == "parametres")
            std::cout << "~ membre " << numero << " : " << resumeParametres (m["parametres"]) << "\n";
        else if (type == "piste")
            std::cout << "~ membre " << numero << " : piste « " << m["piste"].toString() << " »\n";
        else if (type == "mesures" && suivre)
            std::cout << "· membre " << numero << " : " << resumeMesures (m) << "\n";
        // Output to a pipe or a file is buffered in blocks; without the flush, events would appear
        // there late.
        std::cout.flush();
    }

    // Finds departures by comparing the numbers seen in messages with the leader's current list. A
    // change that is not a departure prints nothing, and a member that left before sending
    // anything goes unreported.
    void verifierDeparts()
    {
        std::set<int> restants;
        for (const auto& f : chef.fiches())
            restants.insert (f.numero);
        for (auto it = presents.begin(); it != presents.end();)
        {
            if (restants.count (*it) == 0)
            {
                std::cout << "- membre " << *it << " parti\n" << std::flush;
                // erase invalidates the iterator it is given and returns the next one, hence no
                // increment in the loop header.
                it = presents.erase (it);
            }
            else
                ++it;
        }
    }

    velmora::reseau::Chef chef;
    std::vector<Reglage> reglagesInitiaux;
    std::set<int> presents;
    bool suivre;
};

void usage (std::ostream& flux = std::cerr)
{
    flux << "usage : sibilor chef [--port P] [--duree S] [--regler ID=VALEUR]... [--mesures]\n"
                 "  --port P      port d'écoute sur 127.0.0.1 (par défaut celui que les plug-ins essaient d'abord : "
              << velmora::reseau::Membre::portDeBase() << ")\n"
                 "  --duree S     écoute S secondes, affiche ce qui arrive puis la liste, et rend la main\n"
                 "                (sans --duree : invite interactive, « aide » pour les commandes)\n"
                 "  --regler ID=VALEUR  envoyé à chaque membre qui s'annonce ; VALEUR : -30, brut=-30 ou valeur=0.4\n"
                 "  --mesures     affiche chaque message « mesures » (toujours avec --duree)\n"
                 "  --aide        cette aide\n";
}
} // namespace

int commandeChef (const juce::StringArray& arguments)
{
    int port = velmora::reseau::Membre::portDeBase();
    double duree = -1.0;
    bool mesures = false;
    std::vector<Reglage> reglages;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];
        // Empty after the last argument. An option whose value is absent or out of range matches
        // no branch below and ends in the final else: "--port 70000" is reported as incomplete.
        const auto suivant = i + 1 < arguments.size() ? arguments[i + 1] : juce::String();
        // containsOnly is true of an empty string, so emptiness needs its own test.
        if (a == "--port" && suivant.containsOnly ("0123456789") && suivant.isNotEmpty() && suivant.getIntValue() > 0
            && suivant.getIntValue() <= 65535)
        {
            port = suivant.getIntValue();
            ++i;
        }
        else if (a == "--duree" && lireNombre (suivant).value_or (0.0) > 0.0)
        {
            duree = *lireNombre (suivant);
            ++i;
        }
        else if (a == "--regler" && suivant.contains ("="))
        {
            Reglage r;
            r.parametre = suivant.upToFirstOccurrenceOf ("=", false, false);
            // Only the first "=" separates the ID, so "seuil=brut=-30" leaves "brut=-30" for
            // lireValeur to interpret.
            if (r.parametre.isEmpty() || ! lireValeur (suivant.fromFirstOccurrenceOf ("=", false, false), r))
            {
                std::cerr << "sibilor chef : réglage illisible : " << suivant << "\n";
                return 2;
            }
            reglages.push_back (r);
            ++i;
        }
        else if (a == "--mesures")
            mesures = true;
        else if (a == "--aide" || a == "-h" || a == "--help")
        {
            usage (std::cout);
            return 0;
        }
        else
        {
            std::cerr << "sibilor chef : option inconnue ou incomplète : " << a << "\n";
            usage();
            return 2;
        }
    }

    // "--duree" accepts only values above 0, so a negative one can only be the initial -1, meaning
    // the option was not given.
    const auto interactif = duree < 0.0;
    Console console (reglages, mesures || ! interactif);
    if (! console.demarrer (port))
    {
        std::cerr << "sibilor chef : impossible d'écouter sur 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << "chef à l'écoute sur 127.0.0.1:" << port << "\n" << std::flush;

    // Shared with the detached thread, which may still be waiting in getline when this function
    // returns: its own copy of the pointer keeps the queue and the mutex alive.
    auto entree = std::make_shared<Entree>();
    if (interactif)
    {
        Console::aide();
        std::cout << "chef> " << std::flush;
        // Blocked on the terminal until a line comes; left to end with the process.
        std::thread ([entree]
        {
            std::string ligne;
            while (std::getline (std::cin, ligne))
            {
                // Locked only once a line has been read, so waiting for the keyboard never holds
                // up the main loop.
                const std::lock_guard<std::mutex> garde (entree->verrou);
                entree->lignes.push_back (ligne);
            }
            const std::lock_guard<std::mutex> garde (entree->verrou);
            entree->finie = true;
        }).detach();
    }

    auto* boucle = juce::MessageManager::getInstance();
    // In milliseconds: "--duree 5" ends 5000 after now, while 1e300 is never reached and leaves
    // the end to "quitter", the end of input or a listening failure.
    const auto fin = juce::Time::getMillisecondCounterHiRes() + (interactif ? 1e300 : duree * 1000.0);
    for (bool continuer = true; continuer && juce::Time::getMillisecondCounterHiRes() < fin;)
    {
        // Messages are dispatched in slices of 50 ms, which is also about the longest a typed line
        // waits before it runs.
        boucle->runDispatchLoopUntil (50);

        // Nobody could reach the leader any more: staying would only look like an empty room.
        if (const auto panne = console.panneEcoute(); panne.isNotEmpty())
        {
            std::cerr << "sibilor chef : l'écoute sur 127.0.0.1:" << port << " a cessé (" << panne << ")\n";
            return 1;
        }

        std::deque<std::string> lignes;
        bool finie = false;
        {
            // Lines and end flag are taken under one lock, and the commands run after it is
            // released so that the reader can go on queueing.
            const std::lock_guard<std::mutex> garde (entree->verrou);
            lignes.swap (entree->lignes);
            finie = entree->finie;
        }
        for (const auto& l : lignes)
        {
            // Once "quitter" has returned false, the lines left in this batch are skipped.
            continuer = continuer && console.commande (juce::String::fromUTF8 (l.c_str()));
            if (continuer)
                std::cout << "chef> " << std::flush;
        }
        // Tested after the batch has run, so commands piped into standard input are all carried
        // out before its end stops the loop, unless one of them quits.
        continuer = continuer && ! finie;
    }

    if (! interactif)
        console.liste();
    std::cout << std::flush;
    return 0;
}
