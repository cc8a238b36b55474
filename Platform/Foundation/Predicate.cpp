/*
 * Turns predicate text into an immutable expression tree and evaluates that tree against values
 * supplied by a resolver. The text is first cut into tokens, then a recursive-descent parser
 * builds nodes, with one method per precedence level: OR, AND, NOT, comparison, operand. A failure
 * at any level travels up as a null node with its reason in the error string. Evaluation walks the
 * finished tree and asks the resolver for key paths as it meets them, so one parsed predicate can
 * be used on many objects.
 */
#include "Platform/Foundation/Predicate.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <vector>
#include <Platform/Text/Text.h>

namespace ns {

// The fields in use depend on kind: constant for Constant, keyPath for KeyPath, op with both
// children for Compare, both children for And and Or, and left alone for Not. Nodes are shared as
// const, so copies of a Predicate can point to the same tree.
struct Predicate::Node {
    enum class Kind { Constant, KeyPath, Not, And, Or, Compare };
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
    Kind kind = Kind::Constant;
    Op op = Op::Eq;
    std::optional<Value> constant;  // none: nil
    std::string keyPath;
    std::shared_ptr<const Node> left, right;
};

namespace {

using Node = Predicate::Node;
using NodePtr = std::shared_ptr<const Node>;

// The text field holds the source spelling, without quotes for Text, and also serves error
// messages; number has meaning only for Number tokens.
struct Token {
    enum class Type { End, Ident, Number, Text, LParen, RParen, Op } type = Type::End;
    std::string text;
    double number = 0;
};

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }
// The dot counts as an identifier character, so a whole key path such as "Mode.value" arrives as
// one token.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@'; }

// Keeps a reference to the text, which must outlive the parser. Tokens and position are not reset,
// so each Parser serves one parse() call.
class Parser {
public:
    explicit Parser(const std::string& text) : s_(text) {}

