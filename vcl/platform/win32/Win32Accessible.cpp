/*
 * Answers WM_GETOBJECT for a window, giving MSAA and UI Automation clients COM objects that
 * describe a tree of accessible nodes. Publish stores each new tree in a shared state and then
 * raises the window events; Answer hands out an object for node 0, from which clients reach the
 * others. A COM object holds no node data: it keeps the shared state and a node id, and looks the
 * id up in the current tree on each call, so it survives the replacement of trees. Destroying the
 * TWindowAccessibility disconnects the state, after which objects still held by clients answer
 * with an error. The system DLLs behind this are loaded at run time, UI Automation's only when it
 * is first needed.
 */
#include "vcl/platform/win32/Win32Accessible.h"

#include <uiautomationclient.h>

#include <atomic>
#include <utility>

#include "vcl/platform/win32/AccessibleModel.h"
#include "vcl/platform/win32/Text.h"

namespace vcl::platform::win32 {

// The model has its own copies of these numbers, and they go to and from clients unconverted:
// MsaaRole's result is stored straight in a VARIANT, for instance. A copy that differed from the
// system's would be misread without any error, so the build stops instead.
static_assert(msaa::RoleClient == ROLE_SYSTEM_CLIENT && msaa::RolePane == ROLE_SYSTEM_PANE);
static_assert(msaa::StateInvisible == STATE_SYSTEM_INVISIBLE &&
              msaa::StateOffscreen == STATE_SYSTEM_OFFSCREEN &&
              msaa::StateReadOnly == STATE_SYSTEM_READONLY);
// accNavigate passes the client's direction to the model's Navigate as it comes, so both sides
// must number the directions alike.
static_assert(msaa::NavUp == NAVDIR_UP && msaa::NavRight == NAVDIR_RIGHT &&
              msaa::NavNext == NAVDIR_NEXT && msaa::NavPrevious == NAVDIR_PREVIOUS &&
              msaa::NavFirstChild == NAVDIR_FIRSTCHILD && msaa::NavLastChild == NAVDIR_LASTCHILD);
// Publish hands the model's event numbers directly to NotifyWinEvent.
static_assert(msaa::EventReorder == EVENT_OBJECT_REORDER &&
              msaa::EventLocationChange == EVENT_OBJECT_LOCATIONCHANGE &&
              msaa::EventNameChange == EVENT_OBJECT_NAMECHANGE &&
              msaa::EventStateChange == EVENT_OBJECT_STATECHANGE &&
              msaa::EventValueChange == EVENT_OBJECT_VALUECHANGE);
// The two enumerations are different types, so both sides are cast to int, as
// TUiaProvider::Navigate does with the direction it passes on.
static_assert(int(uia::Parent) == int(NavigateDirection_Parent) &&
              int(uia::NextSibling) == int(NavigateDirection_NextSibling) &&
              int(uia::PreviousSibling) == int(NavigateDirection_PreviousSibling) &&
              int(uia::FirstChild) == int(NavigateDirection_FirstChild) &&
              int(uia::LastChild) == int(NavigateDirection_LastChild));

// GetPropertyValue and GetPatternProvider compare the ids that UI Automation sends with the
// model's constants.
static_assert(uia::RuntimeIdProperty == UIA_RuntimeIdPropertyId &&
              uia::BoundingRectangleProperty == UIA_BoundingRectanglePropertyId &&
              uia::ControlTypeProperty == UIA_ControlTypePropertyId &&
              uia::NameProperty == UIA_NamePropertyId &&
              uia::HasKeyboardFocusProperty == UIA_HasKeyboardFocusPropertyId &&
              uia::IsKeyboardFocusableProperty == UIA_IsKeyboardFocusablePropertyId &&
              uia::IsEnabledProperty == UIA_IsEnabledPropertyId &&
              uia::AutomationIdProperty == UIA_AutomationIdPropertyId &&
              uia::IsControlElementProperty == UIA_IsControlElementPropertyId &&
              uia::IsContentElementProperty == UIA_IsContentElementPropertyId &&
              uia::IsOffscreenProperty == UIA_IsOffscreenPropertyId &&
              uia::IsValuePatternAvailableProperty == UIA_IsValuePatternAvailablePropertyId &&
              uia::ValueValueProperty == UIA_ValueValuePropertyId &&
              uia::ValueIsReadOnlyProperty == UIA_ValueIsReadOnlyPropertyId &&
              uia::ValuePattern == UIA_ValuePatternId);  // MinGW has no control type ids

namespace {

// F is deduced from the field that receives the pointer, so the field's declared type must match
// the function's real signature; nothing checks it here. The step through void* keeps compilers
// from warning about a cast between unrelated function types. A missing DLL and a missing function
// both leave null.
template <typename F>
void Find(HMODULE module, const char* name, F& f) {
    f = module ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)))
               : nullptr;
}

