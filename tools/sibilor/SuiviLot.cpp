/*
 * Renders a batch of files on several threads, shows a progress line meanwhile, then reports what
 * became of each file. executer starts the threads, which take the next file in turn and leave
 * each result in that file's slot, while the calling thread watches the `finis` flags and draws
 * the line on stderr. rapporter is meant to follow executer, once no thread writes results any
 * more: it sends the errors to stderr and a text, a table or a JSON document to stdout. After a
 * stop, files without a result keep their default Issue, so `finis` is what tells them from
 * failures.
 */
#include "SuiviLot.h"
#include "Chemin.h"
#include "commun/Nombres.h"
#include "commun/TexteUtf8.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// In characters. The widths used to pad and to erase the progress line are derived from it, so
// they follow when it changes.
constexpr int largeurBarre = 30;

// After a stop, how long the render threads get to remove their temporary files
// before the summary is printed without them: a thread caught in a read that does
// not return must not keep Ctrl-C from ending the command within a second.
constexpr double attenteArretMs = 700.0;

juce::int64 taille (const juce::File& f)
{
    // A file that cannot be examined counts as 0 bytes here; the constructor raises that to 1.
    const auto etat = fichiersAudio::etatDe (f);
    return etat ? static_cast<juce::int64> (etat->st_size) : 0;
}

// Text for stdout and stderr: non-UTF-8 bytes of a name as \xNN.
std::string affiche (const juce::String& texte)
{
    return fichiersAudio::lisible (texte).toStdString();
}

juce::String descriptionCanaux (int canaux)
{
    // Anything but one channel reads as stereo, which holds because this is printed only for a
    // successful render, and rendre refuses more than two channels.
    return canaux == 1 ? "mono" : "stéréo"_u8;
}

juce::String duree (double secondes)
{
    // Rounded before it is split, so 59.6 gives "1 min 00 s" and not "60 s"; 125 gives "2 min 05
    // s". Minutes are not grouped into hours: 3600 gives "60 min 00 s".
    const auto s = juce::roundToInt (secondes);
    return s < 60 ? juce::String (s) + " s" : juce::String (s / 60) + " min " + juce::String (s % 60).paddedLeft ('0', 2) + " s";
}

// The framework's JSON writer escapes every character but printable ASCII as \uXXXX,
// except BEL, which it writes \a: JSON has no such escape, and a file name may hold
// that byte.
std::string jsonStrict (const juce::String& json)
{
    const auto texte = json.toStdString();
    std::string resultat;
    for (size_t i = 0; i < texte.size(); ++i)
    {
        // A backslash is always taken together with the character after it. A name holding a real
        // backslash then an 'a' is written as two backslashes and an 'a': the two go out as one
        // pair and the 'a' stays plain. Looking for a backslash and an 'a' alone would match the
        // second backslash and corrupt the name.
        if (texte[i] == '\\' && i + 1 < texte.size())
        {
            resultat += texte[i + 1] == 'a' ? std::string ("\\u0007") : texte.substr (i, 2);
            ++i;
        }
        else
            resultat += texte[i];
    }
    return resultat;
}

juce::var valeurs (const std::vector<std::pair<juce::String, float>>& liste)
{
    // The var made from this pointer on return shares ownership by reference count, so nothing
    // here deletes it. An ID present twice keeps its last value.
    auto* objet = new juce::DynamicObject();
    for (const auto& [id, valeur] : liste)
        objet->setProperty (id, valeur);
    return objet;
}
} // namespace

// The per-file vectors are sized from the member `liste`, as `fichiers` has been moved from by
// then; `liste` must therefore stay declared before them. Index n means the same file in all of
// them.
SuiviLot::SuiviLot (std::vector<RenduFichier> fichiers, const OptionsRendu& o)
    : liste (std::move (fichiers)), options (o), avancements (liste.size()), issues (liste.size()), finis (liste.size())
{
    // At least one byte each, so that an empty or unreadable file still moves the bar and the
    // total used as a divisor is not zero.
    for (const auto& t : liste)
        tailles.push_back (std::max<juce::int64> (1, taille (t.entree)));
    for (auto t : tailles)
        octetsTotal += t;
}

