// Components, their published properties, and the class registry the form reader uses.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vcl/Types.h"

namespace vcl {

class TComponent;

// A name the description may use for a value, such as clWhite or DEFAULT_CHARSET.
struct TIdent {
    const char* Name;
    long Value;
};
using TIdentTable = std::span<const TIdent>;

enum class TPropKind {
    Integer,      // a number
    Boolean,      // True or False
    String,       // a quoted string
    Enum,         // one identifier of Idents
    Color,        // one identifier of Idents, or a number from $0 to $FFFFFF
    Set,          // [ident, ...] of Idents, as bits of their values
    NotifyEvent,  // the name of a published TNotifyEvent method
    MouseEvent,   // the name of a published TMouseEvent method
};

using TValue = std::variant<long, bool, std::string, TNotifyEvent, TMouseEvent>;

// One published property: how the description spells it and how a value reaches the object.
// Integer, Enum, Color and Set values arrive as long, Boolean as bool, String as std::string.
// An Integer outside Min..Max is refused by the reader.
struct TPropInfo {
    const char* Name;
    TPropKind Kind;
    const TIdentTable* Idents;  // Enum, Color and Set only
    void (*Set)(TComponent& target, const TValue& value);
    long Min = -2147483647L - 1, Max = 2147483647L;
};

// The ranges of geometry: a coordinate and a size always add up within an int, and no size is
// negative.
constexpr long MinCoordinate = -32768, MaxCoordinate = 32767, MaxSize = 32767;
// The densities a description may be designed at, as X11 and Windows take them.
constexpr long MinPixelsPerInch = 24, MaxPixelsPerInch = 960;

// An Integer property's value, already checked against the property's range.
inline int IntOf(const TValue& v) { return int(std::get<long>(v)); }

// A class's own properties and the list of the class it derives from.
struct TPropList {
    std::span<const TPropInfo> Own;
    const TPropList* Base = nullptr;
    const TPropInfo* Find(std::string_view name) const;
};

// Owns the components created with it as owner and destroys them with itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner = nullptr) : owner_(owner) {}
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    TComponent* Owner() const { return owner_; }
    virtual const char* ClassName() const = 0;
    virtual const TPropList& Properties() const = 0;

    // Takes ownership of `child`.
    void InsertComponent(std::unique_ptr<TComponent> child);
    std::size_t ComponentCount() const { return components_.size(); }
    TComponent* Components(std::size_t i) const { return components_[i].get(); }

protected:
    // Destroys the owned components now, newest first, for owners whose own members must outlive
    // them.
    void DestroyComponents();

private:
    TComponent* owner_;
    std::string name_;
    std::vector<std::unique_ptr<TComponent>> components_;
};

// Classes the form reader may create by name.
struct TClassInfo {
    const char* Name;
    std::unique_ptr<TComponent> (*Create)(TComponent* owner);
    const TPropList* Properties;
};
void RegisterClass(const TClassInfo& info);
const TClassInfo* FindClass(std::string_view name);

// Registers class T, which has a static `Props` list and a constructor taking the owner.
template <class T>
void RegisterClass(const char* name) {
    RegisterClass({name,
                   [](TComponent* owner) -> std::unique_ptr<TComponent> {
                       return std::make_unique<T>(owner);
                   },
                   &T::Props});
}

// Read-only name tables for the identifiers of the description.
extern const TIdentTable ColorIdents;
extern const TIdentTable CharsetIdents;
extern const TIdentTable FontStyleIdents;

}  // namespace vcl
