// Checks that waiting in the SDL setup dialog sends no X message to the
// dialog's own window. Such a message goes out over a second connection to the
// server, unordered against this connection's requests: when the window is
// destroyed right after the input that ended the wait (a click on "Die" or
// "Demo"), the server can take the message only after the window is gone, and
// its BadWindow error then ends the program with exit code 1.
//
// The program stands between SDL and Xlib's XSendEvent to see every message
// sent, moves the pointer over the dialog from a second connection while the
// dialog waits, and fails when any message went to a window other than a root
// window. It needs an X server (DISPLAY) with no window manager.
#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/dialog.h"

namespace {

std::atomic<int> to_windows{0};  // messages aimed at a window that is not a root window
std::atomic<unsigned long> last_window{0};
std::atomic<bool> waiting{false};   // the main thread is in plat_dialog_wait
std::atomic<int> rounds_waited{0};  // waits begun
std::atomic<int> inputs{0};         // pointer events that reached SDL's queue during a wait

bool is_root(Display* display, Window w) {
  for (int s = 0; s < ScreenCount(display); ++s) {
    if (RootWindow(display, s) == w) return true;
  }
  return false;
}

int SDLCALL count_input(void* /*user*/, SDL_Event* e) {
  if ((e->type == SDL_MOUSEMOTION || e->type == SDL_WINDOWEVENT) && waiting.load()) inputs.fetch_add(1);
  return 1;
}

bool proc(PlatDialog*, uint32_t, uintptr_t, intptr_t) { return true; }

constexpr PlatDialogControl controls[] = {
    {PLAT_ID_OK, PLAT_CONTROL_DEFAULT_BUTTON, "OK", 3, 3, 40, 13},
};
constexpr PlatDialogTemplate dialog_template = {100, 40, "dialog wait check", controls, 1};

}  // namespace

extern "C" Status XSendEvent(Display* display, Window w, Bool propagate, long mask, XEvent* event) {
  using Send = Status (*)(Display*, Window, Bool, long, XEvent*);
  static const Send real = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "XSendEvent"));
  if (!is_root(display, w)) {
    to_windows.fetch_add(1);
    last_window.store(w);
  }
  return real ? real(display, w, propagate, mask, event) : 0;
}

int main() {
  PlatDialog* dialog = plat_dialog_create(&dialog_template, proc);
  if (!dialog) {
    std::fprintf(stderr, "FAIL: no dialog (is DISPLAY an X server?)\n");
    return 2;
  }
  constexpr int X = 20, Y = 20;
  plat_dialog_show_topmost(dialog, X, Y);
  PlatRect rect{};
  plat_dialog_rect(dialog, &rect);
  SDL_AddEventWatch(count_input, nullptr);

  Display* input = XOpenDisplay(nullptr);
  if (!input) {
    std::fprintf(stderr, "FAIL: cannot open a second connection to the X server\n");
    return 2;
  }
  const Window root = DefaultRootWindow(input);
  PlatDialogMessage msg;
  // Each round, the pointer moves into the dialog or out of it a few
  // milliseconds into the wait, so that the pointer's events are what end it;
  // they have reached the dialog before the next round waits.
  constexpr int ROUNDS = 20;
  for (int round = 0; round < ROUNDS; ++round) {
    while (plat_dialog_peek(dialog, &msg)) {
    }
    std::thread mover([&] {
      while (rounds_waited.load() <= round) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
      const int x = round % 2 == 0 ? X + 10 + round : X + 300;
      XWarpPointer(input, None, root, 0, 0, 0, 0, x, Y + 10);
      XFlush(input);
    });
    waiting.store(true);
    rounds_waited.fetch_add(1);
    plat_dialog_wait(dialog);
    waiting.store(false);
    mover.join();
    XSync(input, False);
    SDL_Delay(5);
  }
  // Whatever the last round's move set off has reached SDL.
  for (int i = 0; i < 10; ++i) {
    while (plat_dialog_peek(dialog, &msg)) {
    }
    SDL_Delay(10);
  }
  plat_dialog_destroy(dialog);
  XCloseDisplay(input);

  if (inputs.load() == 0) {
    std::fprintf(stderr, "FAIL: no pointer event of the %dx%d dialog came during a wait\n", rect.width, rect.height);
    return 1;
  }
  if (to_windows.load() != 0) {
    std::fprintf(stderr, "FAIL: %d messages sent to window 0x%lx while the dialog waited for input\n",
                 to_windows.load(), last_window.load());
    return 1;
  }
  std::printf("dialog wait: %d pointer events during %d waits, no message sent to a window\n", inputs.load(), ROUNDS);
  return 0;
}
