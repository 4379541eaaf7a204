// Quillglass: pins a piece of the screen in place.
#include "CommandLine.h"
#include "Files.h"
#include "Message.h"
#include "Profile.h"
#include "SettingsPlace.h"
#include "uCapture.h"
#include "uMain.h"
#include "uOptions.h"

namespace {

void ShowRequested(CommandLineRequest request) {
  if (request == CommandLineRequest::Version) {
    platform::ShowInformation(u"Quillglass", VersionText() + u"\n");
    return;
  }
  const PathStyle style = platform::NativePathStyle();
  const std::u16string beside = SettingsPathFor(platform::ExecutablePath(), SeparatorsOf(style));
  platform::ShowInformation(
      u"Quillglass", UsageText(beside, PerUserSettingsPath(style, platform::EnvironmentVariable), SettingsPath()));
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLineRequest request = ParseCommandLine({argv + 1, argv + argc});
  if (request != CommandLineRequest::Capture) {
    ShowRequested(request);
    return 0;
  }
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(frmMain);
  Application->CreateForm(frmCapture);
  Application->Run();
  return 0;
}
