/*
 * Builds a form from its text description in two stages. TParser turns the text into a tree of
 * TObjectNode, checking syntax only; TBuilder then walks the tree, looks up classes, properties
 * and handlers, and creates the controls. The builder owns the new controls and holds back the
 * form's own property values until Commit, so an error in the description is thrown before those
 * values reach the form. ReadForm sets the order: parse, Build, then Commit, or Unbind when Build
 * throws. Errors found in either stage go through TParser::Fail, which puts the source and line in
 * front.
 */
#include "vcl/FormReader.h"

#include "vcl/Fonts.h"

#include <cctype>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vcl {

namespace {

// A bare word, wrapped so that the variant can tell True from the quoted string 'True'.
struct TIdentifier {
    std::string Name;
};
struct TIdentSet {
    std::vector<std::string> Names;
};
using TRawValue = std::variant<long, std::string, TIdentifier, TIdentSet>;

struct TPropNode {
    std::string Name;
    TRawValue Value;
    // Where the property's name stands, kept for errors that only the building stage can find.
    int Line;
};

struct TObjectNode {
    std::string Name, ClassName;
    int Line = 0;
    std::vector<TPropNode> Props;
    std::vector<TObjectNode> Children;
};

// --- Syntax --------------------------------------------------------------------------------

class TParser {
public:
    TParser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    TObjectNode Document() {
        TObjectNode root = Object();
        SkipSpace();
        if (pos_ < text_.size()) Fail("unexpected text after the final 'end'");
        return root;
    }

    // A line of 0 means the parser's current line. The builder passes the line of a node, since by
    // then the parser stands at the end of the text.
    [[noreturn]] void Fail(const std::string& what, int line = 0) const {
        throw EReadError(std::string(source_) + ":" + std::to_string(line ? line : line_) + ": " +
                         what);
    }

private:
    // The C locale's classes, which a description is written in, without a call per character.
    static bool Space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }

