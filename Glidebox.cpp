// Glidebox: starts the application, creates the main window and runs until it is closed.
#include "UnitGlidebox.h"
#include "vcl/Application.h"

int main() {
    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    vcl::Application->Run();
    return 0;
}
