/*
 * Holds what lets a form be built from names: component ownership, property lookup along the class
 * chain, the class registry and the identifier tables.
 */
#include "vcl/Classes.h"

#include <cstring>
#include <map>

#include "vcl/Graphics.h"

namespace vcl {

const TPropInfo* TPropList::Find(std::string_view name) const {
    // A class's own list is searched before its base's, so a redefined property hides the
    // inherited one.
    for (const TPropList* list = this; list; list = list->Base)
        for (const TPropInfo& p : list->Own)
            if (name == p.Name) return &p;
    return nullptr;
}

void TComponent::InsertComponent(std::unique_ptr<TComponent> child) {
    components_.push_back(std::move(child));
}

// Popping one by one fixes the order, which the vector's own destructor leaves unspecified.
void TComponent::DestroyComponents() {
    while (!components_.empty()) components_.pop_back();
}

namespace {
std::map<std::string, TClassInfo, std::less<>>& Registry() {
    // Built on first call, so a static initialiser elsewhere can already register a class.
    // std::less<> lets find take a string_view without making a string.
    static std::map<std::string, TClassInfo, std::less<>> classes;
    return classes;
}
}  // namespace

// Registering a name again replaces its earlier entry.
void RegisterClass(const TClassInfo& info) { Registry().insert_or_assign(info.Name, info); }

const TClassInfo* FindClass(std::string_view name) {
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : &it->second;
}

namespace {
constexpr TIdent colorIdents[] = {
    {"clBlack", long(clBlack)},
    {"clWhite", long(clWhite)},
    {"clRed", long(clRed)},
    {"clLime", long(clLime)},
    {"clGray", long(clGray)},
    {"clBtnFace", long(clBtnFace)},
    {"clBtnHighlight", long(clBtnHighlight)},
    {"clBtnShadow", long(clBtnShadow)},
    {"clWindowText", long(clWindowText)},
};
constexpr TIdent charsetIdents[] = {
    {"ANSI_CHARSET", 0},
    {"DEFAULT_CHARSET", 1},
    {"SYMBOL_CHARSET", 2},
};
constexpr TIdent fontStyleIdents[] = {
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
};
}  // namespace

const TIdentTable ColorIdents{colorIdents};
const TIdentTable CharsetIdents{charsetIdents};
const TIdentTable FontStyleIdents{fontStyleIdents};

}  // namespace vcl
