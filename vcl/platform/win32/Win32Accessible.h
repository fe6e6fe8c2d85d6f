// The window's accessible tree for Windows' assistive tools: MSAA (an IAccessible for the client
// area, answered to WM_GETOBJECT with OBJID_CLIENT, each control an IAccessible of its own under
// it) and UI Automation (a server-side provider for UiaRootObjectId, each control a fragment).
// What the objects answer is AccessibleModel's; the objects here only carry it out.
//
// Nothing of it is loaded before a client asks: the window makes a TWindowAccessibility on the
// first WM_GETOBJECT it answers, which loads oleacc, ole32 and oleaut32 then (and
// uiautomationcore, when the system has it) and enters a single-threaded apartment on the
// window's thread, where MSAA's calls arrive through the message pump. UI Automation calls the
// providers on threads of its own (they do not ask for COM threading: under Wine a provider whose
// fragments ask for it stops at the first navigation from another process), so the tree is
// shared under a lock.
//
// Every object holds the window's shared state and names its node by Id; it looks the node up in
// the newest tree on each call. A node that has gone, and every object once the window is gone,
// answers RPC_E_DISCONNECTED (MSAA) or UIA_E_ELEMENTNOTAVAILABLE (UI Automation); a bad child id,
// index or VARIANT type E_INVALIDARG; a null out-pointer E_POINTER.
#pragma once

#include "vcl/platform/win32/UiaApi.h"

#include <memory>
#include <mutex>

#include "vcl/platform/Platform.h"

namespace vcl::platform::win32 {

// The system's functions the objects need, looked up once, the first time a client asks: null
// when oleacc, ole32 or oleaut32 is missing. UI Automation's come from uiautomationcore, loaded
// the first time UI Automation asks: null where the system lacks it.
struct TAccessLibraries {
    decltype(&::LresultFromObject) LresultFromObject = nullptr;
    decltype(&::CreateStdAccessibleObject) CreateStdAccessibleObject = nullptr;
    decltype(&::CoInitializeEx) CoInitializeEx = nullptr;
    decltype(&::SysAllocString) SysAllocString = nullptr;
    decltype(&::SafeArrayCreateVector) SafeArrayCreateVector = nullptr;
    decltype(&::SafeArrayPutElement) SafeArrayPutElement = nullptr;
};
const TAccessLibraries* AccessLibraries();
struct TUiaLibrary {
    uiaapi::ReturnRawElementProviderFn ReturnRawElementProvider = nullptr;
    uiaapi::HostProviderFromHwndFn HostProviderFromHwnd = nullptr;
    uiaapi::DisconnectProviderFn DisconnectProvider = nullptr;  // Windows 8 on; may be missing
};
const TUiaLibrary* UiaLibrary();

// What every object handed out for one window shares.
class TAccessibleState {
public:
    TAccessibleState(HWND window, const TAccessLibraries& libraries)
        : Libraries(libraries), window_(window) {}
    // The newest tree; null before the first and once the window is gone.
    std::shared_ptr<const TAccessibleTree> Tree() const;
    void SetTree(std::shared_ptr<const TAccessibleTree> tree);
    // The window is gone: from now on no object touches it.
    void Disconnect();
    HWND Window() const { return window_; }
    // Where the client area's corner is on the screen.
    TPoint Origin() const;

    const TAccessLibraries& Libraries;

private:
    const HWND window_;
    mutable std::mutex lock_;
    std::shared_ptr<const TAccessibleTree> tree_;
    bool gone_ = false;
};

// The objects, each with one reference for the caller.
IAccessible* NewMsaaObject(std::shared_ptr<TAccessibleState> state, std::uint32_t id);
IRawElementProviderSimple* NewUiaProvider(std::shared_ptr<TAccessibleState> state, std::uint32_t id,
                                          bool root);

// A window's side of it.
class TWindowAccessibility {
public:
    // Null when the system's libraries are missing.
    static std::unique_ptr<TWindowAccessibility> Open(HWND window);
    // Whether WM_GETOBJECT's object id asks for what this answers: the client area, or UI
    // Automation's root. Nothing is loaded to tell.
    static bool Answers(LPARAM objectId);
    ~TWindowAccessibility();
    TWindowAccessibility(const TWindowAccessibility&) = delete;
    TWindowAccessibility& operator=(const TWindowAccessibility&) = delete;

    bool HasTree() const { return state_->Tree() != nullptr; }
    // Takes the newest tree and raises the WinEvents of its changes.
    void Publish(const TAccessibleUpdate& update);
    // The answer to WM_GETOBJECT, for an object id that Answers; false when it cannot be had
    // (no tree yet, no UI Automation), for DefWindowProc to answer.
    bool Answer(WPARAM wParam, LPARAM lParam, LRESULT& result);

private:
    explicit TWindowAccessibility(std::shared_ptr<TAccessibleState> state);
    std::shared_ptr<TAccessibleState> state_;
    IRawElementProviderSimple* root_ = nullptr;  // UI Automation's, once asked for
};

}  // namespace vcl::platform::win32
