// An assistive tool for the Windows end-to-end tests: another process on the desktop that reads
// the program's window as screen readers and automation tools do, through MSAA and the UI
// Automation core API. Run under Wine beside the program, in the same prefix:
//
//   win32_reader TITLE msaa          the tree through AccessibleObjectFromWindow
//   win32_reader TITLE uia           the tree through UiaNodeFromHandle and UiaNavigate
//   win32_reader TITLE storm N SEED  N malformed MSAA and UI Automation requests, then a read
//   win32_reader TITLE hold          objects taken, "ready", and called again once the window
//                                    has gone
//   win32_reader TITLE events SECONDS  an out-of-context WinEvent hook on the window's process,
//                                    the tree read once (the program publishes it from the
//                                    first client's request on), "ready", then every event
//                                    heard until the window has gone or SECONDS have passed
//
// A dump is one line per object, depth first: the depth and then, separated by tabs, the role
// (MSAA's number) or control type (UI Automation's), the name, the value (the caption) or the
// automation id, left, top, width and height on the screen, and the MSAA state in hex; UI
// Automation's has the properties of `dumped` below and the runtime id. Exits 0 when everything
// asked for was read, 2 on bad arguments, 3 when there is no such window, 4 when a read failed (the
// line says which), 5 when the system lacks the API.
//
// An event is a line "event", then the event's number in hex, the window's handle in hex, the
// object and child ids, the system's time of the event in milliseconds, the time it was heard
// (microseconds since 1970 on the system clock, which under Wine is the Linux one), and for the
// client area's events the name and value of the object they name (AccessibleObjectFromEvent), or
// "!" and the HRESULT when it cannot be had. "ready" bears the window's handle and process id.
#include "vcl/platform/win32/UiaApi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vcl::platform::win32;

std::string Narrow(const wchar_t* s) {
    if (!s) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Takes the BSTR and frees it.
std::string Take(BSTR s) {
    std::string out = Narrow(s);
    SysFreeString(s);
    return out;
}

[[noreturn]] void Fail(const char* what, HRESULT hr) {
    std::printf("failed: %s: 0x%08lx\n", what, static_cast<unsigned long>(hr));
    std::fflush(stdout);
    std::exit(4);
}

VARIANT Self() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

// --- MSAA ---

void DumpMsaa(IAccessible* a, int depth) {
    const VARIANT self = Self();
    BSTR name = nullptr, value = nullptr;
    HRESULT hr = a->get_accName(self, &name);
    if (FAILED(hr)) Fail("get_accName", hr);
    hr = a->get_accValue(self, &value);
    if (FAILED(hr)) Fail("get_accValue", hr);
    VARIANT role, state;
    VariantInit(&role);
    VariantInit(&state);
    if (FAILED(hr = a->get_accRole(self, &role)) || role.vt != VT_I4) Fail("get_accRole", hr);
    if (FAILED(hr = a->get_accState(self, &state)) || state.vt != VT_I4) Fail("get_accState", hr);
    LONG x = 0, y = 0, w = 0, h = 0;
    if (FAILED(hr = a->accLocation(&x, &y, &w, &h, self))) Fail("accLocation", hr);
    std::printf("%d\t%ld\t%s\t%s\t%ld\t%ld\t%ld\t%ld\t%lx\n", depth, role.lVal, Take(name).c_str(),
                Take(value).c_str(), x, y, w, h, static_cast<unsigned long>(state.lVal));
    LONG count = 0;
    if (FAILED(hr = a->get_accChildCount(&count))) Fail("get_accChildCount", hr);
    std::vector<VARIANT> children(std::size_t(count > 0 ? count : 0));
    LONG got = 0;
    if (count > 0 && FAILED(hr = AccessibleChildren(a, 0, count, children.data(), &got)))
        Fail("AccessibleChildren", hr);
    if (got != count) Fail("AccessibleChildren: fewer children than accChildCount", E_FAIL);
    for (VARIANT& c : children) {
        if (c.vt != VT_DISPATCH || !c.pdispVal) Fail("a child that is not an object", E_FAIL);
        IAccessible* child = nullptr;
        hr = c.pdispVal->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&child));
        if (FAILED(hr)) Fail("QueryInterface(IAccessible)", hr);
        DumpMsaa(child, depth + 1);
        child->Release();
        VariantClear(&c);
    }
}