void SuiviLot::executer (size_t taches, const std::atomic<int>& arret)
{
    // Shared with each thread by copy of the pointer, because a detached thread may still take the
    // lock and read `abandonne` after this method has returned. Such a thread also keeps using
    // this object and `arret`, which must both last until the process ends.
    auto partage = std::make_shared<Partage>();
    std::vector<std::thread> fils;
    // One thread at least, even when `taches` is 0.
    for (size_t i = 0; i < std::max<size_t> (1, taches); ++i)
        fils.emplace_back ([this, partage, &arret]
        {
            // Taking an index and moving on is one step, so no file is rendered twice. With three
            // files and two threads, they take 0 and 1, the first one free takes 2, and each then
            // draws an index past the end and leaves. An index drawn once a stop is set is
            // dropped, and that file stays unfinished.
            for (auto n = partage->prochain++; n < liste.size() && arret.load() == 0; n = partage->prochain++)
            {
                // Done outside the lock, which covers only the storing of the result; otherwise
                // the files would be rendered one after the other.
                auto issue = liste[n].rendre (options, avancements[n], arret);
                const std::lock_guard<std::mutex> verrou (partage->verrou);
                // The summary may already be reading `issues`, so a late result is thrown away.
                if (partage->abandonne)
                    return;
                // Stored before the flag is raised: montrerProgression runs at the same time and
                // reads issues[n] as soon as finis[n] is true.
                issues[n] = std::move (issue);
                finis[n].store (true);
            }
            // Reached when the files run out or a stop is seen; the wait below compares this count
            // with the number of threads.
            ++partage->sortis;
        });

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    // The line redraws itself with carriage returns, which would only clutter a log, so it is
    // shown on a terminal only.
    const bool terminal = ::isatty (STDERR_FILENO) != 0;
    auto tousFinis = [&]
    { return std::all_of (finis.begin(), finis.end(), [] (const auto& f) { return f.load(); }) || arret.load() != 0; };
    while (! tousFinis())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        // Nothing is drawn for the first 300 ms, so a short batch ends without a flash of the bar.
        if (terminal && juce::Time::getMillisecondCounterHiRes() - debut > 300.0)
            montrerProgression (debut, false);
    }

    // Stopped: a bounded wait, then the threads still caught are left to the end of
    // the process, which follows the summary at once (Signaux::finir). They find
    // `abandonne` and write nothing more here.
    const auto limite = juce::Time::getMillisecondCounterHiRes() + attenteArretMs;
    // Skipped when no stop was asked for: every file is then finished and the joins below return
    // promptly. After a stop it ends as soon as the last thread has counted itself out, or at the
    // limit.
    while (arret.load() != 0 && partage->sortis.load() < fils.size() && juce::Time::getMillisecondCounterHiRes() < limite)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    {
        // Under the same lock as the storing of a result, so each thread has either stored its
        // whole Issue before this or will store none. `issues` no longer changes from here on.
        const std::lock_guard<std::mutex> verrou (partage->verrou);
        partage->abandonne = true;
    }
    // Decided once for all the threads. Each must be joined or detached, since destroying a
    // std::thread that is still joinable ends the program.
    const auto laisser = arret.load() != 0 && partage->sortis.load() < fils.size();
    for (auto& f : fils)
    {
        if (laisser)
            f.detach();
        else
            f.join();
    }
    if (barreAffichee)
        montrerProgression (debut, true);
}

// One line: files done, seconds of audio rendered, time left from the share of the
// input bytes done so far.
void SuiviLot::montrerProgression (double debut, bool effacer)
{
    if (effacer)
    {
        // Wider than the 90 characters the line is padded to, so that nothing of it is left before
        // the summary.
        std::cerr << "\r" << std::string (largeurBarre + 70, ' ') << "\r" << std::flush;
        return;
    }
    double fait = 0.0, secondes = 0.0;
    size_t fichiers = 0;
    for (size_t n = 0; n < liste.size(); ++n)
    {
        const auto octets = static_cast<double> (tailles[n]);
        // A finished file counts for its full size even if it failed, as its own progress may have
        // stopped short of 1.
        if (finis[n].load())
        {
            fait += octets;
            secondes += issues[n].duree();
            ++fichiers;
        }
        else
            fait += octets * static_cast<double> (avancements[n].load());
    }
    // With files of 300 and 100 bytes, the first done and the second halfway, 350 of 400 bytes
    // give 0.875, hence 26 of the 30 marks. After 70 s, the time left is 70 × 0.125 / 0.875 = 10
    // s.
    const auto part = fait / static_cast<double> (octetsTotal);
    const auto ecoule = (juce::Time::getMillisecondCounterHiRes() - debut) / 1000.0;
    const auto plein = juce::jlimit (0, largeurBarre, static_cast<int> (part * largeurBarre));
    juce::String ligne;
    ligne << "\r  [" << juce::String::repeatedString ("#", plein) << juce::String::repeatedString (".", largeurBarre - plein)
          << "] " << juce::String (fichiers) << "/" << juce::String (liste.size()) << " fichiers, "
          << duree (secondes) << " d'audio"_u8;
    // Below 2 % the estimate would swing wildly, and at 0 it would divide by zero.
    if (part > 0.02)
        ligne << ", reste " << duree (ecoule * (1.0 - part) / part);
    // The padding covers what a longer previous line left on the screen.
    std::cerr << ligne.paddedRight (' ', largeurBarre + 60) << std::flush;
    barreAffichee = true;
}

