// The Windows backend's MSAA and UI Automation objects, called in the test's own process on a
// real window: what each answers for the program's tree (names, values, roles, states, locations
// on the screen, children, parents, navigation, hit tests, enumeration, UI Automation's
// properties, bounds, runtime ids and fragments), every null out-pointer, bad child id and
// VARIANT type answered with its HRESULT, and every object answering that it is disconnected once
// its node or the window has gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Support.h"
#include "vcl/Accessibility.h"
#include "vcl/platform/win32/AccessibleModel.h"
#include "vcl/platform/win32/Text.h"
#include "vcl/platform/win32/Win32Accessible.h"

namespace {

using namespace vcl;
using namespace vcl::platform;
using namespace vcl::platform::win32;

// Neither coordinate is 0 and the two differ, so an answer left in client coordinates, or with x
// and y swapped, fails the comparisons below.
constexpr POINT origin{100, 50};  // the test window's client area on the screen

// A message-only window with its client area at `origin`, the size of the program's: the tests
// run without a display too.
struct TWindow {
    // STATIC is a class the system registers, so the test needs none of its own. Without a border
    // style the client area is the whole window, which puts its corner exactly at `origin`.
    HWND Handle = CreateWindowExW(0, L"STATIC", L"Glidebox", WS_CHILD, origin.x, origin.y, 246,
                                  248, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    ~TWindow() { DestroyWindow(Handle); }
};

// The form in which a client passes a child id: 0 for the object itself, a place counted from 1,
// or minus an Id.
VARIANT I4(LONG v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
// The payload stays zero except for VT_R8, which holds 1. Code that converted types instead of
// refusing them would read the first as the object itself and the second as child 1, and the
// E_INVALIDARG checks would catch it. The VT_BSTR holds a null string, so there is nothing to
// free.
VARIANT Typed(VARTYPE type) {
    VARIANT x;
    VariantInit(&x);
    x.vt = type;
    if (type == VT_R8) x.dblVal = 1;
    return x;
}
const VARIANT self = I4(CHILDID_SELF);

// Frees the string it is given, so the caller's pointer must not be read again until another call
// has written it. "(null)" keeps a null string apart from an empty one.
std::string Take(BSTR s) {
    std::string out = s ? Utf8(s) : "(null)";
    SysFreeString(s);
    return out;
}

// Owns one reference. The constructor takes over the reference the caller already holds and adds
// none, so a pointer handed in must not be released again by hand. It can't be copied, since two
// owners would release the same reference twice; functions can still return one because the result
// is built in place.
template <typename T>
struct TRef {
    T* P = nullptr;
    TRef() = default;
    explicit TRef(T* p) : P(p) {}
    TRef(const TRef&) = delete;
    ~TRef() {
        if (P) P->Release();
    }
    T* operator->() const { return P; }
};

// Uses up the caller's reference to `d`: QueryInterface adds one for the new interface, then the
// old one is released. A null `d` gives an empty TRef, so callers assert on P where a null would
// otherwise be followed.
TRef<IAccessible> AsAccessible(IDispatch* d) {
    IAccessible* a = nullptr;
    if (d) d->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&a));
    if (d) d->Release();
    return TRef<IAccessible>(a);
}

class Win32Accessible : public ::testing::Test {
protected:
    // A failed ASSERT here also keeps the test body from running, which matters because
    // AccessLibraries() is dereferenced two lines on. The state gets its tree before the root
    // object is made from it. Objects are given the shared state and an Id, not a node, so they
    // can follow later trees.
    void SetUp() override {
        ASSERT_NE(window_.Handle, nullptr);
        ASSERT_NE(AccessLibraries(), nullptr);
        tree_ = std::make_shared<const TAccessibleTree>(AccessibleTree(*g_.form));
        state_ = std::make_shared<TAccessibleState>(window_.Handle, *AccessLibraries());
        state_->SetTree(tree_);
        root_.P = NewMsaaObject(state_, Node(0).Id);
    }
    const TAccessibleNode& Node(int i) const { return tree_->Nodes[std::size_t(i)]; }
    // Takes the first node of that name, so names have to be unique in the tree. The -1 for an
    // unknown name must not reach Node(), which would turn it into a huge index.
    int Index(const char* name) const {
        for (std::size_t i = 0; i < tree_->Nodes.size(); ++i)
            if (tree_->Nodes[i].Name == name) return int(i);
        return -1;
    }
    // The object of the panel named `name`, made as a client's accChild would.
    TRef<IAccessible> Object(const char* name) {
        return TRef<IAccessible>(NewMsaaObject(state_, Node(Index(name)).Id));
    }

