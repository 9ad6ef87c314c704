#include "SuiviLot.h"
#include "theme/TexteUtf8.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <thread>

namespace
{
constexpr int largeurBarre = 30;

juce::String descriptionCanaux (int canaux)
{
    return canaux == 1 ? "mono" : "stéréo"_u8;
}

juce::String duree (double secondes)
{
    const auto s = juce::roundToInt (secondes);
    return s < 60 ? juce::String (s) + " s" : juce::String (s / 60) + " min " + juce::String (s % 60).paddedLeft ('0', 2) + " s";
}

juce::var valeurs (const std::vector<std::pair<juce::String, float>>& liste)
{
    auto* objet = new juce::DynamicObject();
    for (const auto& [id, valeur] : liste)
        objet->setProperty (id, valeur);
    return objet;
}
} // namespace

SuiviLot::SuiviLot (std::vector<RenduFichier> fichiers, const OptionsRendu& o)
    : liste (std::move (fichiers)), options (o), avancements (liste.size()), issues (liste.size()), finis (liste.size())
{
    for (const auto& t : liste)
        octetsTotal += std::max<juce::int64> (1, t.entree.getSize());
}

void SuiviLot::executer (size_t taches, const std::atomic<int>& arret)
{
    std::atomic<size_t> prochain { 0 };
    std::vector<std::thread> fils;
    for (size_t i = 0; i < std::max<size_t> (1, taches); ++i)
        fils.emplace_back ([&]
        {
            for (auto n = prochain++; n < liste.size() && arret.load() == 0; n = prochain++)
            {
                issues[n] = liste[n].rendre (options, avancements[n], arret);
                finis[n].store (true);
            }
        });

    const auto debut = juce::Time::getMillisecondCounterHiRes();
    const bool terminal = ::isatty (STDERR_FILENO) != 0;
    auto tousFinis = [&]
    { return std::all_of (finis.begin(), finis.end(), [] (const auto& f) { return f.load(); }) || arret.load() != 0; };
    while (! tousFinis())
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (terminal && juce::Time::getMillisecondCounterHiRes() - debut > 300.0)
            montrerProgression (debut, false);
    }
    for (auto& f : fils)
        f.join();
    if (barreAffichee)
        montrerProgression (debut, true);
}

// One line: files done, seconds of audio rendered, time left from the share of the
// input bytes done so far.
void SuiviLot::montrerProgression (double debut, bool effacer)
{
    if (effacer)
    {
        std::cerr << "\r" << std::string (largeurBarre + 70, ' ') << "\r" << std::flush;
        return;
    }
    double fait = 0.0, secondes = 0.0;
    size_t fichiers = 0;
    for (size_t n = 0; n < liste.size(); ++n)
    {
        const auto octets = static_cast<double> (std::max<juce::int64> (1, liste[n].entree.getSize()));
        if (finis[n].load())
        {
            fait += octets;
            secondes += issues[n].duree();
            ++fichiers;
        }
        else
            fait += octets * static_cast<double> (avancements[n].load());
    }
    const auto part = fait / static_cast<double> (octetsTotal);
    const auto ecoule = (juce::Time::getMillisecondCounterHiRes() - debut) / 1000.0;
    const auto plein = juce::jlimit (0, largeurBarre, static_cast<int> (part * largeurBarre));
    juce::String ligne;
    ligne << "\r  [" << juce::String::repeatedString ("#", plein) << juce::String::repeatedString (".", largeurBarre - plein)
          << "] " << juce::String (fichiers) << "/" << juce::String (liste.size()) << " fichiers, "
          << duree (secondes) << " d'audio"_u8;
    if (part > 0.02)
        ligne << ", reste " << duree (ecoule * (1.0 - part) / part);
    std::cerr << ligne.paddedRight (' ', largeurBarre + 60) << std::flush;
    barreAffichee = true;
}

int SuiviLot::rapporter() const
{
    int code = 0;
    for (size_t n = 0; n < liste.size(); ++n)
        if (finis[n].load() && ! issues[n].reussi)
        {
            // Auto speaks to the user as the plug-in's button does; in a batch the
            // file is named first.
            if (! issues[n].erreurAuto)
                std::cerr << "sibilor render : " << issues[n].erreur << "\n";
            else if (liste.size() == 1)
                std::cerr << issues[n].erreur << "\n";
            else
                std::cerr << "« "_u8 << liste[n].entree.getFullPathName() << " » : "_u8 << issues[n].erreur << "\n";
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
    if (! i.reussi)
        return;
    if (i.autoDemande)
        std::cout << "Auto : " << i.texteAuto << "\n";
    std::cout << "« " << t.entree.getFullPathName() << " » → « " << t.sortie.getFullPathName() << " »\n"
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
        juce::StringArray ligne { liste[n].entree.getFileName() };
        if (! finis[n].load())
            ligne.add ("non traité"_u8);
        else if (! i.reussi)
            ligne.add ("échec : "_u8 + i.erreur);
        else
        {
            ligne.add (texteNombre (i.duree(), 1) + " s");
            ligne.addArray (i.textesReglages);
            ligne.addArray ({ texteNombre (i.reductionMoyenne) + " dB", texteNombre (i.reductionCrete) + " dB",
                              texteNombre (i.partActive, 0) + " %" });
        }
        lignes.push_back (ligne);
    }

    std::vector<int> largeurs (static_cast<size_t> (entete.size()), 0);
    for (const auto& ligne : lignes)
        if (ligne.size() == entete.size())
            for (int c = 0; c < ligne.size(); ++c)
                largeurs[static_cast<size_t> (c)] = std::max (largeurs[static_cast<size_t> (c)], ligne[c].length());
    largeurs[0] = std::max (largeurs[0], 1);
    for (const auto& ligne : lignes)
    {
        juce::String texte;
        for (int c = 0; c < ligne.size(); ++c)
            texte << (c + 1 < ligne.size() ? ligne[c].paddedRight (' ', largeurs[static_cast<size_t> (c)] + 2) : ligne[c]);
        std::cout << texte.trimEnd() << "\n";
    }

    for (size_t n = 0; n < liste.size(); ++n)
        if (issues[n].reussi && issues[n].autoDemande)
            std::cout << "Auto (" << liste[n].entree.getFileName() << ") : " << issues[n].texteAuto << "\n";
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
        f->setProperty ("entree", liste[n].entree.getFullPathName());
        f->setProperty ("sortie", liste[n].sortie.getFullPathName());
        f->setProperty ("reussi", i.reussi);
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
        if (! finis[n].load())
            f->setProperty ("erreur", "non traité"_u8);
        else if (! i.reussi)
            f->setProperty ("erreur", i.erreur);
        else
        {
            f->setProperty ("reglages", valeurs (i.reglages));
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
    document->setProperty ("outil", "sibilor " SIBILOR_VERSION);
    document->setProperty ("fichiers", fichiers);
    std::cout << juce::JSON::toString (juce::var (document)) << "\n";
}
