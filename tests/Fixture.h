// An application on the headless backend with one form of class T created and, once shown, its
// first frame presented: the fixture of the unit tests and the in-process benchmarks.
#pragma once

#include "vcl/Application.h"
#include "vcl/platform/headless/Headless.h"

namespace test {

using vcl::headless::TScriptedWindow;

template <class T>
struct TRunningForm {
    // On a display of `scale` (120ths).
    explicit TRunningForm(int scale = vcl::platform::ScaleOne)
        : app(vcl::headless::CreatePlatform(scale)) {}
    vcl::TApplication app;
    T* form = nullptr;
    TScriptedWindow* window = nullptr;

    // Creates the form (reading its description and running OnCreate), then shows it if asked.
    void Create(bool show = true) {
        app.CreateForm(form);
        if (show) Show();
    }
    void Show() {
        form->Show();
        window = vcl::headless::LastWindow();
        app.ProcessMessages();
    }
    // Runs the queued script and repaints.
    void Run() { app.ProcessMessages(); }
};

}  // namespace test
