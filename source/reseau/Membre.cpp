/*
 * Keeps a connection to a server on the local machine from a background thread. run() tries a
 * range of ports until one answers, sends a "bonjour" message describing the member, then sends
 * the parameters again whenever their JSON text changes. `relie` chooses between these two jobs,
 * and connectionLost() lowers it to start the search again. `verrou` guards `connexion` and
 * `piste` and is not recursive, so code holding it must not call envoyer(), which locks it too.
 * Incoming messages are routed by type to the owner's functions.
 */
#include "reseau/Membre.h"

#include "reseau/Message.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace velmora::reseau
{
namespace
{
// A "regler" value: a JSON number; anything else (missing, null, text, true, an array)
// leaves the parameter as it is. A finite double beyond a float's range is narrowed
// to the nearest finite float, which the parameter's range then clamps.
std::optional<float> valeurUtilisable (const juce::var& v)
{
    if (! (v.isInt() || v.isInt64() || v.isDouble()))
        return std::nullopt;
    const auto d = static_cast<double> (v);
    if (! std::isfinite (d))
        return std::nullopt;
    constexpr auto plusGrand = static_cast<double> (std::numeric_limits<float>::max());
    // Clamped before the cast, because converting a double outside a float's range is undefined
    // behaviour.
    return static_cast<float> (std::clamp (d, -plusGrand, plusGrand));
}
} // namespace

// `id` is drawn once per object, so it stays the same from one reconnection to the next.
Membre::Membre (const juce::String& pluginNom, const juce::String& roleNom, const juce::String& versionTexte)
    : juce::Thread ("Reseau Velmora"), plugin (pluginNom), role (roleNom), version (versionTexte),
      id (juce::Uuid().toString())
{
}

Membre::~Membre()
{
    // The flag is raised before notify(), which cuts short a wait of up to two seconds in run().
    // `connexion` goes last, once the thread that uses it has stopped.
    signalThreadShouldExit();
    notify();
    stopThread (3000);
    const std::lock_guard<std::mutex> garde (verrou);
    connexion.reset();
}

// " +5000x" gives 5000, while "80", "-5000" and "abc" give portParDefaut. A value above 65535 is
// returned as it is, and connectToSocket() then refuses it.
int Membre::portDepuisTexte (const char* texte) noexcept
{
    if (texte == nullptr)
        return portParDefaut;

    // Leading white space and sign, then the leading digits; anything else reads 0.
    const auto* c = texte;
    while (*c == ' ' || (*c >= '\t' && *c <= '\r'))
        ++c;
    bool negatif = false;
    if (*c == '+' || *c == '-')
        negatif = *c++ == '-';
    long long valeur = 0;
    // The cap keeps a long run of digits from overflowing and lets the result fit an int.
    for (; *c >= '0' && *c <= '9'; ++c)
        valeur = std::min (valeur * 10 + (*c - '0'), 1000000000LL);
    if (negatif)
        valeur = -valeur;
    return valeur > 1024 ? static_cast<int> (valeur) : portParDefaut;
}

int Membre::portDeBase()
{
    // Read once per process: a later change to the environment has no effect.
    static const int port = portDepuisTexte (std::getenv ("VELMORA_PORT_ESSAI"));
    return port;
}

void Membre::envoyer (const juce::var& message)
{
    const std::lock_guard<std::mutex> garde (verrou);
    // With no connection the message is dropped, not queued; the next "bonjour" carries the
    // current track name and parameters instead.
    if (connexion != nullptr && relie.load())
        connexion->sendMessage (message::encoder (message));
}

// The inner block releases `verrou` before envoyer() takes it again.
void Membre::changerPiste (const juce::String& nom)
{
    {
        const std::lock_guard<std::mutex> garde (verrou);
        if (nom == piste)
            return;
        piste = nom;
    }
    envoyer (message::objet ({ { "type", "piste" }, { "piste", nom } }));
}

juce::var Membre::construireBonjour()
{
    juce::String pisteActuelle;
    {
        const std::lock_guard<std::mutex> garde (verrou);
        pisteActuelle = piste;
    }
    // Called without `verrou`, so the owner's function may itself call changerPiste() or
    // envoyer().
    const auto parametres = fournirParametres ? fournirParametres() : juce::var (juce::Array<juce::var>());

    return message::objet ({ { "type", "bonjour" },
                             { "id", id },
                             { "plugin", plugin },
                             { "role", role },
                             { "version", version },
                             { "piste", pisteActuelle },
                             { "logiciel", logiciel },
                             { "parametres", parametres } });
}

void Membre::run()
{
    while (! threadShouldExit())
    {
        if (relie.load())
        {
            envoyerParametresSiChanges();
            wait (250);
        }
        else
        {
            tenterConnexion();
            // Two seconds between searches, but only 250 ms before the first look at the
            // parameters once connected.
            wait (relie.load() ? 250 : 2000);
        }
    }
}

void Membre::envoyerParametresSiChanges()
{
    // A loss announced before `relie` was raised would otherwise leave the member
    // believing in a dead connection.
    {
        const std::lock_guard<std::mutex> garde (verrou);
        if (connexion == nullptr || ! connexion->isConnected())
        {
            relie = false;
            return;
        }
    }

    if (! fournirParametres)
        return;
    const auto liste = fournirParametres();
    const auto texte = message::texteJson (liste);
    if (texte == derniersParametres)
        return;
    // Remembered whether or not the send succeeds; a new connection replaces it in
    // tenterConnexion().
    derniersParametres = texte;
    envoyer (message::objet ({ { "type", "parametres" }, { "parametres", liste } }));
}

void Membre::tenterConnexion()
{
    const auto base = portDeBase();
    for (int port = base; port < base + nombrePorts && ! threadShouldExit(); ++port)
    {
        auto essai = std::make_unique<Connexion> (*this);
        // Connecting happens outside `verrou`, so that envoyer() on another thread is not held up
        // for 250 ms per port.
        if (essai->connectToSocket ("127.0.0.1", port, 250))
        {
            const std::lock_guard<std::mutex> garde (verrou);
            connexion = std::move (essai);
            // Raised only once `connexion` is in place, since envoyer() relies on both.
            relie = true;
            derniersParametres.clear();
            break;
        }
    }

    if (relie.load())
    {
        // Built before locking, because construireBonjour() takes `verrou` itself.
        const auto bonjour = construireBonjour();
        // The greeting already carries the parameters; remembering them keeps the next pass from
        // sending the same list again.
        derniersParametres = message::texteJson (bonjour.getProperty ("parametres", {}));
        const std::lock_guard<std::mutex> garde (verrou);
        if (connexion != nullptr)
            connexion->sendMessage (message::encoder (bonjour));
    }
    else
    {
        // No port answered, or the new connection was lost at once: what is left of it is dropped.
        const std::lock_guard<std::mutex> garde (verrou);
        connexion.reset();
    }
}

Membre::Connexion::Connexion (Membre& proprietaire)
    : Liaison (proprietaire.rappelsSurFilMessages, message::magique), membre (&proprietaire)
{
}

Membre::Connexion::~Connexion()
{
    disconnect();
}

// Empty because the greeting is sent by tenterConnexion(), once the connection is stored in the
// member.
void Membre::Connexion::connectionMade()
{
}

void Membre::Connexion::connectionLost()
{
    // Only the flag changes: this may run on the connection's own reader thread, which could not
    // destroy the connection and wait for itself. run() replaces it later.
    membre->relie = false;
}

void Membre::Connexion::messageReceived (const juce::MemoryBlock& charge)
{
    const auto recu = message::decoder (charge);
    const auto genre = message::type (recu);

    if (genre == "regler")
    {
        // "brut" wins over "valeur" as soon as it is present, even when it is unusable.
        const auto estBrut = recu.hasProperty ("brut");
        const auto valeur = valeurUtilisable (recu.getProperty (estBrut ? "brut" : "valeur", {}));
        const auto& regler = estBrut ? membre->reglerBrut : membre->reglerValeur;
        if (valeur.has_value() && regler)
            regler (recu.getProperty ("parametre", {}).toString(), *valeur);
    }
    else if (genre == "bienvenue")
    {
    }
    else if (genre.isNotEmpty() && membre->autreMessage)
    {
        // "bienvenue" never gets here, nor does a message without a type.
        membre->autreMessage (recu);
    }
}
} // namespace velmora::reseau
