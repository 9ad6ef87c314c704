#include "Octets.h"
#include "Outil.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
using outil::DossierEssai;
using outil::Octets;

constexpr int trames = 24000;
constexpr int frequence = 48000;

juce::MemoryBlock octetsDe (const juce::File& fichier)
{
    juce::MemoryBlock octets;
    fichier.loadFileAsData (octets);
    return octets;
}

bool contient (const juce::MemoryBlock& octets, const char* motif)
{
    const auto* debut = static_cast<const char*> (octets.getData());
    const auto* fin = debut + octets.getSize();
    return std::search (debut, fin, motif, motif + std::strlen (motif)) != fin;
}

float crete (const juce::AudioBuffer<float>& b)
{
    return b.getNumSamples() > 0 ? b.getMagnitude (0, b.getNumSamples()) : 0.0f;
}

struct CasAbime
{
    std::string nom;
    Octets fichier;
    std::vector<const char*> attendus; // in the message; none: the file is valid and renders whole
    Octets jumeau {};                  // a valid file's audio in a plain file: the render must equal its render
};

std::vector<CasAbime> fichiersAbimes()
{
    using namespace outil;
    const auto son16 = son (trames, 1, 2, 16, false);
    const auto fmt16 = fmtPcm (1, frequence, 16, 2);
    const auto donnees = morceauWav ("data", son16);
    const auto wavPropre = wav ({ fmt16, donnees });
    const auto son16Grand = son (trames, 1, 2, 16, true);

    const auto listeSansFin = morceauWav ("LIST", 100000000u,
                                          Octets ("adtl").suite (morceauWav ("labl", Octets().petit32 (1).texte ("s"))));
    const auto cues = [] (uint32_t nombre)
    {
        // The count, then one real cue point of 24 bytes.
        return morceauWav ("cue ", Octets().petit32 (nombre).petit32 (1).petit32 (0).texte ("data").petit32 (0).petit32 (0).petit32 (0));
    };
    const auto son12 = son (trames, 1, 2, 12, false);
    const auto son7 = son (trames, 1, 1, 7, false);
    const auto son12Grand = son (trames, 1, 2, 12, true);
    const char* illisibleWav = "n'est pas un fichier WAV lisible";
    const char* illisibleAiff = "n'est pas un fichier AIFF lisible";

    std::vector<CasAbime> cas = {
        // Chunks that contradict themselves or the file: no working recorder wrote
        // them, so the file is refused, whatever the audio beside them.
        { "ixml-axml.wav",
          wav ({ fmt16, morceauWav ("iXML", Octets().repeter ("<", 100000)), morceauWav ("axml", Octets().repeter ("<a>", 30000)),
                 donnees }),
          { "abîmé", "« iXML »" } },
        { "axml-imbrique.wav", wav ({ fmt16, morceauWav ("axml", Octets().repeter ("<a>", 30000)), donnees }), { "« axml »" } },
        { "cue-100000000.wav", wav ({ fmt16, cues (100000000u), donnees }), { "abîmé", "« cue »" } },
        { "cue-2147483647.wav", wav ({ fmt16, cues (0x7fffffffu), donnees }), { "« cue »" } },
        { "adtl-apres-data.wav", wav ({ fmt16, donnees, listeSansFin }), { "tronqué", "« LIST »" } },
        { "adtl-avant-data.wav", wav ({ fmt16, listeSansFin, donnees }), { "tronqué", "« LIST »" } },
        // AIFF's SSND running past the end of the file, as the WAV reader's data.
        { "ssnd-immense.aiff", aiff ({ comm (1, trames, 16, frequence), ssnd (son16Grand, 0xfffffff0u) }), { "tronqué", "« SSND »" } },
        { "ssnd-immense-puis-anno.aiff",
          aiff ({ comm (1, trames, 16, frequence), ssnd (son16Grand, 0xfffffff0u), morceauAiff ("ANNO", Octets().repeter ("x", 1000)) }),
          { "tronqué" } },
        { "ssnd-immense-comm-trop-long.aiff", aiff ({ comm (1, trames + 6000, 16, frequence), ssnd (son16Grand, 0xfffffff0u) }),
          { "tronqué" } },
        // A block align that forgets the second channel: the depth and channels say
        // what a frame is.
        { "bloc-faux.wav", wav ({ fmtPcm (2, frequence, 16, 2), morceauWav ("data", son (trames, 2, 2, 16, false)) }), {},
          wav ({ fmtPcm (2, frequence, 16, 4), morceauWav ("data", son (trames, 2, 2, 16, false)) }) },
        // A recorder stopped before it could write the data size: 0xFFFFFFFF runs to
        // the end of the file; 0 is taken at its word, and nothing renders.
        { "data-ffffffff.wav", wav ({ fmt16, morceauWav ("data", 0xffffffffu, son16) }), {}, wavPropre },
        { "data-0.wav", wav ({ fmt16, morceauWav ("data", 0, son16) }), { illisibleWav, "aucun échantillon" } },
        { "data-immense.wav", wav ({ fmt16, morceauWav ("data", 0xfffffff0u, son16) }), { "tronqué" } },
        { "sans-data.wav", wav ({ fmt16 }), { illisibleWav } },
        { "fmt-immense.wav", wav ({ fmtPcm (1, frequence, 16, 2, 0xffffff00u), donnees }), { "tronqué", "« fmt »" } },
        { "fmt-court.wav", wav ({ fmtPcm (1, frequence, 16, 2, 2), donnees }), { illisibleWav } },
        { "100000-morceaux.wav", wav ({ fmt16, Octets().repeter (std::string ("JUNK\0\0\0\0", 8), 100000), donnees }),
          { illisibleWav } },
        // Depths that are not a whole number of bytes: valid when the samples sit at
        // the top of whole bytes, as the formats define them.
        { "12-bits.wav", wav ({ fmtPcm (1, frequence, 12, 2), morceauWav ("data", son12) }), {},
          wav ({ fmt16, morceauWav ("data", son12) }) },
        { "7-bits.wav", wav ({ fmtPcm (1, frequence, 7, 1), morceauWav ("data", son7) }), {},
          wav ({ fmtPcm (1, frequence, 8, 1), morceauWav ("data", son7) }) },
        { "12-bits.aiff", aiff ({ comm (1, trames, 12, frequence), ssnd (son12Grand) }), {},
          aiff ({ comm (1, trames, 16, frequence), ssnd (son12Grand) }) },
        { "0-bit.wav", wav ({ fmtPcm (1, frequence, 0, 2), donnees }), { illisibleWav } },
        // A-law: readable, but not an encoding the tool takes.
        { "a-law.wav",
          wav ({ morceauWav ("fmt ", Octets().petit16 (6).petit16 (1).petit32 (frequence).petit32 (frequence).petit16 (1).petit16 (8)),
                 morceauWav ("data", son (trames, 1, 1, 8, false)) }),
          { illisibleWav, "ni PCM ni flottant" } },
        { "0-bit.aiff", aiff ({ comm (1, trames, 0, frequence), ssnd (son16Grand) }), { illisibleAiff } },
        { "bits-negatifs.aiff", aiff ({ comm (1, trames, -16, frequence), ssnd (son16Grand) }), { illisibleAiff } },
    };
    // Cut inside the header: in `fmt `'s last field, in the data chunk's id or size.
    for (size_t n = 36; n <= 43; ++n)
        cas.push_back ({ "coupe-" + std::to_string (n) + ".wav", wavPropre.debut (n), { illisibleWav } });
    return cas;
}