IAccessible* Client(HWND window) {
    IAccessible* a = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(window, DWORD(OBJID_CLIENT), IID_IAccessible,
                                                  reinterpret_cast<void**>(&a));
    if (FAILED(hr) || !a) Fail("AccessibleObjectFromWindow", hr);
    return a;
}

int Msaa(HWND window, char**) {
    IAccessible* a = Client(window);
    DumpMsaa(a, 0);
    a->Release();
    return 0;
}

// --- UI Automation's core API ---

struct TUia {
    HMODULE Dll = LoadLibraryW(L"uiautomationcore.dll");
    uiaapi::NodeFromHandleFn NodeFromHandle = Get<uiaapi::NodeFromHandleFn>("UiaNodeFromHandle");
    uiaapi::NodeReleaseFn NodeRelease = Get<uiaapi::NodeReleaseFn>("UiaNodeRelease");
    uiaapi::GetPropertyValueFn GetPropertyValue =
        Get<uiaapi::GetPropertyValueFn>("UiaGetPropertyValue");
    uiaapi::NavigateFn Navigate = Get<uiaapi::NavigateFn>("UiaNavigate");
    uiaapi::HUiaNodeFromVariantFn NodeFromVariant =
        Get<uiaapi::HUiaNodeFromVariantFn>("UiaHUiaNodeFromVariant");
    uiaapi::GetRuntimeIdFn GetRuntimeId = Get<uiaapi::GetRuntimeIdFn>("UiaGetRuntimeId");

    template <typename F>
    F Get(const char* name) {
        return Dll ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(Dll, name)))
                   : nullptr;
    }
    bool Complete() const {
        return NodeFromHandle && NodeRelease && GetPropertyValue && Navigate && NodeFromVariant;
    }
};

constexpr PROPERTYID NameId = 30005, ControlTypeId = 30003, BoundsId = 30001,
                     AutomationIdId = 30011, OffscreenId = 30022, ValueId = 30045,
                     IsControlId = 30016;

// The node `direction` from `node` in the raw view; null when there is none.
uiaapi::HUIANODE Step(const TUia& uia, uiaapi::HUIANODE node, NavigateDirection direction) {
    uiaapi::UiaCondition all{uiaapi::ConditionType_True};
    uiaapi::UiaCacheRequest request{&all, uiaapi::TreeScope_Element,         nullptr, 0, nullptr,
                                    0,    uiaapi::AutomationElementMode_Full};
    SAFEARRAY* data = nullptr;
    BSTR structure = nullptr;
    const HRESULT hr = uia.Navigate(node, direction, &all, &request, &data, &structure);
    if (FAILED(hr)) Fail("UiaNavigate", hr);
    SysFreeString(structure);
    if (!data) return nullptr;
    uiaapi::HUIANODE next = nullptr;
    VARIANT* v = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(data, reinterpret_cast<void**>(&v)))) {
        if (FAILED(uia.NodeFromVariant(&v[0], &next))) next = nullptr;
        SafeArrayUnaccessData(data);
    }
    SafeArrayDestroy(data);
    return next;
}

// A property's value as the dump shows it: a string, a number, 0/1 for a boolean, four numbers
// for a rectangle, "-" when it is empty, and "!" and the HRESULT when it could not be read.
std::string Property(const TUia& uia, uiaapi::HUIANODE node, PROPERTYID id) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = uia.GetPropertyValue(node, id, &v);
    char buffer[160];
    if (FAILED(hr)) {
        std::snprintf(buffer, sizeof buffer, "!%08lx", static_cast<unsigned long>(hr));
        return buffer;
    }
    std::string out = "-";
    if (v.vt == VT_BSTR) {
        out = Narrow(v.bstrVal);
    } else if (v.vt == VT_I4) {
        out = std::to_string(v.lVal);
    } else if (v.vt == VT_BOOL) {
        out = v.boolVal ? "1" : "0";
    } else if (v.vt == (VT_ARRAY | VT_R8)) {
        double r[4] = {};
        for (LONG i = 0; i < 4; ++i) SafeArrayGetElement(v.parray, &i, &r[i]);
        std::snprintf(buffer, sizeof buffer, "%.0f,%.0f,%.0f,%.0f", r[0], r[1], r[2], r[3]);
        out = buffer;
    } else if (v.vt != VT_EMPTY) {
        std::snprintf(buffer, sizeof buffer, "vt%d", int(v.vt));
        out = buffer;
    }
    VariantClear(&v);
    return out;
}