    NodePtr parse(std::string& error) {
        if (!tokenize(error)) return nullptr;
        NodePtr root = parseOr(error);
        if (!root) return nullptr;
        // Anything left after a complete condition is an error; without this check "a == 1 b"
        // would be accepted as "a == 1".
        if (peek().type != Token::Type::End) return fail(error, "unexpected '" + peek().text + "'");
        return root;
    }

private:
    bool tokenize(std::string& error) {
        std::size_t i = 0;
        while (i < s_.size()) {
            const char c = s_[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '(' || c == ')') {
                tokens_.push_back({c == '(' ? Token::Type::LParen : Token::Type::RParen, std::string(1, c)});
                ++i;
            } else if (c == '\'' || c == '"') {
                // The text runs to the next quote of the same kind, with no escapes, so "it's" can
                // be written only in double quotes.
                const std::size_t end = s_.find(c, i + 1);
                if (end == std::string::npos) {
                    error = "unterminated text at " + std::to_string(i);
                    return false;
                }
                tokens_.push_back({Token::Type::Text, s_.substr(i + 1, end - i - 1)});
                i = end + 1;
            } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                       ((c == '-' || c == '+' || c == '.') && i + 1 < s_.size() &&
                        (std::isdigit(static_cast<unsigned char>(s_[i + 1])) || s_[i + 1] == '.'))) {
                // A sign inside the number is taken only right after an exponent letter: "1e-3" is
                // one token, while "1-3" splits into "1" and "-3".
                std::size_t j = i + 1;
                while (j < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[j])) || s_[j] == '.' || s_[j] == 'e' ||
                                         s_[j] == 'E' || ((s_[j] == '-' || s_[j] == '+') && (s_[j - 1] == 'e' || s_[j - 1] == 'E'))))
                    ++j;
                // std::from_chars does not accept a leading plus, so it is stepped over.
                const std::size_t from = s_[i] == '+' ? i + 1 : i;
                double v = 0;
                const auto r = std::from_chars(s_.data() + from, s_.data() + j, v);
                // The whole run must convert: "1.2.3" stops at the second dot and is refused, as
                // is a value out of range for a double.
                if (r.ec != std::errc() || r.ptr != s_.data() + j) {
                    error = "bad number '" + s_.substr(i, j - i) + "'";
                    return false;
                }
                tokens_.push_back({Token::Type::Number, s_.substr(i, j - i), v});
                i = j;
            } else if (identStart(c)) {
                std::size_t j = i + 1;
                while (j < s_.size() && identChar(s_[j])) ++j;
                tokens_.push_back({Token::Type::Ident, s_.substr(i, j - i)});
                i = j;
            } else {
                // The first match wins, so longer spellings must stand before their prefixes; with
                // "<" ahead of "<=", the text "a <= 1" would leave a stray "=".
                static const char* const ops[] = {"==", "!=", "<>", "<=", "=<", ">=", "=>", "&&", "||", "=", "<", ">", "!"};
                bool matched = false;
                for (const char* op : ops) {
                    const std::size_t n = std::char_traits<char>::length(op);
                    if (s_.compare(i, n, op) == 0) {
                        tokens_.push_back({Token::Type::Op, op});
                        i += n;
                        matched = true;
                        break;
                    }
                }
                if (!matched) {
                    error = std::string("unexpected character '") + c + "' at " + std::to_string(i);
                    return false;
                }
            }
        }
        // The closing End token lets peek() read without a bounds check, and its text is what
        // messages show when the input stops too early.
        tokens_.push_back({Token::Type::End, "end"});
        return true;
    }

    const Token& peek() const { return tokens_[pos_]; }
    // Never moves past the End token, so repeated calls at the end keep returning it.
    Token next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    // Only identifiers can be keywords, so a quoted 'and' stays a text. The word passed in must be
    // in upper case.
    bool keyword(const char* word) const { return peek().type == Token::Type::Ident && text::upperCase(peek().text) == word; }
    bool op(const char* o) const { return peek().type == Token::Type::Op && peek().text == o; }
    static NodePtr fail(std::string& error, std::string message) {
        error = std::move(message);
        return nullptr;
    }
    static NodePtr join(Node::Kind kind, NodePtr l, NodePtr r) {
        auto n = std::make_shared<Node>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }

    // The loosest level: "a OR b AND c" becomes Or(a, And(b, c)) because each side is read by
    // parseAnd. Repeated ORs group to the left. A null left side ends the loop with the error
    // already set below.
    NodePtr parseOr(std::string& error) {
        NodePtr l = parseAnd(error);
        while (l && (keyword("OR") || op("||"))) {
            next();
            NodePtr r = parseAnd(error);
            if (!r) return nullptr;
            l = join(Node::Kind::Or, l, r);
        }
        return l;
    }
    NodePtr parseAnd(std::string& error) {
        NodePtr l = parseNot(error);
        while (l && (keyword("AND") || op("&&"))) {
            next();
            NodePtr r = parseNot(error);
            if (!r) return nullptr;
            l = join(Node::Kind::And, l, r);
        }
        return l;
    }
    // Calls itself, so "NOT NOT a" works. The operand is a whole comparison: "NOT a == 1 AND b"
    // reads as And(Not(a == 1), b).
    NodePtr parseNot(std::string& error) {
        if (keyword("NOT") || op("!")) {
            next();
            NodePtr inner = parseNot(error);
            return inner ? join(Node::Kind::Not, inner, nullptr) : nullptr;
        }
        return parseComparison(error);
    }
    NodePtr parseComparison(std::string& error) {
        // Parentheses enclose a condition, not an operand, so "(a) == 1" fails at "==" as
        // unexpected.
        if (peek().type == Token::Type::LParen) {
            next();
            NodePtr inner = parseOr(error);
            if (!inner) return nullptr;
            if (peek().type != Token::Type::RParen) return fail(error, "missing ')'");
            next();
            return inner;
        }
        NodePtr l = parseOperand(error);
        if (!l) return nullptr;
        // Without a comparison operator the operand stands alone as a condition. The logical
        // operators share the Op token type and are left for the callers to consume.
        if (peek().type != Token::Type::Op || peek().text == "!" || peek().text == "&&" || peek().text == "||") return l;
        const std::string o = next().text;
        NodePtr r = parseOperand(error);
        if (!r) return nullptr;
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Compare;
        // The checks above leave only comparison spellings here, so the last branch stands for
        // ">=" and "=>". Comparisons do not chain: the second "<" in "a < b < c" is reported as
        // unexpected.
        n->op = (o == "==" || o == "=")   ? Node::Op::Eq
                : (o == "!=" || o == "<>") ? Node::Op::Ne
                : o == "<"                 ? Node::Op::Lt
                : (o == "<=" || o == "=<") ? Node::Op::Le
                : o == ">"                 ? Node::Op::Gt
                                           : Node::Op::Ge;
        n->left = l;
        n->right = r;
        return n;
    }
    NodePtr parseOperand(std::string& error) {
        const Token t = next();
        auto n = std::make_shared<Node>();
        switch (t.type) {
            case Token::Type::Number:
                n->constant = Value(t.number);
                return n;
            case Token::Type::Text:
                n->constant = Value(t.text);
                return n;
            case Token::Type::Ident: {
                // Reserved words are matched against the whole token, so "true" is a constant but
                // "true.x" is a key path.
                const std::string u = text::upperCase(t.text);
                if (u == "TRUE" || u == "YES" || u == "TRUEPREDICATE") n->constant = Value(true);
                else if (u == "FALSE" || u == "NO" || u == "FALSEPREDICATE") n->constant = Value(false);
                else if (u == "NIL" || u == "NULL") n->constant.reset();
                else if (u == "AND" || u == "OR" || u == "NOT") return fail(error, "'" + t.text + "' where a value belongs");
                else {
                    // A leading dot cannot occur because identStart() excludes it, so these two
                    // tests cover the remaining empty path segments, as in "a." and "a..b".
                    if (t.text.back() == '.' || t.text.find("..") != std::string::npos)
                        return fail(error, "bad key path '" + t.text + "'");
                    n->kind = Node::Kind::KeyPath;
                    n->keyPath = t.text;
                }
                return n;
            }
            default:
                return fail(error, "a value expected, found '" + t.text + "'");
        }
    }

    const std::string& s_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

