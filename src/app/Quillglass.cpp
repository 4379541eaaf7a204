// Quillglass: pins a piece of the screen in place.
#include "CommandLine.h"
#include "Files.h"
#include "Forms.h"
#include "Message.h"
#include "Profile.h"
#include "SettingsPlace.h"
#include "Signals.h"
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
  const std::u16string inUse = SettingsPath();
  // What is wrong in the file is worth knowing before the program is used.
  for (const std::u16string& problem : SettingsProblems(inUse)) platform::Warn(problem);
  platform::ShowInformation(u"Quillglass", UsageText(beside, PerUserSettingsPath(style, platform::EnvironmentVariable),
                                                     inUse, !inUse.empty() && platform::FileExists(inUse),
                                                     platform::ShownInBox() ? TextLayout::Box : TextLayout::Terminal));
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLineParse parsed = ParseCommandLine({argv + 1, argv + argc});
  if (parsed.request == CommandLineRequest::UnknownOption) {
    platform::ShowError(u"Quillglass", UnknownOptionText(parsed.unknown) + u"\n");
    return 2;  // a usage error, as GNU programs have it
  }
  if (parsed.request != CommandLineRequest::Capture) {
    ShowRequested(parsed.request);
    return 0;
  }
  platform::EndQuietlyOnSignals();
  Application->Initialize();
  // A second start while a veil is up (a double-tapped shortcut) would lay
  // a second veil over the first: it ends before making any window, the
  // way every start that shows nothing ends, saying why where no window is
  // needed (a box would rise over the first copy's veil and take its keys).
  if (OverlayUpElsewhere()) {
    platform::Warn(u"quillglass: a capture is already under way (its veil is up); this start ends");
    Application->Terminate();
    Application->Run();
    return 0;
  }
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(frmMain);
  Application->CreateForm(frmCapture);
  Application->Run();
  return 0;
}
