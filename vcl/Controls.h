// Visual controls: the control tree, its geometry, painting and invalidation, and the panel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"

namespace vcl {

// A rectangular control. Left and Top are relative to the parent's client area, whose (0, 0) is
// the parent's outer top-left corner; the client area is the control's full Width x Height.
//
// Invalidation: every setter that changes what shows or what assistive tools read (position,
// size, caption, colour, font, visibility, accessible name) invalidates the control's old and new
// rectangles on its form. Setting a property to
// the value it already has does nothing. Setters take no other action: no clamping, no
// notification.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    TRect ClientRect() const { return {0, 0, width_, height_}; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& v);
    TColor Color() const { return color_; }
    void SetColor(TColor v);
    bool Visible() const { return visible_; }
    void SetVisible(bool v);
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v) { tabOrder_ = v; }
    // What assistive tools call the control ("Top bar"); empty when the description gives none.
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const std::string& v);
    // Names the control in the accessible tree: unique in the process, never 0.
    std::uint32_t AccessibleId() const { return accessibleId_; }

    // The font in effect: the control's own, or with ParentFont its parent's.
    const TFont& Font() const;
    void SetFont(const TFont& f);
    bool ParentFont() const { return parentFont_; }

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;

    // Children are stacked in the order they were inserted: a later child lies above an earlier
    // one, both for painting and for the mouse.
    TControl* Parent() const { return parent_; }
    void SetParent(TControl* parent);
    const std::vector<TControl*>& Controls() const { return children_; }

    // Marks the whole control as needing a repaint.
    void Invalidate();
    // Marks `r` (in the control's client coordinates) as needing a repaint; the parts outside
    // the control's ancestors are dropped.
    virtual void InvalidateRect(const TRect& r);

    // Paints the control into `canvas`, whose origin is the control's corner and whose clip is
    // the visible part of it; the default paints nothing. Children are painted afterwards.
    virtual void Paint(TCanvas& canvas);
    // Paints this control and its visible children, each clipped to its parent.
    void PaintTree(TCanvas& canvas);

    // The topmost, deepest visible control at `p` of this control's client area; this control if
    // no child is there.
    TControl* ControlAt(TPoint p);
    // This control's corner in the coordinates of `ancestor`'s client area: subtracting it turns
    // a point of the ancestor's into one of this control's.
    TPoint OffsetIn(const TControl* ancestor) const;

    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

protected:
    // Where the children's coordinates start within the client area (scrolling moves it).
    virtual TPoint ChildOrigin() const { return {}; }

private:
    TControl* parent_ = nullptr;
    std::vector<TControl*> children_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string caption_;
    std::string accessibleName_;
    std::uint32_t accessibleId_;
    TColor color_ = clBtnFace;
    bool visible_ = true;
    int tabOrder_ = -1;
    bool parentFont_ = true;
    TFont font_;
};

enum TBevelCut { bvNone, bvLowered, bvRaised };

// A panel: a one-pixel bevel on its edge (BevelOuter), its Color inside the bevel, and its
// Caption centred in that inner area.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* owner) : TControl(owner) {}
    const char* ClassName() const override { return "TPanel"; }

    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut v);

    void Paint(TCanvas& canvas) override;

    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

private:
    TBevelCut bevelOuter_ = bvRaised;
};

// Registers the layer's own control classes (TPanel) with the class registry. The form reader
// calls it before it looks a class up; a program registers its own classes with RegisterClass
// before it creates a form that names them.
void RegisterControlClasses();

}  // namespace vcl