// Returns the highest code among the failed files, 0 when none failed. Files left unfinished by a
// stop do not raise it. The errors go to stderr first, so that stdout carries the report alone.
int SuiviLot::rapporter() const
{
    int code = 0;
    for (size_t n = 0; n < liste.size(); ++n)
        if (finis[n].load() && ! issues[n].reussi)
        {
            // Auto speaks to the user as the plug-in's button does; in a batch the
            // file is named first.
            if (! issues[n].erreurAuto)
                std::cerr << "sibilor render : " << affiche (issues[n].erreur) << "\n";
            else if (liste.size() == 1)
                std::cerr << affiche (issues[n].erreur) << "\n";
            else
                std::cerr << affiche ("« "_u8 + liste[n].entree.getFullPathName() + " » : "_u8 + issues[n].erreur) << "\n";
            code = std::max (code, issues[n].code);
        }
    if (options.json)
        rapporterJson();
    else if (liste.size() == 1)
        rapporterTexte();
    else
        rapporterTableau();
    return code;
}

void SuiviLot::rapporterTexte() const
{
    const auto& t = liste.front();
    const auto& i = issues.front();
    // The error, if there was one, has already been printed by rapporter; a file that was never
    // finished also ends here.
    if (! i.reussi)
        return;
    if (i.autoDemande)
        std::cout << "Auto : " << i.texteAuto << "\n";
    std::cout << affiche ("« "_u8 + t.entree.getFullPathName() + " » → « "_u8 + t.sortie.getFullPathName() + " »"_u8) << "\n"
              << "Durée : " << texteNombre (i.duree(), 2) << " s (" << texteNombre (i.frequence / 1000.0, 1) << " kHz, "
              << descriptionCanaux (i.canaux) << ", " << i.bits << " bits, " << i.nomFormat << ")\n"
              << "Réglages : " << i.texteReglages << "\n"
              << "Réduction : moyenne " << texteNombre (i.reductionMoyenne) << " dB, crête " << texteNombre (i.reductionCrete)
              << " dB, active " << texteNombre (i.partActive, 0) << " % du temps\n";
}

