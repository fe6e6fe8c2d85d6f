// The tables through which a form publishes its fields and handlers, so that the form reader can
// bind the objects and events of a description to them by name.
#pragma once

#include <span>
#include <string_view>
#include <type_traits>

#include "vcl/Classes.h"

namespace vcl {

class TForm;

struct TPublishedField {
    const char* Name;
    // Stores `component` in the field if it has the field's type, null otherwise; returns
    // whether it had.
    bool (*Bind)(TForm& form, TComponent* component);
};

struct TPublishedMethod {
    const char* Name;
    TPropKind Kind;  // NotifyEvent or MouseEvent
    TValue (*Bind)(TForm& form);
};

struct TPublished {
    std::span<const TPublishedField> Fields;
    std::span<const TPublishedMethod> Methods;
    const TPublishedMethod* FindMethod(std::string_view name) const {
        for (const TPublishedMethod& m : Methods)
            if (name == m.Name) return &m;
        return nullptr;
    }
};

namespace detail {
template <class M>
struct Member;
template <class C, class T>
struct Member<T C::*> {
    using Class = C;
    using Type = T;
};
}  // namespace detail

// Publishes the field `Field` (a pointer-to-member such as &TForm1::pnlBig).
template <auto Field>
constexpr TPublishedField PublishField(const char* name) {
    using M = detail::Member<decltype(Field)>;
    using Pointee = std::remove_pointer_t<typename M::Type>;
    return {name, [](TForm& form, TComponent* c) {
                auto* typed = dynamic_cast<Pointee*>(c);
                static_cast<typename M::Class&>(form).*Field = typed;
                return typed != nullptr;
            }};
}

// Publishes the method `Method`, a TNotifyEvent or TMouseEvent handler of the form.
template <auto Method>
constexpr TPublishedMethod PublishMethod(const char* name) {
    using M = detail::Member<decltype(Method)>;
    using F = typename M::Class;
    if constexpr (std::is_same_v<typename M::Type, void(TObject*)>) {
        return {name, TPropKind::NotifyEvent, [](TForm& form) -> TValue {
                    F* f = &static_cast<F&>(form);
                    return TNotifyEvent([f](TObject* s) { (f->*Method)(s); });
                }};
    } else {
        static_assert(
            std::is_same_v<typename M::Type, void(TObject*, TMouseButton, TShiftState, int, int)>,
            "a published method is a TNotifyEvent or a TMouseEvent handler");
        return {name, TPropKind::MouseEvent, [](TForm& form) -> TValue {
                    F* f = &static_cast<F&>(form);
                    return TMouseEvent([f](TObject* s, TMouseButton b, TShiftState sh, int x,
                                           int y) { (f->*Method)(s, b, sh, x, y); });
                }};
    }
}

}  // namespace vcl
