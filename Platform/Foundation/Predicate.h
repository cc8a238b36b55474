#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// A condition in the platform's predicate-format syntax, as effect catalogues write them, read
// once and evaluated against any object that answers key paths. The language kept here:
// - key paths: identifiers joined by dots (`Mode.value`), answered by the resolver;
// - constants: numbers, quoted texts ('…' or "…"), TRUE / YES, FALSE / NO, NIL / NULL;
// - comparisons: ==, =, !=, <>, <, <=, =<, >, >=, =>;
// - AND / &&, OR / ||, NOT / !, parentheses, TRUEPREDICATE and FALSEPREDICATE;
// - a key path or constant alone is true when its value is a true boolean or a non-zero number.
// Keywords are case-insensitive. Numbers and booleans compare as numbers, texts as texts (only
// == and != between a text and anything else); a key path that answers nothing is nil, equal
// only to nil. Nothing else of the platform's language (aggregates, BETWEEN, LIKE, variables).
class Predicate {
public:
    using KeyPathResolver = std::function<std::optional<Value>(const std::string& keyPath)>;

    // None, with the reason in `error`, when the text is not a predicate of this language.
    static std::optional<Predicate> predicateWithFormat(const std::string& format, std::string* error = nullptr);

    bool evaluateWithObject(const KeyPathResolver& resolver) const;
    const std::string& predicateFormat() const { return format_; }

    struct Node;

private:
    std::string format_;
    std::shared_ptr<const Node> root_;
};

}  // namespace ns