    // Members are destroyed from last to first: the root object is released, then the fixture's
    // hold on the state and the tree goes, and only then is the window destroyed. Moving window_
    // below root_ would leave the objects on a destroyed window.
    test::TGlidebox g_{42, true};  // the squares where the seed puts them, the green one marked
    TWindow window_;
    std::shared_ptr<const TAccessibleTree> tree_;
    std::shared_ptr<TAccessibleState> state_;
    TRef<IAccessible> root_;
};

TEST_F(Win32Accessible, TheClientAreaAndItsPanelsAnswerWhatTheTreeHolds) {
    BSTR s = nullptr;
    EXPECT_EQ(root_->get_accName(self, &s), S_OK);
    EXPECT_EQ(Take(s), "Glidebox");
    // Having no value is a success code, S_FALSE, with a null string. `s` still holds the pointer
    // that Take freed, so the next check also shows that the call wrote to it.
    EXPECT_EQ(root_->get_accValue(self, &s), S_FALSE);  // the window shows no text
    EXPECT_EQ(s, nullptr);
    LONG count = 0;
    EXPECT_EQ(root_->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, LONG(Node(0).Children.size()));

    // Each node through its own object and through the child ids that name it from the client.
    for (std::size_t i = 0; i < tree_->Nodes.size(); ++i) {
        const TAccessibleNode& n = tree_->Nodes[i];
        SCOPED_TRACE(n.Name);
        TRef<IAccessible> o(NewMsaaObject(state_, n.Id));
        // Each way is an object and the child id to pass it. For a child of the client there are
        // three: its own object with self, the client with minus its Id, and the client with its
        // place. A square or a thumb has the first two, the client itself just the first.
        std::vector<std::pair<IAccessible*, VARIANT>> ways{{o.P, self}};
        if (i > 0) ways.push_back({root_.P, I4(EventChildId(n.Id))});
        if (n.Parent == 0) {
            const auto& top = Node(0).Children;
            // Places count from 1, so the position in Children is raised by one: "Field" is at
            // position 0 and is named by 1.
            const LONG place = LONG(std::find(top.begin(), top.end(), int(i)) - top.begin()) + 1;
            ways.push_back({root_.P, I4(place)});
        }
        for (auto& [a, child] : ways) {
            EXPECT_EQ(a->get_accName(child, &s), S_OK);
            EXPECT_EQ(Take(s), n.Name);
            EXPECT_EQ(a->get_accValue(child, &s), n.Text.empty() ? S_FALSE : S_OK);
            EXPECT_EQ(Take(s), n.Text.empty() ? "(null)" : n.Text);
            VARIANT v;
            EXPECT_EQ(a->get_accRole(child, &v), S_OK);
            EXPECT_EQ(v.vt, VT_I4);
            EXPECT_EQ(v.lVal, i == 0 ? ROLE_SYSTEM_CLIENT : ROLE_SYSTEM_PANE);
            EXPECT_EQ(a->get_accState(child, &v), S_OK);
            // The window was made without WS_VISIBLE, yet no invisible flag is expected: the state
            // comes from the tree's nodes, not from the window.
            EXPECT_EQ(v.lVal, STATE_SYSTEM_READONLY);
            LONG x = 0, y = 0, w = 0, h = 0;
            EXPECT_EQ(a->accLocation(&x, &y, &w, &h, child), S_OK);
            // accLocation answers left, top, width and height rather than four edges, so Bounds()
            // rebuilds the rectangle before it is compared with the node's, moved to the screen.
            EXPECT_EQ(Bounds(x, y, w, h), n.Bounds.Offset(origin.x, origin.y));
            for (auto get :
                 {&IAccessible::get_accDescription, &IAccessible::get_accHelp,
                  &IAccessible::get_accKeyboardShortcut, &IAccessible::get_accDefaultAction}) {
                // Starting from a pointer that isn't null shows that the method clears it even
                // though it has nothing to give. The value 1 is no string and must not be freed.
                s = reinterpret_cast<BSTR>(1);
                EXPECT_EQ((a->*get)(child, &s), S_FALSE);
                EXPECT_EQ(s, nullptr);
            }
            // These two fail even for a valid child id: a panel offers no action and can't be
            // selected or focused through MSAA.
            EXPECT_EQ(a->accDoDefaultAction(child), DISP_E_MEMBERNOTFOUND);
            EXPECT_EQ(a->accSelect(SELFLAG_TAKEFOCUS, child), DISP_E_MEMBERNOTFOUND);
        }
    }
    EXPECT_EQ(Node(Index("Green square")).Text, "X");
}

TEST_F(Win32Accessible, ChildrenParentsNavigationHitTestsAndEnumeration) {
    // accChild of each place is the child; its parent is the client again.
    const std::vector<int>& top = Node(0).Children;
    for (std::size_t k = 0; k < top.size(); ++k) {
        IDispatch* d = nullptr;
        // get_accChild hands over a reference with each object, and AsAccessible takes it over.
        // The same holds for get_accParent below, so `d` can be used again straight away.
        ASSERT_EQ(root_->get_accChild(I4(LONG(k + 1)), &d), S_OK);
        TRef<IAccessible> child = AsAccessible(d);
        ASSERT_NE(child.P, nullptr);
        BSTR s = nullptr;
        child->get_accName(self, &s);
        EXPECT_EQ(Take(s), Node(top[k]).Name);
        ASSERT_EQ(child->get_accParent(&d), S_OK);
        TRef<IAccessible> parent = AsAccessible(d);
        parent->get_accName(self, &s);
        EXPECT_EQ(Take(s), "Glidebox");
    }
    // The client's parent is the system's object of the window.
    IDispatch* d = nullptr;
    ASSERT_EQ(root_->get_accParent(&d), S_OK);
    TRef<IAccessible> frame = AsAccessible(d);
    ASSERT_NE(frame.P, nullptr);
    IOleWindow* ole = nullptr;  // Wine's window object answers little else
    ASSERT_EQ(frame->QueryInterface(__uuidof(IOleWindow), reinterpret_cast<void**>(&ole)), S_OK);
    TRef<IOleWindow> owner(ole);
    HWND of = nullptr;
    // The system's object is recognised by the window it belongs to, since it isn't one of the
    // tree's and has no name to compare.
    EXPECT_EQ(owner->GetWindow(&of), S_OK);
    EXPECT_EQ(of, window_.Handle);

    // Navigation, by object and by child id; the result's name, or "" for none.
    auto navigate = [&](IAccessible* a, LONG direction, VARIANT start, HRESULT want) {
        VARIANT end;
        EXPECT_EQ(a->accNavigate(direction, start, &end), want);
        if (end.vt == VT_EMPTY) return std::string();
        EXPECT_EQ(end.vt, VT_DISPATCH);
        TRef<IAccessible> to = AsAccessible(end.pdispVal);
        BSTR s = nullptr;
        to->get_accName(self, &s);
        return Take(s);
    };
    TRef<IAccessible> field = Object("Field"), red = Object("Red square");
    EXPECT_EQ(navigate(root_.P, NAVDIR_FIRSTCHILD, self, S_OK), "Field");
    EXPECT_EQ(navigate(root_.P, NAVDIR_LASTCHILD, self, S_OK), "Right bar");
    EXPECT_EQ(navigate(root_.P, NAVDIR_NEXT, I4(1), S_OK), "Top bar");
    // I4(1) starts from the client's first child, "Field", which has nothing before it. Starting
    // from the client itself also finds no sibling, but by way of self.
    EXPECT_EQ(navigate(root_.P, NAVDIR_PREVIOUS, I4(1), S_FALSE), "");
    EXPECT_EQ(navigate(root_.P, NAVDIR_NEXT, self, S_FALSE), "");
    EXPECT_EQ(navigate(field.P, NAVDIR_NEXT, self, S_OK), "Top bar");
    EXPECT_EQ(navigate(field.P, NAVDIR_LASTCHILD, self, S_OK), "Green square");
    EXPECT_EQ(navigate(red.P, NAVDIR_NEXT, self, S_OK), "Green square");
    EXPECT_EQ(navigate(red.P, NAVDIR_FIRSTCHILD, self, S_FALSE), "");
    // The three failures of the model's Navigate each get their own HRESULT: S_FALSE when nothing
    // lies that way, DISP_E_MEMBERNOTFOUND for a direction that isn't offered, E_INVALIDARG for a
    // number that is no direction.
    EXPECT_EQ(navigate(red.P, NAVDIR_UP, self, DISP_E_MEMBERNOTFOUND), "");
    EXPECT_EQ(navigate(red.P, 0, self, E_INVALIDARG), "");
    EXPECT_EQ(navigate(red.P, 99, self, E_INVALIDARG), "");

    // Hit tests on the screen: a square's middle, the field, the client area's corner, outside.
    const TAccessibleNode& green = Node(Index("Green square"));
    // Taken from the tree because the seed decides where the squares lie. Bounds are client
    // coordinates, so `origin` is added to get a point on the screen.
    const TPoint middle{origin.x + (green.Bounds.Left + green.Bounds.Right) / 2,
                        origin.y + (green.Bounds.Top + green.Bounds.Bottom) / 2};
    // There are three kinds of answer: VT_EMPTY for a miss, VT_I4 with CHILDID_SELF when the
    // object asked is itself the one hit, and an object for a node under it. Only the last carries
    // a reference to release.
    auto hit = [&](IAccessible* a, TPoint at, HRESULT want) {
        VARIANT out;
        EXPECT_EQ(a->accHitTest(at.X, at.Y, &out), want);
        if (out.vt == VT_EMPTY) return std::string("nothing");
        if (out.vt == VT_I4) return std::string(out.lVal == CHILDID_SELF ? "self" : "a child id");
        TRef<IAccessible> found = AsAccessible(out.pdispVal);
        BSTR s = nullptr;
        found->get_accName(self, &s);
        return Take(s);
    };
    EXPECT_EQ(hit(root_.P, middle, S_OK), "Green square");
    EXPECT_EQ(hit(field.P, middle, S_OK), "Green square");
    // The temporary object lives to the end of the full expression, so its raw pointer holds for
    // the length of the call.
    EXPECT_EQ(hit(Object("Green square").P, middle, S_OK), "self");
    // One pixel inside the field's corner at (8, 32). The check relies on the seed leaving both
    // squares clear of that spot.
    EXPECT_EQ(hit(root_.P, {origin.x + 8 + 1, origin.y + 32 + 1}, S_OK), "Field");
    EXPECT_EQ(hit(root_.P, {origin.x, origin.y}, S_OK), "self");
    EXPECT_EQ(hit(root_.P, {origin.x - 1, origin.y}, S_FALSE), "nothing");
    // The point is within the window but outside the red square, and a search from an object
    // doesn't look beyond that object's bounds.
    EXPECT_EQ(hit(red.P, middle, S_FALSE), "nothing");

    // Enumeration: the client's children, in order, a few at a time.
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(root_->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&e)), S_OK);
    TRef<IEnumVARIANT> children(e);
    VARIANT got[4];
    // Begins at a number that no call here returns, so a count that was not written would show.
    ULONG fetched = 9;
    EXPECT_EQ(children->Next(2, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    IEnumVARIANT* copy = nullptr;
    // The clone copies the position too. Two children are taken by now, so both enumerators have
    // "Right bar" next, and moving one doesn't move the other.
    ASSERT_EQ(children->Clone(&copy), S_OK);
    TRef<IEnumVARIANT> clone(copy);
    EXPECT_EQ(children->Next(4, got + 2, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(clone->Next(1, got + 3, &fetched), S_OK);  // the clone goes on from the third
    // The first two come from the first call, the third from the original enumerator and the
    // fourth from the clone, which is why "Right bar" stands twice.
    const char* want[] = {"Field", "Top bar", "Right bar", "Right bar"};
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(got[k].vt, VT_DISPATCH);
        TRef<IAccessible> a = AsAccessible(got[k].pdispVal);
        BSTR s = nullptr;
        a->get_accName(self, &s);
        EXPECT_EQ(Take(s), want[k]);
    }
    // The client has three children, so skipping three succeeds and ends exactly at the end. One
    // more to skip or fetch gives S_FALSE, and the fetch reports 0.
    EXPECT_EQ(children->Reset(), S_OK);
    EXPECT_EQ(children->Skip(3), S_OK);
    EXPECT_EQ(children->Skip(1), S_FALSE);
    EXPECT_EQ(children->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Without a count the caller couldn't tell how many of two it got, so a null count is refused
    // here. Asking for one without a count is allowed, as the IEnumVARIANT contract has it.
    EXPECT_EQ(children->Next(2, got, nullptr), E_INVALIDARG);
}

// Every method with child ids that name nothing, of a wrong type, and null out-pointers.
TEST_F(Win32Accessible, BadChildIdsVariantTypesAndNullPointers) {
    TRef<IAccessible> field = Object("Field"), red = Object("Red square");
    // What a call on `a` with child id `c` answers; null out-pointers when `nulls`.
    using TCall = std::function<HRESULT(IAccessible * a, VARIANT c, bool nulls)>;
    // Each call releases whatever it was given, so a method that wrongly succeeds fails its check
    // without leaking. The flag swaps an out-pointer for null while the child id stays as passed,
    // which lets the two kinds of error be combined.
    const struct {
        const char* Name;
        TCall Call;
    } calls[] = {
        {"get_accName",
         [](IAccessible* a, VARIANT c, bool n) {
             BSTR s = nullptr;
             HRESULT hr = a->get_accName(c, n ? nullptr : &s);
             SysFreeString(s);
             return hr;
         }},
        {"get_accValue",
         [](IAccessible* a, VARIANT c, bool n) {
             BSTR s = nullptr;
             HRESULT hr = a->get_accValue(c, n ? nullptr : &s);
             SysFreeString(s);
             return hr;
         }},
        {"get_accDescription",
         [](IAccessible* a, VARIANT c, bool n) {
             BSTR s = nullptr;
             return a->get_accDescription(c, n ? nullptr : &s);
         }},
        {"get_accRole",
         [](IAccessible* a, VARIANT c, bool n) {
             VARIANT v;
             return a->get_accRole(c, n ? nullptr : &v);
         }},
        {"get_accState",
         [](IAccessible* a, VARIANT c, bool n) {
             VARIANT v;
             return a->get_accState(c, n ? nullptr : &v);
         }},
        {"get_accHelpTopic",
         [](IAccessible* a, VARIANT c, bool n) {
             BSTR s = nullptr;
             LONG t = 0;
             // The null goes to the string alone; the topic number keeps a valid pointer.
             return a->get_accHelpTopic(n ? nullptr : &s, c, &t);
         }},
        {"accLocation",
         [](IAccessible* a, VARIANT c, bool n) {
             LONG x, y, w, h;
             // One null among the four pointers is enough for E_POINTER, so just the last is
             // swapped.
             return a->accLocation(&x, &y, &w, n ? nullptr : &h, c);
         }},
        {"get_accChild",
         [](IAccessible* a, VARIANT c, bool n) {
             IDispatch* d = nullptr;
             HRESULT hr = a->get_accChild(c, n ? nullptr : &d);
             if (d) d->Release();
             return hr;
         }},
        {"accNavigate",
         [](IAccessible* a, VARIANT c, bool n) {
             VARIANT v;
             HRESULT hr = a->accNavigate(NAVDIR_NEXT, c, n ? nullptr : &v);
             // `v` is looked at only when its address was passed, since otherwise nothing has set
             // it. A method that fails must still have given it a type.
             if (!n && v.vt == VT_DISPATCH) v.pdispVal->Release();
             return hr;
         }},
    };
    // The integer rows miss for different reasons: 4 is past the client's three children, -1 and
    // -12345 are no node's Id, and the smallest LONG has no positive counterpart. The top bar's Id
    // does exist, but not under the field. The last rows are refused for their type alone,
    // whatever they hold.
    const struct {
        const char* Name;
        IAccessible* Object;
        VARIANT Child;
    } bad[] = {
        {"the client's child 4", root_.P, I4(4)},
        {"the client's child -1", root_.P, I4(-1)},
        {"an Id that is no node's", root_.P, I4(-12345)},
        {"the smallest LONG", root_.P, I4(LONG(0x80000000))},
        {"the field's child 3", field.P, I4(3)},
        {"a top bar's Id under the field", field.P, I4(EventChildId(Node(Index("Top bar")).Id))},
        {"a square's child 1", red.P, I4(1)},
        {"VT_EMPTY", root_.P, Typed(VT_EMPTY)},
        {"VT_I2", root_.P, Typed(VT_I2)},
        {"VT_R8", root_.P, Typed(VT_R8)},
        {"VT_BSTR", root_.P, Typed(VT_BSTR)},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.Name);
        for (const auto& b : bad)
            EXPECT_EQ(c.Call(b.Object, b.Child, false), E_INVALIDARG) << b.Name;
        // A null pointer is reported before the child id is examined: 99 names nothing, yet the
        // answer is E_POINTER, not E_INVALIDARG.
        EXPECT_EQ(c.Call(root_.P, self, true), E_POINTER);
        EXPECT_EQ(c.Call(root_.P, I4(99), true), E_POINTER);
    }
    // get_accChild of the object itself is no child.
    IDispatch* d = nullptr;
    // Self is a valid child id for the other methods, so it can't be in the `bad` table and
    // get_accChild's refusal is checked apart.
    EXPECT_EQ(root_->get_accChild(self, &d), E_INVALIDARG);
    // Run on the client and on a panel, since some of these methods answer differently for the
    // two.
    for (IAccessible* a : {root_.P, field.P}) {
        EXPECT_EQ(a->get_accParent(nullptr), E_POINTER);
        EXPECT_EQ(a->get_accChildCount(nullptr), E_POINTER);
        EXPECT_EQ(a->get_accFocus(nullptr), E_POINTER);
        EXPECT_EQ(a->get_accSelection(nullptr), E_POINTER);
        EXPECT_EQ(a->accHitTest(0, 0, nullptr), E_POINTER);
        EXPECT_EQ(a->QueryInterface(__uuidof(IAccessible), nullptr), E_POINTER);
        EXPECT_EQ(a->GetTypeInfoCount(nullptr), E_POINTER);
        EXPECT_EQ(a->GetTypeInfo(0, 0, nullptr), E_POINTER);
        // Starts out non-null so that the check below sees QueryInterface clear it, as COM
        // requires when an interface isn't supported.
        void* p = &d;
        EXPECT_EQ(a->QueryInterface(__uuidof(IClassFactory), &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    IEnumVARIANT* e = nullptr;
    root_->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&e));
    TRef<IEnumVARIANT> children(e);
    ULONG fetched = 0;
    EXPECT_EQ(children->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(children->Clone(nullptr), E_POINTER);
}

// An object whose control has gone answers that it is disconnected, the others as before; once
// the window is gone every object does, and no call touches the window.
TEST_F(Win32Accessible, ObjectsOfAGoneNodeOrWindowAreDisconnected) {
    // All of these are made while the square is still in the tree. The point is what objects
    // already in a client's hands answer afterwards.
    TRef<IAccessible> green = Object("Green square"), field = Object("Field");
    IEnumVARIANT* e = nullptr;
    field->QueryInterface(__uuidof(IEnumVARIANT), reinterpret_cast<void**>(&e));
    TRef<IEnumVARIANT> children(e);
    TRef<IRawElementProviderSimple> greenUia(
        NewUiaProvider(state_, Node(Index("Green square")).Id, false));

    // Hiding the control leaves it out of the next tree, which takes the field from two children
    // to one. SetTree replaces the whole tree at once, and the old objects look their Ids up in
    // the new one. The fixture's tree_ stays the first tree, so Node() and Index() still describe
    // that.
    g_.form->pnlGreen->SetVisible(false);
    state_->SetTree(std::make_shared<const TAccessibleTree>(AccessibleTree(*g_.form)));
    BSTR s = nullptr;
    EXPECT_EQ(green->get_accName(self, &s), RPC_E_DISCONNECTED);
    VARIANT v;
    // The same loss has a different code in each interface: RPC_E_DISCONNECTED from MSAA,
    // ElementNotAvailable from UI Automation.
    EXPECT_EQ(greenUia->GetPropertyValue(uia::NameProperty, &v), uiaapi::ElementNotAvailable);
    LONG count = 0;
    EXPECT_EQ(field->get_accChildCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(field->get_accName(self, &s), S_OK);
    EXPECT_EQ(Take(s), "Field");

    state_->Disconnect();
    // A provider can still be made, and asked for its other interfaces, after Disconnect. Its
    // methods then fail one by one, as the table below shows.
    TRef<IRawElementProviderSimple> rootUia(NewUiaProvider(state_, Node(0).Id, true));
    IRawElementProviderFragment* fragment = nullptr;
    rootUia->QueryInterface(__uuidof(IRawElementProviderFragment),
                            reinterpret_cast<void**>(&fragment));
    TRef<IRawElementProviderFragment> f(fragment);
    LONG x, y, w, h;
    IDispatch* d = nullptr;
    VARIANT out;
    // The calls run while the table is being built, from top to bottom, and the loop afterwards
    // just compares. get_BoundingRectangle is given null to show that E_POINTER comes before the
    // answer that the window has gone.
    const struct {
        const char* Name;
        HRESULT Answer, Want;
    } rows[] = {
        {"get_accName", root_->get_accName(self, &s), RPC_E_DISCONNECTED},
        {"get_accChildCount", root_->get_accChildCount(&count), RPC_E_DISCONNECTED},
        {"get_accChild", root_->get_accChild(I4(1), &d), RPC_E_DISCONNECTED},
        {"get_accParent", field->get_accParent(&d), RPC_E_DISCONNECTED},
        {"accLocation", root_->accLocation(&x, &y, &w, &h, self), RPC_E_DISCONNECTED},
        {"accHitTest", root_->accHitTest(origin.x, origin.y, &out), RPC_E_DISCONNECTED},
        {"accNavigate", root_->accNavigate(NAVDIR_FIRSTCHILD, self, &out), RPC_E_DISCONNECTED},
        {"get_accFocus", root_->get_accFocus(&out), RPC_E_DISCONNECTED},
        {"IEnumVARIANT::Next", children->Next(1, &out, nullptr), RPC_E_DISCONNECTED},
        {"IEnumVARIANT::Skip", children->Skip(1), RPC_E_DISCONNECTED},
        {"GetPropertyValue", rootUia->GetPropertyValue(uia::NameProperty, &out),
         uiaapi::ElementNotAvailable},
        {"Navigate", f->Navigate(NavigateDirection_FirstChild, &fragment),
         uiaapi::ElementNotAvailable},
        {"get_BoundingRectangle", f->get_BoundingRectangle(nullptr), E_POINTER},
        {"SetFocus", f->SetFocus(), uiaapi::ElementNotAvailable},
    };
    for (const auto& r : rows) EXPECT_EQ(r.Answer, r.Want) << r.Name;
    EXPECT_EQ(state_->Tree(), nullptr);
    // Disconnecting is final: a tree published late is dropped, so objects that clients still hold
    // can't come back to life on a window that no longer exists.
    state_->SetTree(tree_);  // nothing comes back once the window has gone
    EXPECT_EQ(state_->Tree(), nullptr);
}

TEST_F(Win32Accessible, UiaProvidersAnswerTheTreeAsFragments) {
    TRef<IRawElementProviderSimple> root(NewUiaProvider(state_, Node(0).Id, true));
    // Walks the fragments depth first from the root, as UI Automation navigates them.
    std::vector<std::string> seen;
    // A std::function because the lambda calls itself by name. A failed ASSERT inside leaves just
    // that call, not the test, and the node is then missing from `seen`, so the comparison at the
    // end fails too.
    std::function<void(IRawElementProviderFragment*, int)> walk =
        [&](IRawElementProviderFragment* f, int depth) {
            IRawElementProviderSimple* simple = nullptr;
            ASSERT_EQ(f->QueryInterface(__uuidof(IRawElementProviderSimple),
                                        reinterpret_cast<void**>(&simple)),
                      S_OK);
            TRef<IRawElementProviderSimple> element(simple);
            VARIANT name, id, type;
            ASSERT_EQ(element->GetPropertyValue(uia::NameProperty, &name), S_OK);
            ASSERT_EQ(name.vt, VT_BSTR);
            ASSERT_EQ(element->GetPropertyValue(uia::AutomationIdProperty, &id), S_OK);
            ASSERT_EQ(element->GetPropertyValue(uia::ControlTypeProperty, &type), S_OK);
            // Finds the node by the name the provider gave, which ties every later check to the
            // right node. Take frees the string, and the std::string it returns lives until Index
            // is done.
            const int index = Index(Take(name.bstrVal).c_str());
            ASSERT_GE(index, 0);
            const TAccessibleNode& n = Node(index);
            EXPECT_EQ(Take(id.bstrVal), n.AutomationId);
            EXPECT_EQ(type.lVal, depth == 0 ? uia::WindowControlType : uia::PaneControlType);
            // Four doubles, left, top, width and height, so right and bottom are not compared
            // directly.
            UiaRect r{};
            EXPECT_EQ(f->get_BoundingRectangle(&r), S_OK);
            const TRect b = n.Bounds.Offset(origin.x, origin.y);
            EXPECT_EQ(r.left, b.Left);
            EXPECT_EQ(r.top, b.Top);
            EXPECT_EQ(r.width, b.Width());
            EXPECT_EQ(r.height, b.Height());
            // A panel's runtime id is an array of two ints: AppendRuntimeId, then the node's Id.
            // The root gives none, because the window it is hosted in supplies it.
            SAFEARRAY* runtime = nullptr;
            EXPECT_EQ(f->GetRuntimeId(&runtime), S_OK);
            if (depth == 0) {
                EXPECT_EQ(runtime, nullptr);  // the host's
            } else {
                ASSERT_NE(runtime, nullptr);
                LONG at = 1;
                int part = 0;
                SafeArrayGetElement(runtime, &at, &part);
                // The array holds signed ints, so the element is turned back to unsigned before it
                // is compared with the Id.
                EXPECT_EQ(std::uint32_t(part), n.Id);
                at = 0;
                SafeArrayGetElement(runtime, &at, &part);
                EXPECT_EQ(part, uia::AppendRuntimeId);
                // The array belongs to the caller, who has to destroy it.
                SafeArrayDestroy(runtime);
                // The caption through the Value pattern, read-only.
                IUnknown* pattern = nullptr;
                // The pattern arrives as a plain IUnknown holding a reference. It is asked for
                // IValueProvider and then released, leaving `v` with the one reference that
                // remains.
                ASSERT_EQ(element->GetPatternProvider(uia::ValuePattern, &pattern), S_OK);
                ASSERT_NE(pattern, nullptr);
                IValueProvider* value = nullptr;
                pattern->QueryInterface(__uuidof(IValueProvider), reinterpret_cast<void**>(&value));
                pattern->Release();
                TRef<IValueProvider> v(value);
                BSTR text = nullptr;
                EXPECT_EQ(v->get_Value(&text), S_OK);
                EXPECT_EQ(Take(text), n.Text);
                BOOL readOnly = FALSE;
                EXPECT_EQ(v->get_IsReadOnly(&readOnly), S_OK);
                EXPECT_TRUE(readOnly);
                // Setting a value is refused with an error instead of being ignored, in keeping
                // with the read-only answer above.
                EXPECT_EQ(v->SetValue(L"Y"), uiaapi::ElementNotEnabled);
                IRawElementProviderFragment* up = nullptr;
                ASSERT_EQ(f->Navigate(NavigateDirection_Parent, &up), S_OK);
                ASSERT_NE(up, nullptr);
                up->Release();
            }
            // One leading space per level, so the list at the end checks depth as well as order: a
            // square reads "  Red square" because it is two levels down.
            seen.push_back(std::string(std::size_t(depth), ' ') + n.Name);
            IRawElementProviderFragment* c = nullptr;
            ASSERT_EQ(f->Navigate(NavigateDirection_FirstChild, &c), S_OK);
            // The loop owns `c` and walk merely borrows it. The sibling has to be fetched before
            // `c` is released, and if that fails `next` stays null and ends the loop.
            while (c) {
                walk(c, depth + 1);
                IRawElementProviderFragment* next = nullptr;
                EXPECT_EQ(c->Navigate(NavigateDirection_NextSibling, &next), S_OK);
                c->Release();
                c = next;
            }
        };
    IRawElementProviderFragment* top = nullptr;
    ASSERT_EQ(
        root->QueryInterface(__uuidof(IRawElementProviderFragment), reinterpret_cast<void**>(&top)),
        S_OK);
    TRef<IRawElementProviderFragment> fragment(top);
    // `fragment` keeps the reference to `top`, so the raw pointer stays good for the walk and for
    // the navigation checks after it.
    walk(top, 0);
    const std::vector<std::string> want{"Glidebox", " Field",      "  Red square", "  Green square",
                                        " Top bar", "  Top thumb", " Right bar",   "  Right thumb"};
    EXPECT_EQ(seen, want);

    // The root's parent and siblings are the host's; it has one, and is the fragment root.
    IRawElementProviderFragment* none = reinterpret_cast<IRawElementProviderFragment*>(1);
    EXPECT_EQ(top->Navigate(NavigateDirection_Parent, &none), S_OK);
    EXPECT_EQ(none, nullptr);
    // A direction outside the enumeration is not an error here: it answers S_OK with no element,
    // just as UiaNavigate gives -1 in the model. MSAA answers E_INVALIDARG to the same mistake.
    EXPECT_EQ(top->Navigate(NavigateDirection(7), &none), S_OK);
    EXPECT_EQ(none, nullptr);
    IRawElementProviderSimple* host = nullptr;
    EXPECT_EQ(root->get_HostRawElementProvider(&host), S_OK);
    ASSERT_NE(host, nullptr);
    host->Release();
    ProviderOptions options{};
    EXPECT_EQ(root->get_ProviderOptions(&options), S_OK);
    EXPECT_EQ(options, ProviderOptions_ServerSideProvider);
    IRawElementProviderFragmentRoot* fragmentRoot = nullptr;
    ASSERT_EQ(root->QueryInterface(__uuidof(IRawElementProviderFragmentRoot),
                                   reinterpret_cast<void**>(&fragmentRoot)),
              S_OK);
    TRef<IRawElementProviderFragmentRoot> hits(fragmentRoot);
    const TAccessibleNode& green = Node(Index("Green square"));
    IRawElementProviderFragment* at = nullptr;
    // The point is in screen coordinates, passed as doubles, one pixel inside the square's corner.
    // The fragment that comes back carries a reference, which `found` takes over.
    ASSERT_EQ(hits->ElementProviderFromPoint(origin.x + green.Bounds.Left + 1,
                                             origin.y + green.Bounds.Top + 1, &at),
              S_OK);
    ASSERT_NE(at, nullptr);
    TRef<IRawElementProviderFragment> found(at);
    IRawElementProviderSimple* simple = nullptr;
    found->QueryInterface(__uuidof(IRawElementProviderSimple), reinterpret_cast<void**>(&simple));
    // `simple` stays in use down to the end of the test as a raw pointer to this panel;
    // foundSimple is what keeps it alive.
    TRef<IRawElementProviderSimple> foundSimple(simple);
    VARIANT name;
    foundSimple->GetPropertyValue(uia::NameProperty, &name);
    EXPECT_EQ(Take(name.bstrVal), "Green square");
    // A miss is S_OK with a null element, where accHitTest says S_FALSE.
    EXPECT_EQ(hits->ElementProviderFromPoint(origin.x - 5, origin.y, &at), S_OK);
    EXPECT_EQ(at, nullptr);
    // NaN can't be converted to a pixel, so it has to be refused before any conversion to an
    // integer, which C++ leaves undefined for it.
    EXPECT_EQ(hits->ElementProviderFromPoint(std::numeric_limits<double>::quiet_NaN(), 0, &at),
              E_INVALIDARG);
    // A panel is no fragment root and has no host; unknown properties are empty.
    IUnknown* no = nullptr;
    EXPECT_EQ(simple->QueryInterface(__uuidof(IRawElementProviderFragmentRoot),
                                     reinterpret_cast<void**>(&no)),
              E_NOINTERFACE);
    // `host` still holds the root's pointer, already released, so finding null afterwards shows
    // that the call wrote to it.
    EXPECT_EQ(simple->get_HostRawElementProvider(&host), S_OK);
    EXPECT_EQ(host, nullptr);
    // A property the provider doesn't know is no failure: the call succeeds with an empty VARIANT.
    // The ids reach from negative to the largest int, so a lookup can't rely on a narrow range.
    for (PROPERTYID unknown : {0, -1, 29999, 40000, 0x7FFFFFFF}) {
        VARIANT v;
        EXPECT_EQ(simple->GetPropertyValue(unknown, &v), S_OK);
        EXPECT_EQ(v.vt, VT_EMPTY) << unknown;
    }
    // Null out-pointers.
    EXPECT_EQ(simple->GetPropertyValue(uia::NameProperty, nullptr), E_POINTER);
    EXPECT_EQ(simple->GetPatternProvider(uia::ValuePattern, nullptr), E_POINTER);
    EXPECT_EQ(simple->get_ProviderOptions(nullptr), E_POINTER);
    EXPECT_EQ(simple->get_HostRawElementProvider(nullptr), E_POINTER);
    EXPECT_EQ(found->Navigate(NavigateDirection_Parent, nullptr), E_POINTER);
    EXPECT_EQ(found->GetRuntimeId(nullptr), E_POINTER);
    EXPECT_EQ(found->get_BoundingRectangle(nullptr), E_POINTER);
    EXPECT_EQ(found->GetEmbeddedFragmentRoots(nullptr), E_POINTER);
    EXPECT_EQ(found->get_FragmentRoot(nullptr), E_POINTER);
    EXPECT_EQ(hits->ElementProviderFromPoint(0, 0, nullptr), E_POINTER);
    EXPECT_EQ(hits->GetFocus(nullptr), E_POINTER);
}

// WM_GETOBJECT's answer: the client object for OBJID_CLIENT, as a client gets it back from the
// LRESULT; other object ids are not this code's to answer.
TEST_F(Win32Accessible, TheWindowsAnswerToWmGetObject) {
    const struct {
        LONG Id;
        bool Answers;
    } rows[] = {{OBJID_CLIENT, true},
                {-25, true},
                {OBJID_WINDOW, false},
                {OBJID_CARET, false},
                {OBJID_NATIVEOM, false},
                {0, false},
                {1, false},
                {LONG(0x7FFFFFFF), false}};
    // Answers is static and goes by the object id alone, so it can be asked before anything has
    // been opened for the window.
    for (const auto& r : rows)
        EXPECT_EQ(TWindowAccessibility::Answers(LPARAM(r.Id)), r.Answers) << r.Id;

    std::unique_ptr<TWindowAccessibility> a = TWindowAccessibility::Open(window_.Handle);
    ASSERT_NE(a, nullptr);
    LRESULT result = 0;
    // Until a tree has been published the request is declined, even though the object id is one
    // that Answers accepts.
    EXPECT_FALSE(a->Answer(0, LPARAM(OBJID_CLIENT), result));  // no tree yet
    a->Publish({tree_, {}});
    ASSERT_TRUE(a->Answer(0, LPARAM(OBJID_CLIENT), result));
    // The result is a handle to the object, packed in an LRESULT. Success is a positive number;
    // errors come back negative.
    ASSERT_GT(result, 0);
    IAccessible* client = nullptr;
    // Unpacks the result as a client would, with the same wParam, 0, that was given to Answer. An
    // LRESULT of this kind can be turned into an object once, so the reference obtained here is
    // the one to keep and release.
    ASSERT_EQ(
        ObjectFromLresult(result, __uuidof(IAccessible), 0, reinterpret_cast<void**>(&client)),
        S_OK);
    TRef<IAccessible> object(client);
    BSTR s = nullptr;
    EXPECT_EQ(object->get_accName(self, &s), S_OK);
    EXPECT_EQ(Take(s), "Glidebox");
}

}  // namespace
