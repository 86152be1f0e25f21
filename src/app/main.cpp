// The program entry: prepares the application, picks the mode from the second character of
// the first argument, makes that mode's window and runs the message loop.
#include <windows.h>

#include <exception>
#include <string>

#include "app/Unit3.h"
#include "app/failure_address.h"
#include "app/startup.h"
#include "forms/application.h"
#include "forms/error_boxes.h"
#include "forms/params.h"

namespace {

// Argument 1, held for the whole run.
std::wstring Argument1;

int Run() {
  vcl::Application->Initialize();
  vcl::Application->SetMainFormOnTaskBar(false);
  vcl::Application->SetShowMainForm(false);
  Argument1 = vcl::ParamStr(1);
  StartMode(Argument1);
  vcl::Application->Run();
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int exitCode = 0;
  {
    vcl::TApplication application;
    try {
      exitCode = Run();
    } catch (const PreviewHostMissing&) {
      exitCode = 1;
    } catch (...) {
      vcl::ShowLastResortError(std::current_exception(), LastFailureAddress());
      exitCode = 1;
    }
  }
  return exitCode;
}