// The node's runtime id, its numbers joined by dots; "!" and the HRESULT when it has none.
std::string RuntimeId(const TUia& uia, uiaapi::HUIANODE node) {
    SAFEARRAY* ids = nullptr;
    const HRESULT hr = uia.GetRuntimeId ? uia.GetRuntimeId(node, &ids) : E_NOTIMPL;
    char buffer[32];
    if (FAILED(hr) || !ids) {
        std::snprintf(buffer, sizeof buffer, "!%08lx", static_cast<unsigned long>(hr));
        return buffer;
    }
    std::string out;
    LONG low = 0, high = -1;
    SafeArrayGetLBound(ids, 1, &low);
    SafeArrayGetUBound(ids, 1, &high);
    for (LONG i = low; i <= high; ++i) {
        int part = 0;
        SafeArrayGetElement(ids, &i, &part);
        if (i > low) out += '.';
        out += std::to_string(part);
    }
    SafeArrayDestroy(ids);
    return out;
}

// The UI Automation dump's properties, in its columns after the depth (then the runtime id).
constexpr PROPERTYID dumped[] = {ControlTypeId, NameId,  AutomationIdId, BoundsId,
                                 OffscreenId,   ValueId, IsControlId};

void DumpUia(const TUia& uia, uiaapi::HUIANODE node, int depth) {
    std::string line = std::to_string(depth);
    for (PROPERTYID id : dumped) {
        line += '\t';
        line += Property(uia, node, id);
    }
    line += '\t';
    line += RuntimeId(uia, node);
    std::printf("%s\n", line.c_str());
    for (uiaapi::HUIANODE c = Step(uia, node, NavigateDirection_FirstChild); c;) {
        DumpUia(uia, c, depth + 1);
        uiaapi::HUIANODE next = Step(uia, c, NavigateDirection_NextSibling);
        uia.NodeRelease(c);
        c = next;
    }
}

int Uia(HWND window, char**) {
    TUia uia;
    if (!uia.Complete()) {
        std::printf("no UI Automation core API\n");
        return 5;
    }
    uiaapi::HUIANODE root = nullptr;
    const HRESULT hr = uia.NodeFromHandle(window, &root);
    if (FAILED(hr) || !root) Fail("UiaNodeFromHandle", hr);
    DumpUia(uia, root, 0);
    uia.NodeRelease(root);
    return 0;
}

// --- The storm ---

// A child id of any type and value a careless or hostile client might pass.
VARIANT AnyChild(std::mt19937& random) {
    VARIANT v;
    VariantInit(&v);
    static const VARTYPE types[] = {VT_I4, VT_I4,   VT_I4,      VT_EMPTY, VT_I2,
                                    VT_R8, VT_BSTR, VT_UNKNOWN, VT_BOOL,  VT_I4 | VT_BYREF};
    v.vt = types[random() % (sizeof types / sizeof *types)];
    static const LONG ids[] = {0, 1, 2, 3, 4, -1, -2, -3, 0x7FFFFFFF, LONG(0x80000000), 100};
    v.lVal = v.vt == VT_I4
                 ? (random() % 2 ? ids[random() % (sizeof ids / sizeof *ids)] : LONG(random()))
                 : 0;
    if (v.vt != VT_I4 && v.vt != VT_EMPTY && v.vt != VT_I2 && v.vt != VT_BOOL) {
        v.vt = VT_R8;  // nothing that points: a proxy would follow it
        v.dblVal = double(random()) / 3;
    }
    return v;
}

// One malformed (or merely odd) MSAA request to `a`, whatever it answers.
void MsaaRequest(IAccessible* a, std::mt19937& random) {
    VARIANT child = AnyChild(random);
    BSTR s = nullptr;
    VARIANT out;
    VariantInit(&out);
    LONG x = 0, y = 0, w = 0, h = 0;
    IDispatch* d = nullptr;
    switch (random() % 12) {
        case 0: a->get_accName(child, &s); break;
        case 1: a->get_accValue(child, &s); break;
        case 2: a->get_accRole(child, &out); break;
        case 3: a->get_accState(child, &out); break;
        case 4: a->accLocation(&x, &y, &w, &h, child); break;
        case 5: a->get_accChild(child, &d); break;
        case 6: a->accNavigate(LONG(random() % 12) - 2, child, &out); break;
        case 7:
            a->accHitTest(LONG(random() % 2000) - 500, LONG(random() % 2000) - 500, &out);
            break;
        case 8: a->accDoDefaultAction(child); break;
        case 9: a->accSelect(LONG(random()), child); break;
        case 10: a->get_accDescription(child, &s); break;
        case 11: a->get_accParent(&d); break;
    }
    SysFreeString(s);
    VariantClear(&out);
    if (d) d->Release();
}

