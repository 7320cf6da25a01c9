// l10ngen: turns the message sources into the C++ catalogue.
//
//   l10ngen <sources dir> <output dir> <language>...
//
// Fails (exit status 1, nothing written) when a language lacks a message or
// has one that is not declared, a placeholder does not match the declared
// parameters, a plural form is unknown or never selected, or a text is empty.

#include "Sources.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: l10ngen <sources dir> <output dir> <language>...\n");
        return 2;
    }
    std::vector<std::string> languages(argv + 3, argv + argc);
    std::vector<std::string> errors;
    const l10ngen::Catalogue catalogue = l10ngen::readCatalogue(argv[1], languages, errors);
    if (errors.empty())
        l10ngen::writeCatalogue(catalogue, argv[2], errors);
    for (const std::string& e : errors)
        std::fprintf(stderr, "l10ngen: %s\n", e.c_str());
    return errors.empty() ? 0 : 1;
}