    void SkipSpace() {
        while (pos_ < text_.size() && Space(text_[pos_])) {
            // Lines are counted here alone. That is enough because no other token can contain a
            // newline: String() refuses one inside quotes.
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
    }
    bool AtEnd() {
        SkipSpace();
        return pos_ >= text_.size();
    }
    // The end of the text reads as '\0', which matches no character the grammar expects, so Expect
    // fails there without a check of its own.
    char Peek() { return AtEnd() ? '\0' : text_[pos_]; }

    static bool IdentChar(char c, bool first) {
        return Letter(c) || c == '_' || (!first && (Digit(c) || c == '.'));
    }

    // An identifier; dots join the parts of a property path such as Font.Height.
    std::string Identifier(const char* what) {
        SkipSpace();
        if (pos_ >= text_.size() || !IdentChar(text_[pos_], true))
            Fail(std::string("expected ") + what);
        std::size_t start = pos_;
        while (pos_ < text_.size() && IdentChar(text_[pos_], false)) ++pos_;
        std::string id(text_.substr(start, pos_ - start));
        // The first character cannot be a dot, so these two tests leave only single dots between
        // parts: Font.Height passes, while 'Font.' and 'Font..Height' fail.
        if (id.back() == '.' || id.find("..") != std::string::npos)
            Fail("malformed name '" + id + "'");
        return id;
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    TObjectNode Object(int depth = 0) {
        TObjectNode node;
        std::string keyword = Identifier("'object'");
        if (keyword != "object") Fail("expected 'object', found '" + keyword + "'");
        // Identifier stops right behind the word, so line_ is still the line of 'object' itself.
        node.Line = line_;
        // Object calls itself for each child, as TBuilder::Create does later, so this limit bounds
        // the stack depth of both. The root has depth 0.
        if (depth > TReadLimits::MaxNesting)
            Fail("objects nested more than " + std::to_string(TReadLimits::MaxNesting) + " deep");
        node.Name = Identifier("an object name");
        Expect(':');
        node.ClassName = Identifier("a class name");
        node.Props.reserve(8);  // as many as an object usually sets, without regrowing
        for (;;) {
            // Reported at the line where the object opens, as the end of the text would not show
            // which object lacks its 'end'.
            if (AtEnd()) Fail("missing 'end' for object '" + node.Name + "'", node.Line);
            // AtEnd has skipped the space, so this is the start of the word. A child object is
            // parsed by going back here, because Object reads its own keyword.
            std::size_t save = pos_;
            int saveLine = line_;
            std::string word = Identifier("a property, 'object' or 'end'");
            if (word == "end") return node;
            if (word == "object") {
                pos_ = save;
                line_ = saveLine;
                node.Children.push_back(Object(depth + 1));
                continue;
            }
            if (!node.Children.empty())
                Fail("property '" + word + "' after a child object; properties come first");
            // Taken before the value is read, which may stand on a later line.
            int line = line_;
            Expect('=');
            node.Props.push_back({std::move(word), Value(), line});
        }
    }

    TRawValue Value() {
        // Peek skips leading space, which String and Number rely on: neither skips any itself.
        char c = Peek();
        if (c == '\'' || c == '#') return String();
        if (c == '[') return Set();
        if (c == '-' || c == '+' || c == '$' || std::isdigit(static_cast<unsigned char>(c)))
            return Number();
        if (IdentChar(c, true)) return TIdentifier{Identifier("a value")};
        Fail(c ? std::string("unexpected '") + c + "' where a value belongs" : "missing value");
    }

    long Number() {
        bool negative = false;
        // The sign comes before the '$': -$10 is -16, while $-10 has no digit after the '$' and is
        // malformed.
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+'))
            negative = text_[pos_++] == '-';
        int base = 10;
        if (pos_ < text_.size() && text_[pos_] == '$') {
            base = 16;
            ++pos_;
        }
        std::size_t start = pos_;
        long value = 0;
        while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            char d = text_[pos_];
            int digit =
                std::isdigit(static_cast<unsigned char>(d)) ? d - '0' : std::tolower(d) - 'a' + 10;
            // A hex letter ends a decimal number here, and the check after the loop then rejects
            // it: 12ab stops at 'a' and is malformed. The same check rejects 1.5, since a dot may
            // continue a name.
            if (digit >= base) break;
            // Tested before multiplying, so value cannot overflow even where long has 32 bits.
            // With 214748364 read, a 7 passes (2147483640 / 10 is 214748364) but an 8 fails
            // (2147483639 / 10 is 214748363). The sign is applied afterwards, so -2147483648 is
            // out of range too.
            if (value > (2147483647L - digit) / base) Fail("number out of range");
            value = value * base + digit;
            ++pos_;
        }
        if (pos_ == start || (pos_ < text_.size() && IdentChar(text_[pos_], false)))
            Fail("malformed number");
        return negative ? -value : value;
    }

    // Quoted runs and #nn character codes, written next to one another.
    std::string String() {
        std::string out;
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '#') {
                ++pos_;
                bool hex = pos_ < text_.size() && text_[pos_] == '$';
                std::size_t digit = pos_ + (hex ? 1 : 0);
                // Number would accept a sign, so a digit is required first: #65 and #$41 both give
                // 'A', #-5 is refused, and code below cannot be negative.
                if (digit >= text_.size() ||
                    !(hex ? std::isxdigit(static_cast<unsigned char>(text_[digit]))
                          : std::isdigit(static_cast<unsigned char>(text_[digit]))))
                    Fail("expected a character code after '#'");
                long code = Number();
                // A character is a Unicode scalar value: no surrogate halves.
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Fail("character code out of range");
                AppendUtf8(out, char32_t(code));
                continue;
            }
            ++pos_;
            for (;;) {
                // Stopping at the newline reports a forgotten quote on its own line instead of
                // swallowing the lines after it.
                if (pos_ >= text_.size() || text_[pos_] == '\n') Fail("unterminated string");
                char ch = text_[pos_++];
                if (ch != '\'') {
                    out += ch;
                } else if (pos_ < text_.size() && text_[pos_] == '\'') {
                    // A doubled quote stands for one quote and the run goes on: 'It''s' gives
                    // It's. A single one closes the run, and the outer loop looks for another run
                    // or code directly behind it.
                    out += '\'';
                    ++pos_;
                } else {
                    break;
                }
            }
        }
        return out;
    }

    TIdentSet Set() {
        Expect('[');
        TIdentSet set;
        if (Peek() == ']') {
            ++pos_;
            return set;
        }
        for (;;) {
            // An element must follow each comma, so [a,] fails here at the bracket.
            set.Names.push_back(Identifier("a set element"));
            if (Peek() == ']') {
                ++pos_;
                return set;
            }
            Expect(',');
        }
    }

    // Views only: the caller's text and source name must outlive the parser, and the builder still
    // needs the source name for its errors.
    std::string_view text_, source_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// --- Building ------------------------------------------------------------------------------

std::string Hex(long v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Negated as unsigned, since negating the lowest long would overflow. For -16, u is 16, the
    // digits come out as 0 then 1, each put in front, and the result is -$10.
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    // Runs at least once, so that zero gives $0 rather than a bare '$'.
    do {
        out.insert(out.begin(), digits[u % 16]);
        u /= 16;
    } while (u);
    return (v < 0 ? "-$" : "$") + out;
}