// One row per file: its name, length, each parameter and the reduction; the failed
// files say why in the last column.
void SuiviLot::rapporterTableau() const
{
    juce::StringArray entete { "Fichier", "Durée"_u8 };
    // The names come from the first file rendered, every file having the same parameters. With no
    // success at all, the table keeps its five fixed columns.
    for (const auto& i : issues)
        if (i.reussi)
        {
            entete.addArray (i.nomsReglages);
            break;
        }
    entete.addArray ({ "Réduction moy."_u8, "crête"_u8, "active" });

    std::vector<juce::StringArray> lignes { entete };
    for (size_t n = 0; n < liste.size(); ++n)
    {
        const auto& i = issues[n];
        juce::StringArray ligne { fichiersAudio::lisible (liste[n].entree.getFileName()) };
        // Tested first, because an unfinished file also has `reussi` false and would be shown as a
        // failure without a reason.
        if (! finis[n].load())
            ligne.add ("non traité"_u8);
        else if (! i.reussi)
            ligne.add ("échec : "_u8 + fichiersAudio::lisible (i.erreur));
        else
        {
            ligne.add (texteNombre (i.duree(), 1) + " s");
            ligne.addArray (i.textesReglages);
            ligne.addArray ({ texteNombre (i.reductionMoyenne) + " dB", texteNombre (i.reductionCrete) + " dB",
                              texteNombre (i.partActive, 0) + " %" });
        }
        lignes.push_back (ligne);
    }

    // A short row (a failure) runs its last cell across the columns it lacks; its
    // other cells still set their columns' widths, so that nothing touches.
    std::vector<int> largeurs (static_cast<size_t> (entete.size()), 0);
    // A failed row has two cells: its file name widens the first column, while its message, the
    // last cell, is not measured and so cannot stretch the duration column.
    for (const auto& ligne : lignes)
        for (int c = 0; c < ligne.size(); ++c)
            if (ligne.size() == entete.size() || c + 1 < ligne.size())
                largeurs[static_cast<size_t> (c)] = std::max (largeurs[static_cast<size_t> (c)], ligne[c].length());
    largeurs[0] = std::max (largeurs[0], 1);
    for (const auto& ligne : lignes)
    {
        juce::String texte;
        // Two spaces separate the columns; the last cell is not padded, as nothing follows it.
        for (int c = 0; c < ligne.size(); ++c)
            texte << (c + 1 < ligne.size() ? ligne[c].paddedRight (' ', largeurs[static_cast<size_t> (c)] + 2) : ligne[c]);
        std::cout << texte.trimEnd() << "\n";
    }

    for (size_t n = 0; n < liste.size(); ++n)
        if (issues[n].reussi && issues[n].autoDemande)
            std::cout << "Auto (" << affiche (liste[n].entree.getFileName()) << ") : " << issues[n].texteAuto << "\n";
    // Unfinished files keep `reussi` false, so they count in the total but not as rendered.
    const auto reussis = std::count_if (issues.begin(), issues.end(), [] (const auto& i) { return i.reussi; });
    std::cout << reussis << " fichier(s) rendu(s) sur " << liste.size()
              << "\n";
}

void SuiviLot::rapporterJson() const
{
    juce::Array<juce::var> fichiers;
    for (size_t n = 0; n < liste.size(); ++n)
    {
        const auto& i = issues[n];
        auto* f = new juce::DynamicObject();
        f->setProperty ("entree", fichiersAudio::pourJson (liste[n].entree.getFullPathName()));
        f->setProperty ("sortie", fichiersAudio::pourJson (liste[n].sortie.getFullPathName()));
        f->setProperty ("reussi", i.reussi);
        // A rate of 0 means the file could not be opened, so nothing is known of its sound. One
        // refused later, for its rate or its channels, still gets its duration and format, with 0
        // bits as the output depth was not yet chosen.
        if (i.frequence > 0.0)
        {
            f->setProperty ("duree", i.duree());
            auto* format = new juce::DynamicObject();
            format->setProperty ("nom", i.nomFormat);
            format->setProperty ("frequence", i.frequence);
            format->setProperty ("canaux", i.canaux);
            format->setProperty ("bits", i.bits);
            f->setProperty ("format", format);
        }
        // Each file gets either "erreur" or its settings and reduction, not both, so a reader can
        // rely on "reussi" to know which to expect.
        if (! finis[n].load())
            f->setProperty ("erreur", "non traité"_u8);
        else if (! i.reussi)
            f->setProperty ("erreur", fichiersAudio::pourJson (i.erreur));
        else
        {
            f->setProperty ("reglages", valeurs (i.reglages));
            // The key is present only when Auto was asked for. It holds Auto's proposal, whereas
            // "reglages" holds the values used, in which the flags may have replaced some of it.
            if (i.autoDemande)
            {
                auto* proposition = new juce::DynamicObject();
                proposition->setProperty ("valeurs", valeurs (i.proposition));
                proposition->setProperty ("texte", i.texteAuto);
                f->setProperty ("auto", proposition);
            }
            auto* reduction = new juce::DynamicObject();
            reduction->setProperty ("moyenne_db", i.reductionMoyenne);
            reduction->setProperty ("crete_db", i.reductionCrete);
            reduction->setProperty ("active_pourcent", i.partActive);
            f->setProperty ("reduction", reduction);
        }
        fichiers.add (f);
    }
    auto* document = new juce::DynamicObject();
    // Joined to the text at compile time, so the macro must be a string literal.
    document->setProperty ("outil", "sibilor " SIBILOR_VERSION);
    document->setProperty ("fichiers", fichiers);
    // Corrected over the whole text, after the framework has written it, so that names, messages
    // and settings are all covered.
    std::cout << jsonStrict (juce::JSON::toString (juce::var (document))) << "\n";
}