// Expects an operand node, which is what the parser places under Compare. With an empty resolver,
// key paths read as nil.
std::optional<Value> operandValue(const Node& n, const Predicate::KeyPathResolver& resolver) {
    if (n.kind == Node::Kind::KeyPath) return resolver ? resolver(n.keyPath) : std::nullopt;
    return n.constant;
}

// Nil and texts are false, even a text such as 'YES'. Constants like TRUE get through the number
// test, so this relies on Value counting booleans as numbers.
bool truthy(const std::optional<Value>& v) {
    if (!v) return false;
    if (v->isNumber()) return v->doubleValue() != 0;
    return false;
}

bool evaluate(const Node& n, const Predicate::KeyPathResolver& resolver) {
    switch (n.kind) {
        case Node::Kind::Not:
            return !evaluate(*n.left, resolver);
        case Node::Kind::And:
            // Short-circuits, so the resolver may not be asked for key paths on the right; it
            // should not be relied on for side effects.
            return evaluate(*n.left, resolver) && evaluate(*n.right, resolver);
        case Node::Kind::Or:
            return evaluate(*n.left, resolver) || evaluate(*n.right, resolver);
        case Node::Kind::Constant:
        case Node::Kind::KeyPath:
            return truthy(operandValue(n, resolver));
        case Node::Kind::Compare: {
            const auto l = operandValue(*n.left, resolver), r = operandValue(*n.right, resolver);
            const bool eqOp = n.op == Node::Op::Eq || n.op == Node::Op::Ne;
            bool equal = false;
            // A missing value and a null Value both count as nil. With "a" missing, "a != 1" is
            // true, "a == NIL" is true, and "a < 1" and "a >= 1" are both false.
            if (!l || !r || l->isNull() || r->isNull()) {
                const bool lnil = !l || l->isNull(), rnil = !r || r->isNull();
                if (!eqOp) return false;
                equal = lnil && rnil;
            } else if (l->isNumber() && r->isNumber()) {
                const double a = l->doubleValue(), b = r->doubleValue();
                // NaN is unequal to everything, itself included, and has no order, so "x >= 1" and
                // "x < 1" are both false for it.
                if (std::isnan(a) || std::isnan(b)) return n.op == Node::Op::Ne;
                switch (n.op) {
                    case Node::Op::Eq: return a == b;
                    case Node::Op::Ne: return a != b;
                    case Node::Op::Lt: return a < b;
                    case Node::Op::Le: return a <= b;
                    case Node::Op::Gt: return a > b;
                    case Node::Op::Ge: return a >= b;
                }
            } else if (l->asString() && r->asString()) {
                // Texts are ordered character by character, not by numeric content, so '10' sorts
                // below '9'.
                const int c = l->asString()->compare(*r->asString());
                switch (n.op) {
                    case Node::Op::Eq: return c == 0;
                    case Node::Op::Ne: return c != 0;
                    case Node::Op::Lt: return c < 0;
                    case Node::Op::Le: return c <= 0;
                    case Node::Op::Gt: return c > 0;
                    case Node::Op::Ge: return c >= 0;
                }
            } else {
                // Values of different kinds have no order, so "<" and its relatives are false;
                // equality is left to Value's own operator.
                if (!eqOp) return false;
                equal = *l == *r;
            }
            // Reached only for Eq and Ne, as the other operators have returned by now.
            return n.op == Node::Op::Eq ? equal : !equal;
        }
    }
    return false;
}

}  // namespace

// The caller's error string is written only on failure. Empty text fails too, since its End token
// is not a value.
std::optional<Predicate> Predicate::predicateWithFormat(const std::string& format, std::string* error) {
    std::string why;
    Parser parser(format);
    NodePtr root = parser.parse(why);
    if (!root) {
        if (error) *error = why;
        return std::nullopt;
    }
    Predicate p;
    p.format_ = format;
    p.root_ = std::move(root);
    return p;
}

bool Predicate::evaluateWithObject(const KeyPathResolver& resolver) const {
    // A default-constructed Predicate has no tree and evaluates to false.
    return root_ && evaluate(*root_, resolver);
}

}  // namespace ns
