// The parts of UI Automation's core API that MinGW-w64's headers lack or that C++ cannot take
// from them (UIAutomationCoreApi.h names a parameter `new`): the functions of
// uiautomationcore.dll as pointer types, to be looked up with GetProcAddress, so that a program
// using them starts where the DLL is missing; the client side's structures; and the Value
// pattern's interface. Numbers and layouts are those of the Windows SDK's UIAutomationCoreApi.h
// and UIAutomationCore.h.
#pragma once

#include "vcl/platform/win32/System.h"

#include <ole2.h>
#include <oleacc.h>
#include <uiautomationcore.h>

namespace vcl::platform::win32::uiaapi {

constexpr LONG RootObjectId = -25;  // UiaRootObjectId: WM_GETOBJECT's lParam from UI Automation
constexpr HRESULT ElementNotAvailable = HRESULT(0x80040201);  // UIA_E_ELEMENTNOTAVAILABLE
constexpr HRESULT InvalidOperation = HRESULT(0x80131509);     // UIA_E_INVALIDOPERATION
constexpr HRESULT ElementNotEnabled = HRESULT(0x80040200);    // UIA_E_ELEMENTNOTENABLED

// --- The provider's side ---
using ReturnRawElementProviderFn = LRESULT(WINAPI*)(HWND, WPARAM, LPARAM,
                                                    IRawElementProviderSimple*);
using HostProviderFromHwndFn = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);
using DisconnectProviderFn = HRESULT(WINAPI*)(IRawElementProviderSimple*);

// --- The client's side (the tests read the program through it) ---
DECLARE_HANDLE(HUIANODE);
enum ConditionType { ConditionType_True = 0, ConditionType_False = 1 };
struct UiaCondition {
    ConditionType ConditionType;
};
enum TreeScope { TreeScope_Element = 1, TreeScope_Children = 2 };
enum AutomationElementMode { AutomationElementMode_None = 0, AutomationElementMode_Full = 1 };
struct UiaCacheRequest {
    UiaCondition* pViewCondition;
    TreeScope Scope;
    PROPERTYID* pProperties;
    int cProperties;
    PATTERNID* pPatterns;
    int cPatterns;
    AutomationElementMode automationElementMode;
};
using NodeFromHandleFn = HRESULT(WINAPI*)(HWND, HUIANODE*);
using NodeReleaseFn = BOOL(WINAPI*)(HUIANODE);
using GetPropertyValueFn = HRESULT(WINAPI*)(HUIANODE, PROPERTYID, VARIANT*);
using GetRuntimeIdFn = HRESULT(WINAPI*)(HUIANODE, SAFEARRAY**);
using NavigateFn = HRESULT(WINAPI*)(HUIANODE, NavigateDirection, UiaCondition*, UiaCacheRequest*,
                                    SAFEARRAY**, BSTR*);
using NodeFromPointFn = HRESULT(WINAPI*)(double, double, UiaCacheRequest*, SAFEARRAY**, BSTR*);
using HUiaNodeFromVariantFn = HRESULT(WINAPI*)(VARIANT*, HUIANODE*);

}  // namespace vcl::platform::win32::uiaapi

// The Value pattern's provider (UIAutomationCore.h), read-only here.
MIDL_INTERFACE("c7935180-6fb3-4201-b174-7df73adbf64a")
IValueProvider : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR val) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR * pRetVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL * pRetVal) = 0;
};
__CRT_UUID_DECL(IValueProvider, 0xc7935180, 0x6fb3, 0x4201, 0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb,
                0xf6, 0x4a)
