#include "Outil.h"

#include <map>

namespace
{
using outil::DossierEssai;

// A program other than sibilor (GNU parallel, jq), in `dossier`.
essai::Resultat lancerProgramme (const juce::StringArray& ligne, const juce::File& dossier)
{
    return essai::lancer (ligne, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr, 240000, dossier);
}

bool present (const char* programme)
{
    return lancerProgramme ({ "sh", "-c", juce::String ("command -v ") + programme }, juce::File ("/")).code == 0;
}

// The entry of a summary's "fichiers" whose input has this name.
juce::var entreeDe (const juce::var& bilan, const juce::String& nom)
{
    if (auto* fichiers = bilan["fichiers"].getArray())
        for (const auto& f : *fichiers)
            if (juce::File (f["entree"].toString()).getFileName() == nom)
                return f;
    return {};
}

// Equal JSON values, numbers by value: jq writes 8.0 as 8.
bool memeJson (const juce::var& a, const juce::var& b)
{
    auto nombre = [] (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); };
    if (nombre (a) && nombre (b))
        return static_cast<double> (a) == static_cast<double> (b);
    if (auto* x = a.getDynamicObject())
    {
        auto* y = b.getDynamicObject();
        if (y == nullptr || x->getProperties().size() != y->getProperties().size())
            return false;
        for (const auto& p : x->getProperties())
            if (! y->hasProperty (p.name) || ! memeJson (p.value, y->getProperty (p.name)))
                return false;
        return true;
    }
    if (a.isArray() && b.isArray())
    {
        if (a.size() != b.size())
            return false;
        for (int i = 0; i < a.size(); ++i)
            if (! memeJson (a[i], b[i]))
                return false;
        return true;
    }
    return a == b;
}

// The README's recipe for an archive spread over machines, run here on one machine
// with two job slots: GNU parallel starts one `sibilor render FILE --json` per file,
// each output beside its input and each summary in a file of its own, and jq merges
// the summaries. Each file must come out as when rendered alone.
TEST_F (DossierEssai, GnuParallelOverFilesGivesTheSingleRendersAndOneMergedSummary)
{
    ASSERT_TRUE (present ("parallel")) << "GNU parallel manque (scripts/installer-dependances l'installe)";
    ASSERT_TRUE (present ("jq")) << "jq manque (scripts/installer-dependances l'installe)";

    const auto archive = dossier.getChildFile ("archive");
    const auto seuls = dossier.getChildFile ("seuls");
    ASSERT_TRUE (archive.getChildFile ("bilans").createDirectory().wasOk());
    ASSERT_TRUE (seuls.createDirectory().wasOk());
    const juce::StringArray noms { "a.wav", "b.flac", "c.wav", "d.wav" };
    for (int i = 0; i < noms.size(); ++i)
    {
        const auto canaux = i % 2 == 0 ? 2 : 1;
        const auto signal = outil::signalVoix (canaux, 48000 + 1000 * i, 48000.0, 11 + i);
        outil::ecrire (archive.getChildFile (noms[i]), signal, 48000.0, i == 2 ? 24 : 16);
        ASSERT_TRUE (archive.getChildFile (noms[i]).copyFileTo (seuls.getChildFile (noms[i])));
    }

    const auto commande = juce::String ("'") + SIBILOR_OUTIL + "' render {} --seuil -30 --json > bilans/{/.}.json";
    juce::StringArray parallele { "parallel", "--will-cite", "-j2", commande, ":::" };
    parallele.addArray (noms);
    const auto lot = lancerProgramme (parallele, archive);
    ASSERT_EQ (lot.code, 0) << lot.sortie;

    const auto fusion = lancerProgramme ({ "sh", "-c", "jq -s '{outil: .[0].outil, fichiers: [.[].fichiers[]]}' bilans/*.json" },
                                         archive);
    ASSERT_EQ (fusion.code, 0) << fusion.sortie;
    const auto bilan = juce::JSON::parse (fusion.sortie);
    EXPECT_EQ (bilan["outil"].toString(), "sibilor " SIBILOR_VERSION);
    ASSERT_NE (bilan["fichiers"].getArray(), nullptr) << fusion.sortie;
    EXPECT_EQ (bilan["fichiers"].getArray()->size(), noms.size());

    for (const auto& nom : noms)
    {
        SCOPED_TRACE (nom.toStdString());
        const auto seul = outil::lancer ({ "render", nom, "--seuil", "-30", "--json" }, seuls, juce::ChildProcess::wantStdOut);
        ASSERT_EQ (seul.code, 0) << seul.sortie;
        const auto attendu = entreeDe (juce::JSON::parse (seul.sortie), nom);
        const auto obtenu = entreeDe (bilan, nom);
        ASSERT_TRUE (obtenu.isObject()) << fusion.sortie;
        EXPECT_TRUE (static_cast<bool> (obtenu["reussi"]));
        for (const auto* cle : { "duree", "format", "reglages", "reduction" })
            EXPECT_TRUE (memeJson (obtenu[cle], attendu[cle]))
                << cle << " : " << juce::JSON::toString (obtenu[cle], true) << " / " << juce::JSON::toString (attendu[cle], true);

        // Integer WAV and FLAC carry no time of writing: the same samples are the same bytes.
        const auto sortie = juce::File ("/" + nom).getFileNameWithoutExtension() + "-sibilor" + juce::File ("/" + nom).getFileExtension();
        EXPECT_TRUE (archive.getChildFile (sortie).hasIdenticalContentTo (seuls.getChildFile (sortie))) << sortie;
    }

    // Run again over the same archive, every job finds its output there and refuses to
    // overwrite it: each exits with 2 and parallel counts them; nothing has changed.
    const auto rendus = archive.findChildFiles (juce::File::findFiles, false, "*-sibilor.*");
    std::map<juce::String, juce::Time> dates;
    for (const auto& f : rendus)
        dates[f.getFileName()] = f.getLastModificationTime();
    const auto encore = lancerProgramme (parallele, archive);
    EXPECT_EQ (encore.code, noms.size()) << encore.sortie;
    for (const auto& f : rendus)
        EXPECT_EQ (f.getLastModificationTime(), dates[f.getFileName()]) << f.getFileName();
}
} // namespace
