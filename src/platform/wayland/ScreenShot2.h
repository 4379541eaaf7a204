#pragma once
// Reading the screen on KWin, which offers no screencopy: its D-Bus
// interface org.kde.KWin.ScreenShot2, each output the rectangle touches read
// whole at its physical resolution and its share cropped into the picture.
// KWin answers only a program named by a desktop entry that lists the
// interface in X-KDE-DBUS-Restricted-Interfaces, by the full path of its
// executable: the installed copy's entry does.
#include "Screencopy.h"

#include <memory>
#include <string>

namespace qg::wayland {

class OutputList;

constexpr const char* kScreenShotService = "org.kde.KWin";
constexpr const char* kScreenShotPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kScreenShotInterface = "org.kde.KWin.ScreenShot2";

// Whether the bus (at this address; "" for the session bus) has KWin's
// screenshot interface; asks nothing that needs permission.
bool screenShotOffered(const std::string& busAddress, std::string& why);

// A reader through the interface, after a first small read that shows KWin
// lets this program read the screen. Null, with the reason in error, when
// the interface is missing or refuses us (NotAllowed then, with what to do
// about it). The outputs must outlive the reader.
// display: the connection whose requests must have reached KWin before a
// read (the veil's surfaces destroyed): D-Bus and Wayland are two sockets,
// and KWin may take a call on one before what came first on the other.
std::unique_ptr<ScreenReader> makeScreenShot2Reader(wl_display* display, OutputList& outputs, WaylandError& error,
                                                    const std::string& busAddress = "");

}  // namespace qg::wayland
