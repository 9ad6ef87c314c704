#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::reseau
{
// Strict JSON (RFC 8259, plus the framework writer's "\a" escape) read from untrusted
// bytes without recursion: an explicit stack bounded by `profondeur`, at most `elements`
// values and property names, every limit checked while reading, so that a text costs
// time in proportion to its length whatever its shape. Only properties whose name is in
// `nomsGardes` are kept (with everything inside them); any other property is read for
// its syntax and dropped, so that a peer's names never become juce::Identifiers, which
// the framework pools for the life of the process. The text must already be valid
// UTF-8 (message::estUtf8Valide).
class LecteurJson
{
public:
    struct Limites
    {
        int profondeur;
        int elements;
    };

    LecteurJson (const char* texte, size_t taille, const std::vector<juce::Identifier>& nomsGardes, Limites limites);

    // The whole text as one value (objects as DynamicObject, integers as int or int64,
    // other numbers as double, null as void); void when the text is not exactly one
    // JSON value, breaks a limit, holds a number a double cannot represent, holds the
    // character U+0000 or repeats a kept name within one object.
    juce::var lire();

private:
    struct Niveau
    {
        bool objet;
        // Void when the container is dropped.
        juce::var valeur;
        // Name of the property being read; null when it is not kept.
        const juce::Identifier* cle = nullptr;
    };

    void sauterEspaces() noexcept;
    bool compter() noexcept;
    bool gardeLaValeurSuivante() const noexcept;
    bool ouvrir (bool objet);
    void fermer();
    void placer (juce::var valeur);
    bool lireCle();
    bool lireScalaire (juce::var& valeur, bool garder);
    bool lireChaine (std::string* sortie);
    bool lireEchappement (std::string* sortie);
    bool lireQuatreChiffresHexa (uint32_t& unite) noexcept;
    bool lireMot (std::string_view mot) noexcept;
    bool lireNombre (juce::var& valeur);
    const juce::Identifier* nomGarde (std::string_view nom) const noexcept;

    const char* const texte;
    const size_t taille;
    const std::vector<juce::Identifier>& nomsGardes;
    const Limites limites;

    size_t position = 0;
    int elements = 0;
    std::vector<Niveau> pile;
    juce::var racine;
    // Reused for every name and kept string.
    std::string tampon;
};
} // namespace velmora::reseau