// The modules are not freed, because the pointers taken from them stay in use until the program
// ends. A DLL that fails to load only leaves its fields null, and AccessLibraries judges the
// result as a whole.
TAccessLibraries Load() {
    TAccessLibraries l;
    HMODULE oleacc = LoadLibraryW(L"oleacc.dll"), ole32 = LoadLibraryW(L"ole32.dll"),
            oleaut32 = LoadLibraryW(L"oleaut32.dll");
    Find(oleacc, "LresultFromObject", l.LresultFromObject);
    Find(oleacc, "CreateStdAccessibleObject", l.CreateStdAccessibleObject);
    Find(ole32, "CoInitializeEx", l.CoInitializeEx);
    Find(oleaut32, "SysAllocString", l.SysAllocString);
    Find(oleaut32, "SafeArrayCreateVector", l.SafeArrayCreateVector);
    Find(oleaut32, "SafeArrayPutElement", l.SafeArrayPutElement);
    return l;
}

// Kept apart from Load so that a window used by MSAA clients alone does not bring in UI
// Automation's DLL.
TUiaLibrary LoadUia() {
    TUiaLibrary l;
    HMODULE uia = LoadLibraryW(L"uiautomationcore.dll");
    Find(uia, "UiaReturnRawElementProvider", l.ReturnRawElementProvider);
    Find(uia, "UiaHostProviderFromHwnd", l.HostProviderFromHwnd);
    Find(uia, "UiaDisconnectProvider", l.DisconnectProvider);
    return l;
}

// --- What both kinds of object share ---

// A node looked up for a call: the tree it is in and its index, or the error to answer.
struct TLookup {
    // Shared ownership keeps this tree alive to the end of the call, even when SetTree puts
    // another in its place meanwhile. An index is valid for this very tree only, so the two travel
    // together.
    std::shared_ptr<const TAccessibleTree> Tree;
    int Index = -1;
    // Only for a lookup that succeeded: with Index at -1 the cast would give a huge subscript, and
    // after Disconnect Tree is null as well.
    const TAccessibleNode& Node() const { return Tree->Nodes[std::size_t(Index)]; }
};

// There is no tree after Disconnect, and then the index stays -1. Callers test only for a negative
// index, which covers both a closed window and a node that is no longer in the tree.
TLookup Lookup(const TAccessibleState& state, std::uint32_t id) {
    TLookup l{state.Tree(), -1};
    if (l.Tree) l.Index = NodeIndex(*l.Tree, id);
    return l;
}

// The caller owns the string, which in this file means the client that receives it. Null means
// that memory ran out; an empty text still gives a real BSTR of length zero. SysAllocString reads
// up to the first null character.
BSTR Bstr(const TAccessibleState& state, const std::string& utf8) {
    return state.Libraries.SysAllocString(Wide(utf8).c_str());
}

// Node `index`'s bounds on the screen.
TRect OnScreen(const TAccessibleState& state, const TAccessibleTree& tree, int index) {
    return BoundsIn(tree, index, TAccessibleFrame::Screen, state.Origin());
}

// The client point of a point on the screen, as seen from node `index`.
TPoint FromScreen(const TAccessibleState& state, const TAccessibleTree& tree, int index, int x,
                  int y) {
    return ClientPoint(tree, index, TAccessibleFrame::Screen, state.Origin(), {x, y});
}

// An out parameter may hold garbage on entry, so its fields are overwritten and VariantClear is
// not used, as that could try to free what the garbage seems to point to.
void Empty(VARIANT* v) {
    v->vt = VT_EMPTY;
    v->lVal = 0;
}

