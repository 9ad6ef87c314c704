/*
 * Builds raw frames, reads them back from a bare socket, records what a leader receives and plays
 * a sine through a processor in real time. The helpers that wait hand attendre a condition and a
 * delay, and read their result once it returns. Messages and arrival times are pushed together in
 * one callback, so the same index serves both vectors.
 */
#include "OutilsReseau.h"

#include "reseau/Message.h"

#include <gtest/gtest.h>

#include <cmath>

namespace essai
{
juce::MemoryBlock trame (juce::uint32 magique, juce::uint32 longueur, const void* charge, size_t taille)
{
    juce::MemoryBlock bloc (8 + taille);
    auto* o = static_cast<juce::uint8*> (bloc.getData());
    for (int k = 0; k < 4; ++k)
    {
        // Both header fields go out lowest byte first whatever the host's order: 0x01020304
        // becomes 04 03 02 01.
        o[k] = static_cast<juce::uint8> (magique >> (8 * k));
        o[4 + k] = static_cast<juce::uint8> (longueur >> (8 * k));
    }
    // An empty payload may come with a null pointer, as in tramesVides, so the copy is skipped.
    if (taille > 0)
        bloc.copyFrom (charge, 8, taille);
    return bloc;
}

juce::MemoryBlock trameTexte (const juce::String& json)
{
    // The length counts UTF-8 bytes, not characters: an accented letter such as é adds two.
    const auto n = json.getNumBytesAsUTF8();
    return trame (velmora::reseau::message::magique, static_cast<juce::uint32> (n), json.toRawUTF8(), n);
}

juce::MemoryBlock tramesVides (int nombre)
{
    const auto vide = trame (velmora::reseau::message::magique, 0, nullptr, 0);
    juce::MemoryBlock toutes;
    for (int k = 0; k < nombre; ++k)
        toutes.append (vide.getData(), vide.getSize());
    return toutes;
}

juce::MemoryBlock lireTrame (juce::StreamingSocket& s, int delaiMs)
{
    juce::MemoryBlock lu;
    // Only the header is awaited at first. Once its eight bytes are in, an announced length of 5
    // raises the target to 13.
    size_t attendu = 8;
    attendre ([&]
    {
        while (lu.getSize() < attendu && s.waitUntilReady (true, 0) == 1)
        {
            char c[4096];
            // Asking for no more than this frame lacks leaves the bytes of a following frame in
            // the socket.
            const auto n = s.read (c, static_cast<int> (std::min<size_t> (sizeof (c), attendu - lu.getSize())), false);
            if (n <= 0)
                return true;
            lu.append (c, static_cast<size_t> (n));
            if (lu.getSize() == 8)
                attendu = 8 + juce::ByteOrder::littleEndianInt (static_cast<const char*> (lu.getData()) + 4);
        }
        return lu.getSize() == attendu && attendu > 8;
    }, delaiMs);
    return lu;
}

ChefEssai::ChefEssai()
{
    // The callback is set before the leader starts, so that the first message is recorded too.
    chef.surMessage = [this] (int numero, const juce::var& m)
    {
        recus.emplace_back (numero, m);
        instants.push_back (juce::Time::getMillisecondCounter());
    };
    demarrer();
}

bool ChefEssai::demarrer()
{
    const auto ok = chef.demarrer (portChef());
    EXPECT_TRUE (ok) << "port " << portChef();
    return ok;
}

int ChefEssai::nombre (const juce::String& type, size_t depuis) const
{
    int n = 0;
    for (size_t i = depuis; i < recus.size(); ++i)
        n += velmora::reseau::message::type (recus[i].second) == type ? 1 : 0;
    return n;
}

int ChefEssai::attendreType (const juce::String& type, size_t depuis, int delaiMs)
{
    int trouve = -1;
    attendre ([&]
    {
        // Each pass scans again from depuis, because messages may have arrived since the last one.
        for (size_t i = depuis; i < recus.size() && trouve < 0; ++i)
            if (velmora::reseau::message::type (recus[i].second) == type)
                trouve = static_cast<int> (i);
        return trouve >= 0;
    }, delaiMs);
    return trouve;
}

void preparer (juce::AudioProcessor& processeur)
{
    processeur.setRateAndBufferSizeDetails (48000.0, 480);
    processeur.prepareToPlay (48000.0, 480);
}

void jouer (juce::AudioProcessor& processeur, float crete, int dureeMs)
{
    juce::AudioBuffer<float> bloc (2, 480);
    juce::MidiBuffer midi;
    const auto debut = juce::Time::getMillisecondCounter();
    for (int n = 0; juce::Time::getMillisecondCounter() - debut < static_cast<juce::uint32> (dureeMs); ++n)
    {
        // A block holds ten whole periods of 48 samples, so the sine continues without a jump into
        // the next block.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 480; ++i)
                // 48 samples per period: sample 12 is exactly the top of the sine.
                bloc.setSample (c, i, crete * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * (i % 48) / 48.0)));
        processeur.processBlock (bloc, midi);
        // Deadlines count from the start, not from the previous block, so lateness does not add
        // up: block 0 ends at 10 ms, block 9 at 100 ms.
        const auto echeance = debut + static_cast<juce::uint32> ((n + 1) * 10);
        attendre ([&] { return juce::Time::getMillisecondCounter() >= echeance; }, 20);
    }
}

juce::StringArray cles (const juce::var& objet)
{
    juce::StringArray noms;
    // A value that is not an object gives an empty list.
    if (auto* o = objet.getDynamicObject())
        for (const auto& p : o->getProperties())
            noms.add (p.name.toString());
    return noms;
}
} // namespace essai