void UiaRequest(const TUia& uia, uiaapi::HUIANODE node, std::mt19937& random) {
    VARIANT v;
    VariantInit(&v);
    static const PROPERTYID ids[] = {0,     -1,    1,     30000, 30001, 30003,
                                     30005, 30011, 30045, 30199, 40000, 0x7FFFFFFF};
    switch (random() % 3) {
        case 0: uia.GetPropertyValue(node, ids[random() % (sizeof ids / sizeof *ids)], &v); break;
        case 1: uia.GetPropertyValue(node, PROPERTYID(random()), &v); break;
        case 2: {
            uiaapi::HUIANODE n = Step(uia, node, NavigateDirection(random() % 5));
            if (n) uia.NodeRelease(n);
            break;
        }
    }
    VariantClear(&v);
}

int Storm(HWND window, char** args) {
    const long count = std::atol(args[0]);
    std::mt19937 random(unsigned(std::atol(args[1])));
    IAccessible* root = Client(window);
    // Objects at every depth: the client, the field, a square.
    std::vector<IAccessible*> objects{root};
    for (int depth = 0; depth < 2; ++depth) {
        VARIANT first = Self();
        first.lVal = 1;
        IDispatch* d = nullptr;
        if (FAILED(objects.back()->get_accChild(first, &d)) || !d) Fail("get_accChild(1)", E_FAIL);
        IAccessible* a = nullptr;
        d->QueryInterface(IID_IAccessible, reinterpret_cast<void**>(&a));
        d->Release();
        if (!a) Fail("QueryInterface(IAccessible)", E_NOINTERFACE);
        objects.push_back(a);
    }
    TUia uia;
    uiaapi::HUIANODE node = nullptr;
    if (uia.Complete() && FAILED(uia.NodeFromHandle(window, &node))) node = nullptr;
    long msaa = 0, uiaCalls = 0;
    for (long i = 0; i < count; ++i) {
        if (i % 1000 == 0) {  // a slow storm tells from a stuck one
            std::printf("storm: %ld\n", i);
            std::fflush(stdout);
        }
        if (node && i % 4 == 3) {
            UiaRequest(uia, node, random);
            ++uiaCalls;
        } else {
            MsaaRequest(objects[std::size_t(random() % objects.size())], random);
            ++msaa;
        }
    }
    std::printf("storm: %ld MSAA and %ld UI Automation requests made\n", msaa, uiaCalls);
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) (*it)->Release();
    if (node) uia.NodeRelease(node);
    // The tree still reads as it should.
    IAccessible* again = Client(window);
    DumpMsaa(again, 0);
    again->Release();
    return 0;
}

// --- After the window has gone ---

int Hold(HWND window, char**) {
    IAccessible* root = Client(window);
    VARIANT first = Self();
    first.lVal = 1;
    IDispatch* d = nullptr;
    if (FAILED(root->get_accChild(first, &d)) || !d) Fail("get_accChild(1)", E_FAIL);
    TUia uia;
    uiaapi::HUIANODE node = nullptr;
    if (uia.Complete() && FAILED(uia.NodeFromHandle(window, &node))) node = nullptr;
    std::printf("ready\n");
    std::fflush(stdout);
    for (int i = 0; i < 600 && IsWindow(window); ++i) Sleep(100);
    if (IsWindow(window)) Fail("the window did not go", E_FAIL);
    const VARIANT self = Self();
    BSTR name = nullptr;
    LONG count = 0;
    const HRESULT calls[] = {root->get_accName(self, &name), root->get_accChildCount(&count),
                             d->GetTypeInfoCount(reinterpret_cast<UINT*>(&count))};
    for (HRESULT hr : calls) {
        std::printf("after: 0x%08lx\n", static_cast<unsigned long>(hr));
        if (SUCCEEDED(hr)) Fail("a call that succeeded after the window went", hr);
    }
    if (node) {
        VARIANT v;
        VariantInit(&v);
        const HRESULT hr = uia.GetPropertyValue(node, NameId, &v);
        std::printf("after (UI Automation): 0x%08lx vt %d\n", static_cast<unsigned long>(hr),
                    int(v.vt));
        if (SUCCEEDED(hr) && v.vt == VT_BSTR) Fail("a name read after the window went", hr);
        VariantClear(&v);
        uia.NodeRelease(node);
    }
    SysFreeString(name);
    d->Release();
    root->Release();
    return 0;
}