TEST_F (DossierEssai, DamagedFilesGiveAClearErrorAndLeaveNothingOrRenderWholeWhenTheirAudioIs)
{
    for (const auto& c : fichiersAbimes())
    {
        SCOPED_TRACE (c.nom);
        const auto entree = dossier.getChildFile (c.nom);
        const auto extension = entree.getFileExtension();
        c.fichier.ecrire (entree);
        const auto avant = outil::contenu (dossier);

        // The runner waits a minute: a hang shows as a failed exit code, never as a
        // stuck suite.
        const auto r = outil::lancer ({ "render", c.nom, "--bits", "16", "-o", "rendu" + extension }, dossier);
        if (! c.attendus.empty())
        {
            // 1, not a signal or an abort: the tool caught the fault itself.
            EXPECT_EQ (r.code, 1) << r.sortie;
            EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 (c.nom.c_str()))) << r.sortie;
            for (const auto* attendu : c.attendus)
                EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 (attendu))) << "« " << attendu << " » manque dans : " << r.sortie;
            EXPECT_EQ (outil::contenu (dossier), avant) << "rien ne doit être écrit";
        }
        else
        {
            ASSERT_EQ (r.code, 0) << r.sortie;
            const auto jumeau = dossier.getChildFile ("jumeau" + extension);
            c.jumeau.ecrire (jumeau);
            const auto rj = outil::lancer ({ "render", jumeau.getFileName(), "--bits", "16", "-o", "rendu-jumeau" + extension },
                                           dossier);
            ASSERT_EQ (rj.code, 0) << rj.sortie;

            const auto rendu = outil::lire (dossier.getChildFile ("rendu" + extension));
            const auto attendu = outil::lire (dossier.getChildFile ("rendu-jumeau" + extension));
            ASSERT_EQ (rendu.echantillons.getNumSamples(), trames);
            ASSERT_EQ (attendu.echantillons.getNumSamples(), trames);
            EXPECT_GT (crete (rendu.echantillons), 0.1f) << "le son ne doit pas sortir en silence";
            for (int i = 0; i < trames; ++i)
                ASSERT_EQ (rendu.echantillons.getSample (0, i), attendu.echantillons.getSample (0, i)) << "échantillon " << i;

            const auto sortie = octetsDe (dossier.getChildFile ("rendu" + extension));
            for (const auto* morceau : { "iXML", "axml", "cue ", "adtl" })
                EXPECT_FALSE (contient (sortie, morceau)) << morceau << " recopié";
        }
        for (const auto& f : dossier.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
    }
}