// The IUnknown of an object with interfaces I...: one reference count, safe from any thread.
class TCounted {
public:
    // Drop deletes through a TCounted pointer, so the destructor must be virtual for the derived
    // object's members, its hold on the shared state among them, to be released.
    virtual ~TCounted() = default;
    ULONG Add() { return ++refs_; }
    ULONG Drop() {
        // The count is taken from the decrement itself. Once it is lowered, another thread may
        // drop the last reference and delete the object, so refs_ must not be read again.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    // QueryInterface's answer: `iface` (this object as the interface asked for, null when it has
    // none) in `out`, with a reference for the caller.
    HRESULT Give(void* iface, void** out) {
        *out = iface;
        // By now the caller's pointer is already null, as COM requires of a QueryInterface that
        // fails.
        if (!iface) return E_NOINTERFACE;
        Add();
        return S_OK;
    }

private:
    // Starts at one, the creator's reference. A new object can therefore go straight into an out
    // parameter without Add, and the client's Release balances it.
    std::atomic<ULONG> refs_{1};
};

// --- MSAA ---

class TMsaaObject final : public IAccessible, public IEnumVARIANT, private TCounted {
public:
    // One class serves both as a node's IAccessible and as the enumerator of its children. The
    // cursor is zero except in a Clone, which takes over the original's place.
    TMsaaObject(std::shared_ptr<TAccessibleState> state, std::uint32_t id, ULONG cursor = 0)
        : state_(std::move(state)), id_(id), cursor_(cursor) {}