// --- Events, as a screen reader hears them ---

// Microseconds since 1970, as the system's clock tells them.
long long Now() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    const unsigned long long ticks = (unsigned long long)t.dwHighDateTime << 32 | t.dwLowDateTime;
    return (long long)(ticks / 10) - 11644473600000000LL;  // from 1601 on, in 100 ns
}

// The name and value of what an event names, "!" and the HRESULT when there is none.
std::string Named(HWND window, LONG object, LONG child) {
    IAccessible* a = nullptr;
    VARIANT c;
    VariantInit(&c);
    const HRESULT hr = AccessibleObjectFromEvent(window, DWORD(object), DWORD(child), &a, &c);
    char buffer[32];
    if (FAILED(hr) || !a) {
        std::snprintf(buffer, sizeof buffer, "!%08lx", static_cast<unsigned long>(hr));
        return buffer;
    }
    BSTR name = nullptr, value = nullptr;
    std::string out = SUCCEEDED(a->get_accName(c, &name)) ? Take(name) : "!name";
    out += '\t';
    out += SUCCEEDED(a->get_accValue(c, &value)) ? Take(value) : "!value";
    a->Release();
    VariantClear(&c);
    return out;
}

// What the hook heard, kept for the loop: the hook only notes it, since asking the program for
// the object makes a COM call, whose wait hears the next events inside this one's.
struct THeard {
    DWORD Event;
    HWND Window;
    LONG Object, Child;
    DWORD Time;
    long long At;
};
std::vector<THeard> heard;

void CALLBACK Hear(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                   DWORD time) {
    heard.push_back({event, window, object, child, time, Now()});
}

// Prints what has been heard since `printed`, in the order it was heard.
void Print(std::size_t& printed) {
    while (printed < heard.size()) {
        const THeard e = heard[printed++];  // a copy: the next ones are heard meanwhile
        const bool client = e.Object == OBJID_CLIENT && e.Window;
        const std::string named = client ? Named(e.Window, e.Object, e.Child) : std::string();
        std::printf("event\t%lx\t%lx\t%ld\t%ld\t%lu\t%lld%s%s\n", static_cast<unsigned long>(e.Event),
                    static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(e.Window)), e.Object,
                    e.Child, static_cast<unsigned long>(e.Time), e.At, client ? "\t" : "",
                    named.c_str());
        std::fflush(stdout);
    }
}

int Events(HWND window, char** args) {
    const DWORD limit = DWORD(std::atol(args[0])) * 1000;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, Hear, pid, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook) Fail("SetWinEventHook", HRESULT_FROM_WIN32(GetLastError()));
    IAccessible* a = Client(window);  // the program builds its tree for the first client
    a->Release();
    std::printf("ready\t%lx\t%lu\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
                static_cast<unsigned long>(pid));
    std::fflush(stdout);
    std::size_t printed = 0;
    const ULONGLONG end = GetTickCount64() + limit;
    for (ULONGLONG now = GetTickCount64(); now < end && IsWindow(window); now = GetTickCount64()) {
        // Woken by the events as they come; at least once a second to see whether the window went.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<ULONGLONG>(end - now, 1000)),
                                  QS_ALLINPUT);
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Print(printed);
    }
    UnhookWinEvent(hook);
    Print(printed);
    std::printf("heard: %zu events\n", heard.size());
    return 0;
}

struct TCommand {
    const char* Name;
    int Args;
    int (*Run)(HWND, char**);
};
const TCommand commands[] = {
    {"msaa", 0, Msaa}, {"uia", 0, Uia}, {"storm", 2, Storm}, {"hold", 0, Hold},
    {"events", 1, Events}};

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3)
        for (const TCommand& c : commands)
            if (std::strcmp(argv[2], c.Name) == 0 && argc == 3 + c.Args) {
                std::wstring title(argv[1], argv[1] + std::strlen(argv[1]));
                HWND w = FindWindowW(nullptr, title.c_str());
                if (!w) {
                    std::fprintf(stderr, "no window named %s\n", argv[1]);
                    return 3;
                }
                CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
                const int status = c.Run(w, argv + 3);
                std::fflush(stdout);
                return status;
            }
    std::fprintf(stderr, "usage: win32_reader TITLE msaa|uia|storm N SEED|hold|events SECONDS\n");
    return 2;
}