TEST_F (DossierEssai, AFlacStreamWhoseHeaderLeavesTheLengthOpenRendersWhole)
{
    // An encoder fed from a pipe writes 0 for the total: the 36 low bits of the eight
    // bytes at 18 (after "fLaC", the block header and the block and frame sizes).
    const auto entree = dossier.getChildFile ("flux.flac");
    outil::ecrire (entree, outil::signalVoix (1, trames, frequence), frequence, 16);
    juce::MemoryBlock octets;
    entree.loadFileAsData (octets);
    auto* champ = static_cast<unsigned char*> (octets.getData()) + 18;
    champ[3] &= 0xf0;
    std::fill (champ + 4, champ + 8, 0);
    entree.replaceWithData (octets.getData(), octets.getSize());

    const auto r = outil::lancer ({ "render", "flux.flac" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    EXPECT_TRUE (r.sortie.contains (juce::String::fromUTF8 ("Durée : 0,50 s"))) << r.sortie;
    EXPECT_EQ (outil::lire (dossier.getChildFile ("flux-sibilor.flac")).echantillons.getNumSamples(), trames);
}

TEST_F (DossierEssai, TheBroadcastExtensionAndTextTagsCarryOverAndTheUnvouchedChunksDoNot)
{
    using namespace outil;
    const auto bext = Octets()
                          .texte ("Scène 12, prise 3")
                          .zeros (256 - std::strlen ("Scène 12, prise 3"))
                          .texte ("Enregistreur")
                          .zeros (32 - std::strlen ("Enregistreur"))
                          .zeros (32)
                          .texte ("2026-12-1522:10:00")
                          .petit32 (0x12345678u) // time reference: the timecode of the first sample
                          .petit32 (0)
                          .petit16 (2)
                          .texte ("UMID-DE-LA-SOURCE")
                          .zeros (64 - std::strlen ("UMID-DE-LA-SOURCE"))
                          .petit16 (0xfe70) // loudness of the source, −4 LU
                          .zeros (8 + 180)
                          .texte ("A=PCM,F=48000,W=16,M=mono\r\n");
    const auto info = morceauWav ("LIST", Octets ("INFO").suite (morceauWav ("INAM", Octets ("Dialogue").zeros (1))));
    const auto adtl = morceauWav ("LIST", Octets ("adtl").suite (morceauWav ("labl", Octets().petit32 (1).texte ("top").zeros (1))));
    const auto cue = morceauWav ("cue ", Octets().petit32 (1).petit32 (1).petit32 (0).texte ("data").petit32 (0).petit32 (0).petit32 (0));
    const auto ixml = morceauWav ("iXML", Octets ("<BWFXML><SCENE>12</SCENE></BWFXML>"));
    wav ({ fmtPcm (1, frequence, 16, 2), morceauWav ("bext", bext), info, cue, ixml,
           morceauWav ("data", son (trames, 1, 2, 16, false)), adtl })
        .ecrire (dossier.getChildFile ("prise.wav"));

    const auto r = outil::lancer ({ "render", "prise.wav" }, dossier);
    ASSERT_EQ (r.code, 0) << r.sortie;
    const auto sortie = octetsDe (dossier.getChildFile ("prise-sibilor.wav"));
    for (const auto* garde : { "Scène 12, prise 3", "Enregistreur", "2026-12-15", "A=PCM,F=48000,W=16,M=mono", "INAM", "Dialogue" })
        EXPECT_TRUE (contient (sortie, garde)) << garde << " perdu";
    for (const auto* laisse : { "UMID-DE-LA-SOURCE", "iXML", "SCENE", "cue ", "adtl", "top" })
        EXPECT_FALSE (contient (sortie, laisse)) << laisse << " recopié";

    // In the bext chunk: the time reference at 338, then the version, the UMID and
    // the loudness fields.
    const auto* octets = static_cast<const unsigned char*> (sortie.getData());
    const auto* fin = octets + sortie.getSize();
    const auto* id = std::search (octets, fin, "bext", "bext" + 4);
    ASSERT_LT (id + 8 + 422, fin) << "pas de bext";
    const auto* champs = id + 8;
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (champs + 338), 0x12345678u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (champs + 342), 0u);
    EXPECT_TRUE (std::all_of (champs + 348, champs + 422, [] (unsigned char o) { return o == 0; }))
        << "l'UMID et la sonie de la source ne valent plus pour le rendu";
}
} // namespace
