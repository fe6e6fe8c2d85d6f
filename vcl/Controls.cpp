/*
 * Keeps the tree of controls and the property tables through which a description reaches their
 * setters. A setter that changes what shows calls Invalidate, and the rectangle climbs from parent
 * to parent, clipped and shifted at each step. Painting descends the same tree in the order of
 * children_, while ControlAt searches it backwards, so the child drawn last is the first to get
 * the mouse. Parent and child links own nothing; lifetime belongs to the component's owner.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <atomic>

namespace vcl {

namespace {
// 0 is never given, also when the count wraps around.
std::uint32_t NextAccessibleId() {
    static std::atomic<std::uint32_t> last{0};
    std::uint32_t id;
    // After 4294967295 the counter wraps to 0, and one more step gives 1.
    while ((id = ++last) == 0) {
    }
    return id;
}
}  // namespace

TControl::TControl(TComponent* owner) : TComponent(owner), accessibleId_(NextAccessibleId()) {}

TControl::~TControl() {
    // Parent and child may be destroyed in either order, so whichever goes first clears the link
    // the other holds.
    for (TControl* child : children_) child->parent_ = nullptr;
    if (parent_) std::erase(parent_->children_, this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    // Called before and after the change to cover both places: a control 50 wide moved from Left
    // 10 to 100 marks 10 to 60, then 100 to 150.
    Invalidate();
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Invalidate();
}

void TControl::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    Invalidate();
}

void TControl::SetAccessibleName(const std::string& v) {
    if (v == accessibleName_) return;
    accessibleName_ = v;
    Invalidate();
}

void TControl::SetColor(TColor v) {
    if (v == color_) return;
    color_ = v;
    Invalidate();
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = true;  // so that the invalidation below reaches the form either way
    Invalidate();
    visible_ = v;
}

const TFont& TControl::Font() const {
    if (parentFont_ && parent_) return parent_->Font();
    return font_;
}

void TControl::SetFont(const TFont& f) {
    // Compared with the font in effect, before parentFont_ is cleared. Setting the font the parent
    // already has repaints nothing, yet later changes to the parent's font no longer reach this
    // control.
    bool changed = f != Font();
    parentFont_ = false;
    font_ = f;
    if (changed) Invalidate();
}

void TControl::SetParent(TControl* parent) {
    if (parent == parent_) return;
    // This call goes through the old parent and the one at the end through the new, so the links
    // must change between them. A null parent just detaches the control.
    Invalidate();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    Invalidate();
}

void TControl::Invalidate() { InvalidateRect(ClientRect()); }

void TControl::InvalidateRect(const TRect& r) {
    // A hidden control anywhere on the way up drops the request, as does a top control that
    // doesn't override this method.
    if (!visible_ || !parent_) return;
    // For a 50 x 20 control at (10, 5), a rectangle 100 wide and 20 high from (0, 0) is cut to 50
    // wide and reaches the parent as 10 to 60 across and 5 to 25 down, if ChildOrigin is (0, 0).
    parent_->InvalidateRect(
        r.Intersect(ClientRect()).Offset(TPoint{left_, top_} + parent_->ChildOrigin()));
}

void TControl::Paint(TCanvas&) {}

void TControl::PaintTree(TCanvas& canvas) {
    Paint(canvas);
    const TPoint origin = ChildOrigin();
    for (TControl* child : children_) {
        if (!child->visible_) continue;
        TCanvas inner = canvas.Child(child->BoundsRect().Offset(origin));
        // Descendants are clipped to this child too, so with nothing of it in view the whole
        // branch is skipped.
        if (!inner.IsClippedAway()) child->PaintTree(inner);
    }
}

// `p` isn't tested against this control's own rectangle: a point outside it still returns this
// control when no child contains it. On the way down the point is made relative to the child, so
// (30, 12) becomes (20, 7) in a child at (10, 5).
TControl* TControl::ControlAt(TPoint p) {
    const TPoint origin = ChildOrigin();
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        TControl* child = *it;
        if (child->visible_ && child->BoundsRect().Offset(origin).Contains(p))
            return child->ControlAt(p - origin - TPoint{child->left_, child->top_});
    }
    return this;
}

TPoint TControl::OffsetIn(const TControl* ancestor) const {
    TPoint offset;
    // If `ancestor` is null or not above this control, the sum runs to the top of the tree and
    // includes the top control's own Left and Top.
    for (const TControl* c = this; c && c != ancestor; c = c->parent_) {
        offset = offset + TPoint{c->left_, c->top_};
        if (c->parent_) offset = offset + c->parent_->ChildOrigin();
    }
    return offset;
}

namespace {
// The cast is unchecked: it holds because these setters are listed only for TControl and classes
// derived from it.
TControl& AsControl(TComponent& c) { return static_cast<TControl&>(c); }

template <class Change>
void ChangeFont(TComponent& c, Change change) {
    // Starts from the font in effect, so a description giving only Font.Style keeps the parent's
    // name and height. SetFont then makes the result the control's own.
    TFont f = AsControl(c).Font();
    change(f);
    AsControl(c).SetFont(f);
}

// The setters don't clamp, so the limits given here are what keeps described geometry in range.
// TabOrder gives none and takes the full default range.
const TPropInfo controlProps[] = {
    {"Left", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetLeft(IntOf(v)); }, MinCoordinate,
     MaxCoordinate},
    {"Top", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetTop(IntOf(v)); }, MinCoordinate,
     MaxCoordinate},
    {"Width", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetWidth(IntOf(v)); }, 0, MaxSize},
    {"Height", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetHeight(IntOf(v)); }, 0, MaxSize},
    {"Caption", TPropKind::String, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetCaption(std::get<std::string>(v)); }},
    {"Color", TPropKind::Color, &ColorIdents,
     [](TComponent& c, const TValue& v) { AsControl(c).SetColor(TColor(std::get<long>(v))); }},
    {"AccessibleName", TPropKind::String, nullptr,
     [](TComponent& c, const TValue& v) {
         AsControl(c).SetAccessibleName(std::get<std::string>(v));
     }},
    {"TabOrder", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetTabOrder(IntOf(v)); }},
    {"Visible", TPropKind::Boolean, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).SetVisible(std::get<bool>(v)); }},
    {"Font.Name", TPropKind::String, nullptr,
     [](TComponent& c, const TValue& v) {
         ChangeFont(c, [&](TFont& f) { f.Name = std::get<std::string>(v); });
     }},
    {"Font.Height", TPropKind::Integer, nullptr,
     [](TComponent& c, const TValue& v) { ChangeFont(c, [&](TFont& f) { f.Height = IntOf(v); }); },
     -1000, 1000},
    {"Font.Color", TPropKind::Color, &ColorIdents,
     [](TComponent& c, const TValue& v) {
         ChangeFont(c, [&](TFont& f) { f.Color = TColor(std::get<long>(v)); });
     }},
    {"Font.Charset", TPropKind::Enum, &CharsetIdents,
     [](TComponent& c, const TValue& v) {
         ChangeFont(c, [&](TFont& f) { f.Charset = IntOf(v); });
     }},
    {"Font.Style", TPropKind::Set, &FontStyleIdents,
     [](TComponent& c, const TValue& v) {
         ChangeFont(c, [&](TFont& f) { f.Style = unsigned(std::get<long>(v)); });
     }},
    {"OnClick", TPropKind::NotifyEvent, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).OnClick = std::get<TNotifyEvent>(v); }},
    {"OnMouseDown", TPropKind::MouseEvent, nullptr,
     [](TComponent& c, const TValue& v) { AsControl(c).OnMouseDown = std::get<TMouseEvent>(v); }},
};

constexpr TIdent bevelIdents[] = {
    {"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}};
const TIdentTable BevelIdents{bevelIdents};

const TPropInfo panelProps[] = {
    {"BevelOuter", TPropKind::Enum, &BevelIdents,
     [](TComponent& c, const TValue& v) {
         static_cast<TPanel&>(c).SetBevelOuter(TBevelCut(std::get<long>(v)));
     }},
};
}  // namespace

const TPropList TControl::Props{controlProps, nullptr};
// The base link lets a panel accept the control properties besides BevelOuter.
const TPropList TPanel::Props{panelProps, &TControl::Props};

void RegisterControlClasses() { RegisterClass<TPanel>("TPanel"); }

void TPanel::SetBevelOuter(TBevelCut v) {
    if (v == bevelOuter_) return;
    bevelOuter_ = v;
    Invalidate();
}

void TPanel::Paint(TCanvas& canvas) {
    TRect inner = ClientRect();
    if (bevelOuter_ != bvNone) {
        // A lowered bevel is the raised one with its two colours swapped.
        TColor lit = bevelOuter_ == bvRaised ? clBtnHighlight : clBtnShadow;
        TColor dark = bevelOuter_ == bvRaised ? clBtnShadow : clBtnHighlight;
        canvas.Frame(inner, {lit, lit, dark, dark});
        // Leaves the one-pixel bevel out of the fill: a 100 x 40 panel is filled from (1, 1) to
        // (99, 39).
        inner = {inner.Left + 1, inner.Top + 1, inner.Right - 1, inner.Bottom - 1};
    }
    canvas.FillRect(inner, Color());
    if (!Caption().empty())
        canvas.TextCentred(inner, Caption(), TFontFace::For(Font()), Font().Color);
}

}  // namespace vcl