    // IUnknown (the IAccessible's is the object's identity)
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // IUnknown is reached by two base classes, so one must be chosen, and it must be the same
        // one each time: clients compare IUnknown pointers to tell whether two references are to
        // one object. The casts matter too, since each base lies at its own address within the
        // object.
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible))
            return Give(static_cast<IAccessible*>(this), out);
        if (iid == __uuidof(IEnumVARIANT)) return Give(static_cast<IEnumVARIANT*>(this), out);
        return Give(nullptr, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return Drop(); }

    // IDispatch: no type information; clients call the interface itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) override {
        // The names are refused whatever they are, so a client that works through IDispatch alone
        // gets nothing from Invoke either.
        return ids ? E_NOTIMPL : E_POINTER;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        // The out parameter is cleared before the lookup, here and in the other methods, so a
        // client that ignores an error does not use a stale pointer.
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        // Node 0 is the root of the tree, so its Parent field is not followed; above it lies the
        // window itself, which the system describes.
        if (l.Index == 0)  // the client area's parent: the system's object for the window
            return state_->Libraries.CreateStdAccessibleObject(state_->Window(), OBJID_WINDOW,
                                                               __uuidof(IDispatch),
                                                               reinterpret_cast<void**>(parent));
        *parent = Dispatch(l.Tree->Nodes[std::size_t(l.Node().Parent)].Id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        *count = LONG(ChildCount(*l.Tree, l.Index));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return With(child, [&](const TLookup& l, int index) {
            if (index == l.Index) return E_INVALIDARG;  // the object itself is no child of it
            *out = Dispatch(l.Tree->Nodes[std::size_t(index)].Id);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* out) override {
        return Text(child, out, &TAccessibleNode::Name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* out) override {
        return Text(child, out, &TAccessibleNode::Text);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* out) override {
        return None(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* out) override {
        return None(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* out) override {
        return None(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* out) override {
        return None(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
        if (!file || !topic) return E_POINTER;
        *file = nullptr;
        *topic = 0;
        // The child is checked even though there is no topic to give, so a wrong child id is still
        // reported as an invalid argument.
        return With(child, [](const TLookup&, int) { return S_FALSE; });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* out) override {
        return Number(child, out, MsaaRole);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* out) override {
        return Number(child, out, MsaaState);
    }
    // Nothing takes the focus or a selection.
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* out) override { return Nothing(out); }
    HRESULT STDMETHODCALLTYPE accSelect(LONG, VARIANT child) override {
        // A live node answers that it has no such action, while a vanished one still answers
        // RPC_E_DISCONNECTED, because With looks it up first.
        return With(child, [](const TLookup&, int) { return DISP_E_MEMBERNOTFOUND; });
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return With(child, [](const TLookup&, int) { return DISP_E_MEMBERNOTFOUND; });
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR) override {
        return With(child, [](const TLookup&, int) { return E_NOTIMPL; });
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR) override {
        return With(child, [](const TLookup&, int) { return E_NOTIMPL; });
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        // The position is worked out from the window's present origin, so it is right after a move
        // even when no new tree was published.
        return With(child, [&](const TLookup& l, int index) {
            const TRect r = OnScreen(*state_, *l.Tree, index);
            *left = r.Left;
            *top = r.Top;
            *width = r.Width();
            *height = r.Height();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        Empty(end);
        return With(start, [&](const TLookup& l, int index) {
            const int to = Navigate(*l.Tree, index, direction);
            // These two special results must be told apart before the general test below, where
            // any other negative number means that there is no node in that direction. Only after
            // all three tests can the result serve as an index.
            if (to == NavInvalid) return E_INVALIDARG;
            if (to == NavUnsupported) return DISP_E_MEMBERNOTFOUND;
            if (to < 0) return S_FALSE;
            end->vt = VT_DISPATCH;
            end->pdispVal = Dispatch(l.Tree->Nodes[std::size_t(to)].Id);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* out) override {
        if (!out) return E_POINTER;
        Empty(out);
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        // The screen point is first turned into a client point, because HitTest works on the
        // tree's own coordinates.
        const int at = HitTest(*l.Tree, l.Index, FromScreen(*state_, *l.Tree, l.Index, x, y));
        if (at < 0) return S_FALSE;
        // A hit on this node itself is answered by the number CHILDID_SELF, not by a second object
        // for the same node. A hit on another node gives an object that the client must release.
        if (at == l.Index) {
            out->vt = VT_I4;
            out->lVal = CHILDID_SELF;
        } else {
            out->vt = VT_DISPATCH;
            out->pdispVal = Dispatch(l.Tree->Nodes[std::size_t(at)].Id);
        }
        return S_OK;
    }

    // IEnumVARIANT: the children, as objects.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, VARIANT* out, ULONG* fetched) override {
        if (fetched) *fetched = 0;
        // Asking for no items succeeds before the other arguments are looked at, so a null array
        // is accepted then.
        if (count == 0) return S_OK;
        if (!out) return E_POINTER;
        // The count of items may be left out only when one is asked for, since S_OK or S_FALSE
        // then tells whether it came.
        if (count > 1 && !fetched) return E_INVALIDARG;
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        ULONG n = 0;
        // With three children, the cursor at 1 and five items asked for, this stores children 1
        // and 2, leaves the cursor at 3 and gives n = 2, so the answer is S_FALSE. The cursor is a
        // position, not a node id: a tree published between two calls may put another child there.
        for (int child; n < count && (child = ChildAt(*l.Tree, l.Index, cursor_)) >= 0;
             ++n, ++cursor_) {
            out[n].vt = VT_DISPATCH;
            out[n].pdispVal = Dispatch(l.Tree->Nodes[std::size_t(child)].Id);
        }
        if (fetched) *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        const std::size_t children = std::size_t(ChildCount(*l.Tree, l.Index));
        // With five children and the cursor at 3, skipping 2 gives 5 <= 5 and S_OK; skipping 3
        // gives 6, so the cursor stops at 5 and the answer is S_FALSE. A cursor left beyond the
        // end by a smaller tree is brought back to the end in the same way.
        const bool all = cursor_ + std::size_t(count) <= children;
        cursor_ = all ? cursor_ + count : ULONG(children);
        return all ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** out) override {
        // The copy starts at the present cursor, and from then on the two move independently.
        if (!out) return E_POINTER;
        *out = new TMsaaObject(state_, id_, cursor_);
        return S_OK;
    }

private:
    // Makes a fresh object each time, so two requests for one node give different COM objects with
    // the same id. The reference from its creation goes to the client.
    IDispatch* Dispatch(std::uint32_t id) const { return new TMsaaObject(state_, id); }

    // Calls `f` with the node looked up and the index of the node `child` names, or answers the
    // error.
    template <typename F>
    HRESULT With(const VARIANT& child, F f) {
        // Both the object's own node and the child are found in this one tree, so the indexes
        // given to `f` belong together even when a new tree is published during the call.
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return RPC_E_DISCONNECTED;
        // Only a VT_I4 variant carries a child id; the type is passed along so that ResolveChild
        // can tell when lVal means nothing.
        const int index = ResolveChild(*l.Tree, l.Index, child.vt == VT_I4, child.lVal);
        if (index < 0) return E_INVALIDARG;
        return f(l, index);
    }
    // The member pointer selects the string, so names and values share one path: Name serves
    // get_accName and Text serves get_accValue.
    HRESULT Text(const VARIANT& child, BSTR* out, std::string TAccessibleNode::*field) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return With(child, [&](const TLookup& l, int index) {
            const std::string& s = l.Tree->Nodes[std::size_t(index)].*field;
            // An empty string counts as having none: S_FALSE with a null pointer. UI Automation's
            // get_Value differs, as it returns an empty string.
            if (s.empty()) return S_FALSE;
            *out = Bstr(*state_, s);
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT None(const VARIANT& child, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return With(child, [](const TLookup&, int) { return S_FALSE; });
    }
    // The function turns a node into its number, MsaaRole for the role or MsaaState for the state.
    // The type is set only once the child is found, so an error leaves the variant empty.
    HRESULT Number(const VARIANT& child, VARIANT* out, std::int32_t (*f)(const TAccessibleNode&)) {
        if (!out) return E_POINTER;
        Empty(out);
        return With(child, [&](const TLookup& l, int index) {
            out->vt = VT_I4;
            out->lVal = f(l.Tree->Nodes[std::size_t(index)]);
            return S_OK;
        });
    }
    // Tells a live object that has nothing to report, S_FALSE, from one whose node or window is
    // gone.
    HRESULT Nothing(VARIANT* out) {
        if (!out) return E_POINTER;
        Empty(out);
        return Lookup(*state_, id_).Index < 0 ? RPC_E_DISCONNECTED : S_FALSE;
    }

    // Shared with the TWindowAccessibility and every other object made from it, so a client may
    // keep this object after the window has closed.
    const std::shared_ptr<TAccessibleState> state_;
    // The id is kept and not the index, since a node's index may change from one tree to the next.
    const std::uint32_t id_;
    ULONG cursor_;  // the enumeration's place among the children
};

// --- UI Automation ---

class TUiaProvider final : public IRawElementProviderSimple,
                           public IRawElementProviderFragment,
                           public IRawElementProviderFragmentRoot,
                           public IValueProvider,
                           private TCounted {
public:
    // The root flag says whether this stands for the window or for a control in it. It is fixed
    // for life, because the interfaces offered depend on it and COM requires QueryInterface to
    // give the same answers throughout an object's life.
    TUiaProvider(std::shared_ptr<TAccessibleState> state, std::uint32_t id, bool root)
        : state_(std::move(state)), id_(id), root_(root) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple))
            return Give(static_cast<IRawElementProviderSimple*>(this), out);
        if (iid == __uuidof(IRawElementProviderFragment))
            return Give(static_cast<IRawElementProviderFragment*>(this), out);
        // Only the root answers for the whole fragment, and only a control has a value.
        // GetPatternProvider and the Value properties follow the same split and must change
        // together with these two tests.
        if (iid == __uuidof(IRawElementProviderFragmentRoot) && root_)
            return Give(static_cast<IRawElementProviderFragmentRoot*>(this), out);
        if (iid == __uuidof(IValueProvider) && !root_)
            return Give(static_cast<IValueProvider*>(this), out);
        return Give(nullptr, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return Add(); }
    ULONG STDMETHODCALLTYPE Release() override { return Drop(); }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* out) override {
        // The options do not ask for COM threading, so UI Automation may call the provider on
        // threads other than the window's. That is why the shared state is locked and the
        // reference count is atomic.
        if (!out) return E_POINTER;
        *out = ProviderOptions_ServerSideProvider;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Lookup(*state_, id_).Index < 0) return uiaapi::ElementNotAvailable;
        // An unsupported pattern is no error: the answer is S_OK with a null pointer. This path
        // does not go through Give, so the reference for the caller is added by hand.
        if (pattern == uia::ValuePattern && !root_) {
            *out = static_cast<IValueProvider*>(this);
            Add();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override {
        if (!out) return E_POINTER;
        Empty(out);
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        const TAccessibleNode& n = l.Node();
        auto text = [&](const std::string& s) {
            // An empty name or automation id is left as VT_EMPTY, which UI Automation takes as not
            // supplied. An empty value is a real answer, a control without a caption, and so is
            // returned as an empty string.
            if (s.empty() && property != uia::ValueValueProperty) return S_OK;
            out->vt = VT_BSTR;
            out->bstrVal = Bstr(*state_, s);
            if (out->bstrVal) return S_OK;
            // The type is taken back so that the caller does not receive a variant that claims to
            // hold a string it lacks.
            out->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        };
        auto flag = [&](bool b) {
            out->vt = VT_BOOL;
            // VARIANT_TRUE is -1, not 1, so the bool cannot simply be assigned.
            out->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        };
        switch (property) {
            case uia::NameProperty: return text(n.Name);
            case uia::AutomationIdProperty: return text(n.AutomationId);
            case uia::ControlTypeProperty:
                out->vt = VT_I4;
                out->lVal = UiaControlType(n);
                return S_OK;
            case uia::IsControlElementProperty:
            case uia::IsContentElementProperty:
            case uia::IsEnabledProperty: return flag(true);
            case uia::IsKeyboardFocusableProperty:
            case uia::HasKeyboardFocusProperty: return flag(false);
            case uia::IsOffscreenProperty: return flag(!n.Showing);
            case uia::IsValuePatternAvailableProperty: return flag(!root_);
            // The root offers no Value pattern, so its value properties stay VT_EMPTY with S_OK,
            // in agreement with the flag returned just above.
            case uia::ValueValueProperty: return root_ ? S_OK : text(n.Text);
            case uia::ValueIsReadOnlyProperty: return root_ ? S_OK : flag(true);
            default: return S_OK;  // not ours: UI Automation's default (or the host's)
        }
    }
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A host provider belongs to a window handle. The controls here are parts of the one
        // window's fragment, so for them null is the proper answer.
        if (!root_) return S_OK;
        if (Lookup(*state_, id_).Index < 0) return uiaapi::ElementNotAvailable;
        const TUiaLibrary* uia = UiaLibrary();
        return uia ? uia->HostProviderFromHwnd(state_->Window(), out) : S_OK;
    }

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction,
                                       IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        // A negative result means no element in that direction, which UI Automation expects as
        // S_OK with null, unlike MSAA's S_FALSE.
        const int to = UiaNavigate(*l.Tree, l.Index, int(direction));
        if (to >= 0) *out = Fragment(*l.Tree, to);
        return S_OK;
    }
    // The root's is the host's (the window's); a control's is appended to it.
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Lookup(*state_, id_).Index < 0) return uiaapi::ElementNotAvailable;
        if (root_) return S_OK;
        const TAccessLibraries& libs = state_->Libraries;
        SAFEARRAY* ids = libs.SafeArrayCreateVector(VT_I4, 0, 2);
        if (!ids) return E_OUTOFMEMORY;
        // UI Automation replaces the first number by the runtime id of the window, so node 7
        // becomes the window's id followed by 7. As the node id comes from the tree, separate
        // provider objects for one node give equal runtime ids, and clients can see that they are
        // the same element.
        int parts[2] = {uia::AppendRuntimeId, int(id_)};
        // SafeArrayPutElement takes the index by address and copies the number, so the local array
        // may go out of scope afterwards.
        for (LONG i = 0; i < 2; ++i) libs.SafeArrayPutElement(ids, &i, &parts[i]);
        *out = ids;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override {
        if (!out) return E_POINTER;
        *out = UiaRect{};
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        // UI Automation wants a width and a height, not the right and bottom edges, and all four
        // as doubles.
        const TRect r = OnScreen(*state_, *l.Tree, l.Index);
        *out = UiaRect{double(r.Left), double(r.Top), double(r.Width()), double(r.Height())};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Lookup(*state_, id_).Index < 0 ? uiaapi::ElementNotAvailable : S_OK;
    }
    // Nothing takes the focus.
    HRESULT STDMETHODCALLTYPE SetFocus() override {
        return Lookup(*state_, id_).Index < 0 ? uiaapi::ElementNotAvailable
                                              : uiaapi::InvalidOperation;
    }
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A successful lookup proves that the tree has at least one node, so Nodes[0] below
        // exists.
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        *out = new TUiaProvider(state_, l.Tree->Nodes[0].Id, true);
        return S_OK;
    }

    // IRawElementProviderFragmentRoot
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y,
                                                       IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const TLookup l = Lookup(*state_, id_);
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        // Converting a double that does not fit to int is undefined. The bound of 1e9 lies well
        // inside int's range, about 2.1e9, and leaves room for taking away the window's origin.
        // NaN fails each comparison, hence the test written as a negated range.
        if (!(x > -1e9 && x < 1e9 && y > -1e9 && y < 1e9)) return E_INVALIDARG;  // NaN too
        // The conversion drops the fraction, so 100.7 becomes pixel 100.
        const int at =
            HitTest(*l.Tree, l.Index, FromScreen(*state_, *l.Tree, l.Index, int(x), int(y)));
        if (at >= 0) *out = Fragment(*l.Tree, at);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return Lookup(*state_, id_).Index < 0 ? uiaapi::ElementNotAvailable : S_OK;
    }

    // IValueProvider: the caption, read-only.
    HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override {
        return Lookup(*state_, id_).Index < 0 ? uiaapi::ElementNotAvailable
                                              : uiaapi::ElementNotEnabled;
    }
    HRESULT STDMETHODCALLTYPE get_Value(BSTR* out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        const TLookup l = Lookup(*state_, id_);
        // An empty caption gives an empty string and S_OK, the same answer as GetPropertyValue's
        // for the value.
        if (l.Index < 0) return uiaapi::ElementNotAvailable;
        *out = Bstr(*state_, l.Node().Text);
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* out) override {
        if (!out) return E_POINTER;
        *out = TRUE;
        return Lookup(*state_, id_).Index < 0 ? uiaapi::ElementNotAvailable : S_OK;
    }

private:
    IRawElementProviderFragment* Fragment(const TAccessibleTree& tree, int index) const {
        // Index 0 is the window's own node in any tree, so reaching it by navigation or by a hit
        // must give a provider with the root's behaviour.
        return new TUiaProvider(state_, tree.Nodes[std::size_t(index)].Id, index == 0);
    }

    const std::shared_ptr<TAccessibleState> state_;
    const std::uint32_t id_;
    const bool root_;
};

}  // namespace

const TAccessLibraries* AccessLibraries() {
    // Loaded once, at the first call; C++ lets other threads wait until a local static is ready. A
    // failed load is remembered too and is not tried again.
    static const TAccessLibraries libraries = Load();
    const TAccessLibraries& l = libraries;
    // All six are required, because the objects call them without testing. If one is missing the
    // answer is null, and Open then makes no accessibility at all.
    const bool complete = l.LresultFromObject && l.CreateStdAccessibleObject && l.CoInitializeEx &&
                          l.SysAllocString && l.SafeArrayCreateVector && l.SafeArrayPutElement;
    return complete ? &libraries : nullptr;
}

const TUiaLibrary* UiaLibrary() {
    static const TUiaLibrary library = LoadUia();
    // DisconnectProvider is left out of the test because its one caller checks for it; without it
    // the rest still works.
    return library.ReturnRawElementProvider && library.HostProviderFromHwnd ? &library : nullptr;
}

// Only the copying of the pointer is under the lock. The tree itself is const, so the caller can
// read it at leisure afterwards.
std::shared_ptr<const TAccessibleTree> TAccessibleState::Tree() const {
    std::lock_guard<std::mutex> hold(lock_);
    return gone_ ? nullptr : tree_;
}

void TAccessibleState::SetTree(std::shared_ptr<const TAccessibleTree> tree) {
    std::lock_guard<std::mutex> hold(lock_);
    // Refusing null and empty trees keeps a rule that others rely on: a tree obtained from Tree()
    // has a node 0. After Disconnect nothing is stored, so a late update cannot bring the window
    // back to life.
    if (!gone_ && tree && !tree->Nodes.empty()) tree_ = std::move(tree);
}

void TAccessibleState::Disconnect() {
    // Declared before the lock so that it is destroyed after it: locals go in reverse order, and a
    // large tree is then freed without making other threads wait.
    std::shared_ptr<const TAccessibleTree> old;
    std::lock_guard<std::mutex> hold(lock_);
    gone_ = true;
    old = std::move(tree_);
}

// Asks the system on each call and keeps nothing. A client area whose corner is at 300, 200 on the
// screen turns the point 0, 0 into 300, 200.
TPoint TAccessibleState::Origin() const {
    POINT p{0, 0};
    ClientToScreen(window_, &p);
    return {int(p.x), int(p.y)};
}

// The caller receives the first reference and must release it.
IAccessible* NewMsaaObject(std::shared_ptr<TAccessibleState> state, std::uint32_t id) {
    return new TMsaaObject(std::move(state), id);
}

IRawElementProviderSimple* NewUiaProvider(std::shared_ptr<TAccessibleState> state, std::uint32_t id,
                                          bool root) {
    return new TUiaProvider(std::move(state), id, root);
}

bool TWindowAccessibility::Answers(LPARAM objectId) {
    // Object ids are negative 32-bit numbers that can arrive without sign extension in a 64-bit
    // LPARAM. OBJID_CLIENT, -4, may come as 0x00000000FFFFFFFC, which is not equal to -4 until it
    // is cut to 32 bits and read as signed.
    const LONG id = LONG(DWORD(objectId));
    return id == OBJID_CLIENT || id == uiaapi::RootObjectId;
}

// Must run on the window's own thread, as the COM apartment it enters belongs to the calling
// thread. Until the first Publish there is no tree, and Answer declines.
std::unique_ptr<TWindowAccessibility> TWindowAccessibility::Open(HWND window) {
    const TAccessLibraries* libraries = AccessLibraries();
    if (!libraries) return nullptr;
    // MSAA's calls from other processes arrive as messages of the window's thread.
    libraries->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return std::unique_ptr<TWindowAccessibility>(
        new TWindowAccessibility(std::make_shared<TAccessibleState>(window, *libraries)));
}

TWindowAccessibility::TWindowAccessibility(std::shared_ptr<TAccessibleState> state)
    : state_(std::move(state)) {}

TWindowAccessibility::~TWindowAccessibility() {
    // Comes first, so that calls made by clients during the rest of the teardown already find no
    // tree.
    state_->Disconnect();
    // Answer creates the root only after UiaLibrary has returned a library, so a root that is set
    // means the pointer below is not null.
    if (root_) {
        // UI Automation lets go of the window's root, and of its clients' hold on it.
        const TUiaLibrary& uia = *UiaLibrary();
        uia.ReturnRawElementProvider(state_->Window(), 0, 0, nullptr);
        // Done while this object still holds its own reference, so the provider exists for the
        // length of the call. Clients with references of their own may keep it alive after the
        // Release.
        if (uia.DisconnectProvider) uia.DisconnectProvider(root_);
        root_->Release();
    }
}

void TWindowAccessibility::Publish(const TAccessibleUpdate& update) {
    if (!update.Tree || update.Tree->Nodes.empty()) return;
    // The tree must be in place before the events go out, since a listener may respond by asking
    // for the node at once and would otherwise see the old one.
    state_->SetTree(update.Tree);
    // The events name OBJID_CLIENT, so a client that follows one up asks this window for that
    // object and arrives at Answer.
    for (const TWinEvent& e : WinEvents(*update.Tree, update.Changes))
        NotifyWinEvent(e.Event, state_->Window(), OBJID_CLIENT, e.Child);
}

bool TWindowAccessibility::Answer(WPARAM wParam, LPARAM lParam, LRESULT& result) {
    const std::shared_ptr<const TAccessibleTree> tree = state_->Tree();
    // False leaves `result` untouched and the message to the caller.
    if (!tree) return false;
    const LONG id = LONG(DWORD(lParam));
    if (id == OBJID_CLIENT) {
        IAccessible* client = NewMsaaObject(state_, tree->Nodes[0].Id);
        result = state_->Libraries.LresultFromObject(__uuidof(IAccessible), wParam, client);
        // LresultFromObject takes the references it needs, so only the one from creation is
        // dropped here.
        client->Release();
        return true;
    }
    // The DLL is looked for only when UI Automation itself is asking; other object ids end at the
    // next line without loading it.
    const TUiaLibrary* uia = id == uiaapi::RootObjectId ? UiaLibrary() : nullptr;
    if (!uia) return false;
    // Made at the first request and kept for later ones, so UI Automation gets the same root each
    // time and the destructor has the provider it must disconnect.
    if (!root_) root_ = NewUiaProvider(state_, tree->Nodes[0].Id, true);
    result = uia->ReturnRawElementProvider(state_->Window(), wParam, lParam, root_);
    return true;
}

}  // namespace vcl::platform::win32
