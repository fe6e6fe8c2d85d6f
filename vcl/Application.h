// The application object: connects to the display, creates forms from their descriptions and
// runs the loop that feeds the main form with its window's events.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "vcl/Forms.h"
#include "vcl/platform/Platform.h"

namespace vcl {

// It owns its forms; the first form created is the main form, and closing it terminates the
// application.
//
// Failures: an exception escaping any handler (OnCreate included) or the handling of an event is
// reported as the platform's programs do (platform::ReportError: "<Title>: <message>" on standard
// error, or a message box) and the program goes on. A display that cannot be reached, or a form
// description that cannot be read, is reported the same way and ends the process with exit code 1.
class TApplication : public TComponent, public IFormHost {
public:
    explicit TApplication(std::unique_ptr<platform::IPlatform> platform = nullptr);
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }
    static const TPropList Props;
    const TPropList& Properties() const override { return Props; }

    // Connects to the display, unless a platform was given to the constructor. Before that it
    // answers the command line (vcl/CommandLine.h): --help, --version and a usage error end the
    // process with the answer's exit code, without a display.
    void Initialize();

    // Creates a form of class T (constructible from its owner), reads its description -- the
    // resource named after the class in capitals -- and fires OnCreate. The form is stored in
    // `form` before OnCreate runs and stays hidden until Run shows it.
    template <class T>
    void CreateForm(T*& form) {
        auto created = std::make_unique<T>(this);
        form = created.get();
        AddForm(std::move(created));
    }

    // Shows the main form and handles events until the application is terminated, in the
    // platform's loop (IPlatform::RunLoop: on a system that runs the loop itself, Run returns at
    // once and the events are handled from the system's callbacks).
    void Run();
    // Handles every queued event, runs the timers that are due, then repaints what changed.
    void ProcessMessages();
    // Waits for one event (or the next timer), handles it and any that follow it, and repaints.
    void HandleMessage();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }

    TForm* MainForm() const { return mainForm_; }
    const std::string& Title() const { return title_; }

    // IFormHost.
    platform::IPlatform& Platform() override;
    // The application's icon, decoded from the resource MAINICON in the size it offers closest to
    // `size`; empty when there is none or it cannot be decoded (which is reported).
    const platform::TIconImage& Icon(int size = 32) override;
    // Reports `e` to the user; the caller goes on.
    void HandleException(const std::exception& e) override;
    void FormClosed(TForm& form) override;

private:
    void AddForm(std::unique_ptr<TForm> form);
    void AnswerCommandLine();
    bool HandleOne(int timeoutMs);
    [[noreturn]] void Fatal(const std::string& message);

    std::unique_ptr<platform::IPlatform> platform_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::string title_;
    std::map<int, platform::TIconImage> icons_;
};

// The program's application object.
extern TApplication* Application;

}  // namespace vcl
