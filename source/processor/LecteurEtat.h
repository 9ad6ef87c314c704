#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <string>

// Reads the XML text of a saved state. Projects travel between people, so the text is
// outside input: it is read here, in one pass without recursion, and only in the form
// the plug-in has always written: an optional XML declaration, the root element with
// no attributes, and "PARAM" children with at most an "id" and a "value", separated
// by spaces. Anything else rejects the whole text: another element, text, a comment,
// a DTD, a processing instruction, an entity other than the five predefined ones and
// complete numeric references, a repeated attribute, invalid UTF-8, or more than
// tailleMaximale bytes. The framework's XML reader never sees the text.
class LecteurEtat
{
public:
    // A saved state is a few hundred bytes; this leaves room for children a later
    // version might add, and bounds the work on anything larger.
    static constexpr size_t tailleMaximale = 1 << 16;

    // The names the framework's parameter tree gives its children and their attributes.
    static inline const juce::Identifier typeEnfant { "PARAM" };
    static inline const juce::Identifier idPropriete { "id" };
    static inline const juce::Identifier valeurPropriete { "value" };

    // The tree of type `racine` with one "PARAM" child per element read, in order, each
    // holding its attributes as text; an invalid tree when the text is anything else.
    // The text ends after `taille` bytes or at its first zero byte.
    static juce::ValueTree lire (const char* texte, size_t taille, const juce::Identifier& racine);

private:
    LecteurEtat (const char* debut, const char* fin) noexcept : position (debut), finTexte (fin) {}

    bool lireDocument (juce::ValueTree& arbre);
    bool lireDeclaration();
    bool lireEnfant (juce::ValueTree& arbre);
    bool lireAttribut (std::string& nom, std::string& valeur);
    bool lireValeur (std::string& valeur);
    bool lireReference (std::string& valeur);
    bool lireNom (std::string& nom);
    bool lireFermeture (const std::string& nom);
    bool lit (const char* motif) noexcept;
    bool sauterEspaces() noexcept;
    bool aLaFin() const noexcept { return position == finTexte; }

    const char* position;
    const char* finTexte;
};
