// The host activity of the desktop build: registers the seven host methods the native launcher
// calls. Addresses open in the user's browser (web addresses only, since some come from the
// score server), a share puts its text on the clipboard and the picture in the player's pictures
// folder and says so in one line on screen, and the advertisement requests are only logged:
// desktop builds show no advertisements. The methods use the director's host at the moment they
// are called, so tests see them on a recording host.
#pragma once

namespace zb {
class HostBridge;
}

namespace zabolin {

// Registers the methods under the launcher's class path and opens the bridge on this thread.
void installDesktopActivity(zb::HostBridge& bridge);
// Takes the class away again and closes the bridge.
void uninstallDesktopActivity(zb::HostBridge& bridge);

}  // namespace zabolin
