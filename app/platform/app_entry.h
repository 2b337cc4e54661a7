#pragma once

// The one entry point of the App library. The host never links App: it loads
// the library with QLibrary and resolves this symbol by name, so the
// signature below is the whole contract between the two.
//
// The host calls it once per process, after its plug-ins are registered on
// the messenger and with the main window's view. Both pointers stay valid for
// the life of the process; App keeps them, the host keeps ownership.
// The result is 0 once start-up has begun (the root view follows as soon as
// the stored settings are read); anything else means App could not start, and
// the host exits with that result.

#include <QtGlobal>

class QQuickView;
class PlatformMessenger;

namespace app_entry {
inline constexpr auto symbolName = "marrowby_app_main";
using Function = int (*)(QQuickView *view, PlatformMessenger *messenger);
}  // namespace app_entry

extern "C" Q_DECL_EXPORT int marrowby_app_main(QQuickView *view, PlatformMessenger *messenger);
