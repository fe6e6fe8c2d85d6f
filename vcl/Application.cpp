/*
 * Brings the program up, builds its forms and pumps events to the main one. The display is opened
 * on first need, after the command line has been answered. Each form is read, scaled and given its
 * font before it is owned and its OnCreate runs. From then on, handling an event, running due
 * timers and repainting follow one another until the terminated flag is seen; errors in handlers
 * are reported and survived, while those in setting up end the process.
 */
#include "vcl/Application.h"

#include <cctype>
#include <cstdlib>
#include <new>

#include "vcl/CommandLine.h"
#include "vcl/FormReader.h"
#include "vcl/Icon.h"
#include "vcl/Resources.h"

namespace vcl {

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

const TPropList TApplication::Props{{}, nullptr};

TApplication::TApplication(std::unique_ptr<platform::IPlatform> platform)
    : platform_(std::move(platform)), title_(platform::ProgramName()) {}

// The forms' windows belong to the platform, so they go first.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
    // A platform passed to the constructor, or one already opened, makes this a no-op, so Platform
    // can call it every time.
    if (platform_) return;
    AnswerCommandLine();
    TFontFace::Prefetch(TFont{});  // the usual form font, found while the display connects
    try {
        platform_ = platform::OpenPlatform();
    } catch (const std::exception& e) {
        Fatal(e.what());
    }
}

// Before anything of the display: --help, --version and a wrong argument need none.
void TApplication::AnswerCommandLine() {
    TAbout about;
    if (const TResource* r = FindProgramResource("ABOUT")) about = ParseAbout(r->Text());
    TCommandLineAnswer answer = vcl::AnswerCommandLine(platform::CommandLine(), title_, about);
    if (answer.Run) return;
    platform::ShowText(title_, answer.Text, answer.ToError);
    std::exit(answer.ExitCode);
}

platform::IPlatform& TApplication::Platform() {
    Initialize();
    return *platform_;
}

void TApplication::AddForm(std::unique_ptr<TForm> owned) {
    TForm* form = owned.get();
    std::string name = form->ClassName();
    // A class TForm1 looks for the resource TFORM1. The cast matters because toupper is undefined
    // for negative char values.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    const TResource* description = FindProgramResource(name);
    if (!description) Fatal("the program has no form description " + name);
    try {
        ReadForm(*form, description->Text(), description->Source);
        form->ChangeScale(Platform().Scale());  // before OnCreate places anything
        TFontFace::For(form->Font());  // a missing font is reported now, not at every paint
    } catch (const std::exception& e) {
        Fatal(e.what());
    }
    InsertComponent(std::move(owned));
    // Set before OnCreate, so the handler of the first form already finds it as MainForm.
    if (!mainForm_) mainForm_ = form;
    if (form->OnCreate) {
        try {
            form->OnCreate(form);
        } catch (const std::exception& e) {
            HandleException(e);
        }
    }
}

const platform::TIconImage& TApplication::Icon(int size) {
    // The entry is made before decoding, so a missing or broken icon stays cached as an empty
    // image and is reported once per size. Map entries do not move, so references returned earlier
    // stay valid when other sizes are added.
    auto [it, added] = icons_.try_emplace(size);
    if (added)
        if (const TResource* r = FindProgramResource("MAINICON")) {
            try {
                it->second = DecodeIcon({r->Data, r->Size}, size);
            } catch (const std::exception& e) {
                HandleException(e);
            }
        }
    return it->second;
}

void TApplication::FormClosed(TForm& form) {
    if (&form == mainForm_) Terminate();
}

void TApplication::Run() {
    if (!mainForm_) return;
    mainForm_->Show();
    ProcessMessages();
    // The callback captures only `this`, since RunLoop may return before the events are handled.
    // The flag is tested again after HandleMessage because the event may have closed the main
    // form; otherwise the result is the time to the next timer.
    Platform().RunLoop([this] {
        if (!terminated_) HandleMessage();
        return terminated_ ? platform::IPlatform::StopLoop : mainForm_->TimerDelayMs();
    });
}

// Whatever escapes the handling of one event (running out of memory for a huge window, say) is
// reported, and the loop goes on with the next.
bool TApplication::HandleOne(int timeoutMs) {
    try {
        return mainForm_->HandleNextEvent(timeoutMs);
    } catch (const std::exception& e) {
        HandleException(e);
        // Returning true counts the failed event as handled, so ProcessMessages goes on emptying
        // the queue.
        return true;
    }
}

void TApplication::ProcessMessages() {
    if (!mainForm_ || !mainForm_->Showing()) return;
    while (!terminated_ && HandleOne(0)) {
    }
    try {
        // Timers run before the repaint so that what they change is painted in the same pass.
        mainForm_->RunTimers();
        mainForm_->Repaint();
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TApplication::HandleMessage() {
    if (!mainForm_ || !mainForm_->Showing()) return;
    // The result is not needed: when the wait ends without an event, ProcessMessages still runs
    // the timer that came due.
    HandleOne(mainForm_->TimerDelayMs());
    ProcessMessages();
}

void TApplication::HandleException(const std::exception& e) {
    platform::ReportError(title_,
                          dynamic_cast<const std::bad_alloc*>(&e) ? "out of memory" : e.what());
}

void TApplication::Fatal(const std::string& message) {
    platform::ReportError(title_, message);
    std::exit(1);
}

}  // namespace vcl