// Each phrase completes a message of Convert, such as "property 'Left' needs a number".
const char* KindName(TPropKind kind) {
    switch (kind) {
        case TPropKind::Integer: return "a number";
        case TPropKind::Boolean: return "True or False";
        case TPropKind::String: return "a quoted string";
        case TPropKind::Enum: return "an identifier";
        case TPropKind::Color: return "a colour";
        case TPropKind::Set: return "a set";
        case TPropKind::NotifyEvent: return "a TNotifyEvent handler";
        case TPropKind::MouseEvent: return "a TMouseEvent handler";
    }
    return "a value";
}

// Works on a parsed tree that must outlive it, as created_ points at its nodes. Call Build once,
// then Commit if it succeeded or Unbind if it threw; controls not committed are destroyed with the
// builder.
class TBuilder {
public:
    TBuilder(TForm& form, const TParser& parser) : form_(form), parser_(parser) {}

    void Build(const TObjectNode& root) {
        if (root.ClassName != form_.ClassName())
            Fail(root.Line,
                 "the description is of class " + root.ClassName + ", not " + form_.ClassName());
        rootName_ = root.Name;
        // Converted now, so that a bad value or handler fails here, but set only in Commit.
        for (const TPropNode& p : root.Props) {
            const TPropInfo* info = Lookup(form_.Properties(), p, root.ClassName);
            formProps_.push_back({info, Convert(*info, p)});
        }
        // All objects must exist before the fields are bound, since Find searches created_.
        for (const TObjectNode& child : root.Children) Create(child, nullptr);
        for (const TPublishedField& field : form_.Published().Fields) {
            const TObjectNode* node = nullptr;
            TComponent* c = Find(field.Name, node);
            if (!c)
                Fail(root.Line, std::string("no object named '") + field.Name +
                                    "' for the form's field of that name");
            // Bind returns false when the component is not of the field's type. Find has set node,
            // as it returned a component.
            if (!field.Bind(form_, c))
                Fail(node->Line, std::string("object '") + field.Name + "' is a " +
                                     node->ClassName + ", which its field cannot hold");
        }
    }

    // Hands everything built over to the form. Cannot fail.
    void Commit() {
        // The steps that can reject the description lie in Build; what is left is setting
        // converted values and passing on ownership.
        for (auto& [info, value] : formProps_) info->Set(form_, value);
        for (auto& [component, node] : created_) {
            // Taken before the move below, which empties component. created_ is in description
            // order, so the top-level controls get the form as parent in that order, which is
            // their stacking order.
            TComponent* c = component.get();
            component->SetName(node->Name);
            form_.InsertComponent(std::move(component));
            if (topLevel_.count(c)) static_cast<TControl*>(c)->SetParent(&form_);
        }
        created_.clear();
    }

    // Fields bound before Build failed would point at controls that die with the builder. Clearing
    // every field covers them without tracking how far binding got.
    void Unbind() {
        for (const TPublishedField& field : form_.Published().Fields) field.Bind(form_, nullptr);
    }

private:
    [[noreturn]] void Fail(int line, const std::string& what) { parser_.Fail(what, line); }

    // Compares the names in the nodes, because components are named only in Commit. On a miss,
    // node is left untouched.
    TComponent* Find(std::string_view name, const TObjectNode*& node) {
        for (auto& [component, n] : created_)
            if (n->Name == name) {
                node = n;
                return component.get();
            }
        return nullptr;
    }

    // Creates the node's control, sets its properties, then does the same for its children, so a
    // parent comes before its children in created_. A null parent marks a control directly on the
    // form, whose SetParent waits for Commit.
    void Create(const TObjectNode& node, TControl* parent) {
        const TClassInfo* cls = FindClass(node.ClassName);
        if (!cls)
            Fail(node.Line, "unknown class '" + node.ClassName +
                                "' (a class of the program's own must be registered with "
                                "RegisterClass before the form is created)");
        const TObjectNode* existing = nullptr;
        // Names are unique across the whole form, not per parent, because fields are looked up by
        // bare name. The form itself is not in created_, hence the separate test against
        // rootName_.
        if (node.Name == rootName_ || Find(node.Name, existing))
            Fail(node.Line, "duplicate object name '" + node.Name + "'");
        std::unique_ptr<TComponent> component = cls->Create(&form_);
        auto* control = dynamic_cast<TControl*>(component.get());
        if (!control) Fail(node.Line, "class '" + node.ClassName + "' is not a control");
        TComponent* raw = component.get();
        // Stored before any property is set, so the builder owns the control if a later step
        // throws. The static_cast in Commit relies on the control check above.
        created_.push_back({std::move(component), &node});
        if (parent)
            control->SetParent(parent);
        else
            topLevel_.insert(raw);
        for (const TPropNode& p : node.Props) {
            const TPropInfo* info = Lookup(*cls->Properties, p, node.ClassName);
            // Unlike the form's own properties, these are set at once: the control is still the
            // builder's and is dropped on failure.
            info->Set(*raw, Convert(*info, p));
        }
        for (const TObjectNode& child : node.Children) Create(child, control);
    }

    const TPropInfo* Lookup(const TPropList& props, const TPropNode& p,
                            const std::string& className) {
        const TPropInfo* info = props.Find(p.Name);
        if (!info) Fail(p.Line, "unknown property '" + p.Name + "' of class " + className);
        return info;
    }

    TValue Convert(const TPropInfo& info, const TPropNode& p) {
        // Does not return, but is typed as TValue so that each case can write 'return wrong()'.
        auto wrong = [&]() -> TValue {
            Fail(p.Line, "property '" + p.Name + "' needs " + KindName(info.Kind));
        };
        const auto* ident = std::get_if<TIdentifier>(&p.Value);
        switch (info.Kind) {
            case TPropKind::Integer:
                if (auto* n = std::get_if<long>(&p.Value)) {
                    // Both limits are allowed values.
                    if (*n < info.Min || *n > info.Max)
                        Fail(p.Line, "'" + p.Name + "' of " + std::to_string(*n) +
                                         " out of range (" + std::to_string(info.Min) + " to " +
                                         std::to_string(info.Max) + ")");
                    return *n;
                }
                return wrong();
            case TPropKind::String:
                if (auto* s = std::get_if<std::string>(&p.Value)) return *s;
                return wrong();
            case TPropKind::Boolean:
                // Spelled exactly so: 'true' in lower case is refused.
                if (ident && ident->Name == "True") return true;
                if (ident && ident->Name == "False") return false;
                return wrong();
            case TPropKind::Enum:
                if (ident) return Ident(info, ident->Name, p);
                return wrong();
            case TPropKind::Color:
                if (auto* n = std::get_if<long>(&p.Value)) {
                    // Only numeric colours are checked against this range; a named colour takes
                    // its value from the table as it is.
                    if (*n < 0 || *n > 0xFFFFFF)
                        Fail(p.Line, "colour " + Hex(*n) + " out of range ($0 to $FFFFFF)");
                    return *n;
                }
                if (ident) return Ident(info, ident->Name, p);
                return wrong();
            case TPropKind::Set:
                if (auto* set = std::get_if<TIdentSet>(&p.Value)) {
                    long bits = 0;
                    // Elements valued 1 and 4 give 5. A repeated element changes nothing, and an
                    // empty set gives 0.
                    for (const std::string& name : set->Names) bits |= Ident(info, name, p);
                    return bits;
                }
                return wrong();
            case TPropKind::NotifyEvent:
            case TPropKind::MouseEvent: {
                if (!ident) return wrong();
                const TPublishedMethod* m = form_.Published().FindMethod(ident->Name);
                if (!m) Fail(p.Line, "unknown handler '" + ident->Name + "'");
                // The kinds must match exactly, since the two events have different handler types.
                if (m->Kind != info.Kind)
                    Fail(p.Line, "handler '" + ident->Name + "' cannot serve '" + p.Name +
                                     "', which needs " + KindName(info.Kind));
                // Handlers are bound to the form, also for events of nested controls.
                return m->Bind(form_);
            }
        }
        return wrong();
    }

    // Needs info.Idents, which it reads without a null check, so each Enum, Color or Set property
    // must have a table.
    long Ident(const TPropInfo& info, const std::string& name, const TPropNode& p) {
        for (const TIdent& id : *info.Idents)
            if (name == id.Name) return id.Value;
        Fail(p.Line, "unknown value '" + name + "' for property '" + p.Name + "'");
    }

    TForm& form_;
    const TParser& parser_;
    std::vector<std::pair<const TPropInfo*, TValue>> formProps_;
    // Owns the controls until Commit moves them to the form.
    std::vector<std::pair<std::unique_ptr<TComponent>, const TObjectNode*>> created_;
    std::set<TComponent*> topLevel_;
    std::string rootName_;
};

}  // namespace

void ReadForm(TForm& form, std::string_view text, std::string_view source) {
    RegisterControlClasses();
    TParser parser(text, source);
    // A syntax error is thrown here, before a builder exists or any control is created. root is
    // declared ahead of builder and so outlives the node pointers in it.
    TObjectNode root = parser.Document();
    TBuilder builder(form, parser);
    try {
        builder.Build(root);
    } catch (...) {
        builder.Unbind();
        throw;
    }
    builder.Commit();
    form.SetName(root.Name);
    // Comes last, when the form has its name, properties, controls and bound fields.
    form.Loaded();
}

}  // namespace vcl
