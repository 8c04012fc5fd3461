// Windows backend of the display device: a Win32 window and DirectDraw, which
// is loaded from ddraw.dll when the display opens (the program links no
// DirectDraw library). Windowed, the frame is drawn into an off-screen
// surface of the display's format and blitted into the window through a
// clipper; fullscreen, the program takes the screen in exclusive mode at the
// frame's size and flips a chain of back buffers. The window procedure turns
// the messages the show knows into events, queued until plat_next_event
// hands them out.
#include <windows.h>
#include <ddraw.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display_device.h"
#include "platform/win32/win32.h"

namespace {

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);

IDirectDraw* ddraw = nullptr;
bool ddraw_failed = false;  // tried once and gave up
IDirectDrawSurface* primary_surface = nullptr;
IDirectDrawSurface* draw_surface = nullptr;
IDirectDrawSurface* offscreen_surface = nullptr;
IDirectDrawClipper* window_clipper = nullptr;
HWND main_window = nullptr;
bool is_fullscreen = false;
bool exclusive = false;     // the cooperative level is exclusive fullscreen
bool mode_changed = false;  // SetDisplayMode succeeded
void* locked_pixels = nullptr;
int32_t frame_width = 0;
int32_t frame_height = 0;
char error_text[256] = "";

// Events the window procedure produced and plat_next_event has not yet
// handed out. The show drains them every frame.
constexpr int EVENT_CAPACITY = 64;
PlatEvent events[EVENT_CAPACITY];
int event_head = 0;
int event_count = 0;

void push_event(int32_t kind, int32_t key, int32_t active) {
  if (event_count == EVENT_CAPACITY) return;
  events[(event_head + event_count) % EVENT_CAPACITY] = PlatEvent{kind, key, active};
  ++event_count;
}

bool pop_event(PlatEvent* out) {
  if (event_count == 0) return false;
  *out = events[event_head];
  event_head = (event_head + 1) % EVENT_CAPACITY;
  --event_count;
  return true;
}

bool short_of_memory = false;

void set_error(const char* what, HRESULT hr) {
  // DirectDraw's codes for a shortage of memory, or the system's (from GetLastError).
  if (hr == DDERR_OUTOFMEMORY || hr == DDERR_OUTOFVIDEOMEMORY || hr == ERROR_NOT_ENOUGH_MEMORY ||
      hr == ERROR_OUTOFMEMORY) {
    short_of_memory = true;
  }
  std::snprintf(error_text, sizeof(error_text), "%s (error 0x%08lx)", what, static_cast<unsigned long>(hr));
}

void set_error_text(const char* what) { std::snprintf(error_text, sizeof(error_text), "%s", what); }

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      if (!is_fullscreen) push_event(PLAT_EVENT_PAINT, 0, 0);
      break;
    case WM_CLOSE:
      push_event(PLAT_EVENT_CLOSE, 0, 0);
      return 0;
    case WM_SIZE:
      // Minimised, the window cannot be seen; restored or maximised, it is
      // in view again (a window that is only inactive is still seen).
      if (!is_fullscreen) push_event(PLAT_EVENT_VISIBLE, 0, wparam == SIZE_MINIMIZED ? 0 : 1);
      break;
    case WM_ACTIVATEAPP:
      if (!is_fullscreen) break;
      // Losing the screen, the system minimises the show's window; coming
      // back by activation alone (the other program closed) gives the mode
      // back but may leave the window minimised, a small box on a blank
      // screen, or restore it at the size it had on the desktop. Back in
      // front, the window is shown again over the whole screen, whose mode
      // is the frame's size.
      if (wparam && mode_changed) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
        SetWindowPos(hwnd, HWND_TOP, 0, 0, frame_width, frame_height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
      }
      push_event(PLAT_EVENT_ACTIVATE, 0, wparam ? 1 : 0);
      return 0;
    case WM_SETCURSOR:
      if (!is_fullscreen) break;
      SetCursor(nullptr);
      return 0;
    case WM_KEYDOWN:
      // Bit 30: the key was already down (an auto-repeat).
      if ((lparam & (LPARAM{1} << 30)) == 0) push_event(PLAT_EVENT_KEY_DOWN, static_cast<int32_t>(wparam & 0xFF), 0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

bool register_class(const char* caption, UINT style, HCURSOR cursor) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA wc{};
  wc.style = style;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  // The program carries no icon of that name: the system's default is shown.
  wc.hIcon = LoadIconA(instance, "IDI_MAIN");
  wc.hCursor = cursor;
  wc.hbrBackground = nullptr;
  wc.lpszClassName = caption;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    set_error("cannot register the window class", static_cast<HRESULT>(GetLastError()));
    return false;
  }
  return true;
}

// Only these depths are tried when TARNIS_DISPLAY_DEPTHS names them (for
// example "16"); every other depth is refused as a device would refuse it.
// Creates a surface in video memory as asked, or, where the device has no
// video memory to give (a software DirectDraw), the same surface in system
// memory.
HRESULT create_surface(DDSURFACEDESC* desc, IDirectDrawSurface** out) {
  HRESULT hr = ddraw->CreateSurface(desc, out, nullptr);
  if (FAILED(hr) && (desc->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY)) {
    desc->ddsCaps.dwCaps &= ~static_cast<DWORD>(DDSCAPS_VIDEOMEMORY);
    hr = ddraw->CreateSurface(desc, out, nullptr);
  }
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

bool depth_allowed(int32_t bits) {
  const char* allowed = std::getenv("TARNIS_DISPLAY_DEPTHS");
  if (!allowed || !*allowed) return true;
  char wanted[8];
  std::snprintf(wanted, sizeof(wanted), "%d", static_cast<int>(bits));
  for (const char* p = allowed; *p;) {
    const char* end = p;
    while (*end && *end != ',') ++end;
    if (static_cast<size_t>(end - p) == std::strlen(wanted) && std::strncmp(p, wanted, end - p) == 0) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

bool plat_display_init() {
  if (ddraw) return true;
  if (ddraw_failed) return false;
  ddraw_failed = true;
  HMODULE module = LoadLibraryA("ddraw.dll");
  if (!module) {
    set_error("DirectDraw is missing: ddraw.dll cannot be loaded", static_cast<HRESULT>(GetLastError()));
    return false;
  }
  auto create = reinterpret_cast<DirectDrawCreateFn>(reinterpret_cast<void*>(GetProcAddress(module, "DirectDrawCreate")));
  if (!create) {
    set_error_text("DirectDraw is unusable: ddraw.dll has no DirectDrawCreate");
    return false;
  }
  IDirectDraw* dd = nullptr;
  const HRESULT hr = create(nullptr, &dd, nullptr);
  if (FAILED(hr) || !dd) {
    set_error("DirectDrawCreate failed", hr);
    return false;
  }
  ddraw = dd;
  ddraw_failed = false;
  return true;
}

const char* plat_display_error() { return error_text; }

bool plat_display_short_of_memory() { return short_of_memory; }

bool plat_desktop_size(int32_t* width, int32_t* height) {
  // The primary screen's current mode, in pixels.
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmPelsWidth == 0 || mode.dmPelsHeight == 0) {
    set_error_text("the desktop's display mode cannot be read");
    return false;
  }
  *width = static_cast<int32_t>(mode.dmPelsWidth);
  *height = static_cast<int32_t>(mode.dmPelsHeight);
  return true;
}

bool plat_window_open(int32_t width, int32_t height, const char* caption) {
  if (!ddraw) return false;
  is_fullscreen = false;
  if (!register_class(caption, CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW))) return false;
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  RECT outer{0, 0, width, height};
  AdjustWindowRect(&outer, style, FALSE);
  main_window = CreateWindowExA(0, caption, caption, style, 10, 10, outer.right - outer.left, outer.bottom - outer.top,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!main_window) {
    set_error("cannot create the window", static_cast<HRESULT>(GetLastError()));
    return false;
  }
  ShowWindow(main_window, SW_SHOWNORMAL);
  const HRESULT hr = ddraw->SetCooperativeLevel(main_window, DDSCL_NORMAL);
  if (FAILED(hr)) {
    set_error("DirectDraw refused to share the desktop with the window", hr);
    return false;
  }
  return true;
}

bool plat_window_surfaces(int32_t width, int32_t height) {
  if (!ddraw || !main_window) return false;
  frame_width = width;
  frame_height = height;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;
  HRESULT hr = create_surface(&desc, &primary_surface);
  if (FAILED(hr)) {
    set_error("no primary surface", hr);
    return false;
  }
  desc = DDSURFACEDESC{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwWidth = static_cast<DWORD>(width);
  desc.dwHeight = static_cast<DWORD>(height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  hr = create_surface(&desc, &offscreen_surface);
  if (FAILED(hr)) {
    set_error("no off-screen surface of the frame's size", hr);
    return false;
  }
  hr = ddraw->CreateClipper(0, &window_clipper, nullptr);
  if (FAILED(hr)) {
    window_clipper = nullptr;
    set_error("no clipper", hr);
    return false;
  }
  hr = window_clipper->SetHWnd(0, main_window);
  if (SUCCEEDED(hr)) hr = primary_surface->SetClipper(window_clipper);
  if (FAILED(hr)) {
    set_error("cannot clip to the window", hr);
    return false;
  }
  draw_surface = offscreen_surface;
  return true;
}

bool plat_fullscreen_open(const char* caption) {
  if (!ddraw) return false;
  is_fullscreen = true;
  if (!register_class(caption, 0, nullptr)) return false;
  // Not shown here: exclusive fullscreen gives the window the whole screen.
  main_window = CreateWindowExA(0, caption, caption, WS_POPUP | WS_SYSMENU, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!main_window) {
    set_error("cannot create the window", static_cast<HRESULT>(GetLastError()));
    return false;
  }
  const HRESULT hr = ddraw->SetCooperativeLevel(main_window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
  if (FAILED(hr)) {
    set_error("DirectDraw refused exclusive fullscreen", hr);
    return false;
  }
  exclusive = true;
  return true;
}

bool plat_set_mode(int32_t width, int32_t height, int32_t bits) {
  if (!ddraw || !exclusive) return false;
  frame_width = width;
  frame_height = height;
  if (!depth_allowed(bits)) return false;
  const HRESULT hr = ddraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height), static_cast<DWORD>(bits));
  if (FAILED(hr)) {
    set_error("the display refused the mode", hr);
    return false;
  }
  mode_changed = true;
  return true;
}

bool plat_flip_chain(int32_t back_buffers) {
  if (!ddraw || !exclusive || back_buffers < 1) return false;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = static_cast<DWORD>(back_buffers);
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_VIDEOMEMORY;
  HRESULT hr = create_surface(&desc, &primary_surface);
  if (FAILED(hr)) {
    set_error("no flipping primary surface", hr);
    return false;
  }
  DDSCAPS caps{};
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  hr = primary_surface->GetAttachedSurface(&caps, &draw_surface);
  if (FAILED(hr)) {
    draw_surface = nullptr;
    set_error("no back buffer", hr);
    return false;
  }
  return true;
}

bool plat_pixel_format(PlatPixelFormat* out) {
  if (!primary_surface) return false;
  DDPIXELFORMAT format{};
  format.dwSize = sizeof(format);
  const HRESULT hr = primary_surface->GetPixelFormat(&format);
  if (FAILED(hr)) {
    set_error("the primary surface has no pixel format", hr);
    return false;
  }
  out->rgb = (format.dwFlags & DDPF_RGB) != 0;
  out->bits = static_cast<int32_t>(format.dwRGBBitCount);
  out->red_mask = format.dwRBitMask;
  out->green_mask = format.dwGBitMask;
  out->blue_mask = format.dwBBitMask;
  out->alpha_mask = 0;  // the screen shows no alpha: any bits left over may stay 0
  return true;
}

void plat_surface_restore() {
  // Lost surfaces (after a mode or task switch) come back here; a surface
  // that was not lost ignores the call.
  if (primary_surface) primary_surface->Restore();
  if (offscreen_surface) offscreen_surface->Restore();
}

bool plat_surface_lock(uint8_t** pixels, int32_t* pitch) {
  if (!draw_surface) return false;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof(desc);
  if (FAILED(draw_surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)) || !desc.lpSurface) return false;
  locked_pixels = desc.lpSurface;
  *pixels = static_cast<uint8_t*>(desc.lpSurface);
  *pitch = static_cast<int32_t>(desc.lPitch);
  return true;
}

void plat_surface_unlock() {
  if (!draw_surface || !locked_pixels) return;
  draw_surface->Unlock(locked_pixels);
  locked_pixels = nullptr;
}

void plat_flip() {
  if (primary_surface) primary_surface->Flip(nullptr, DDFLIP_WAIT);
}

void plat_blit_window() {
  if (!primary_surface || !offscreen_surface || !main_window) return;
  RECT source{0, 0, frame_width, frame_height};
  RECT target{};
  GetClientRect(main_window, &target);
  POINT origin{0, 0};
  ClientToScreen(main_window, &origin);
  OffsetRect(&target, origin.x, origin.y);
  primary_surface->Blt(&target, offscreen_surface, &source, DDBLT_WAIT, nullptr);
}

bool plat_next_event(PlatEvent* out) {
  if (pop_event(out)) return true;
  if (!main_window) return false;
  MSG msg;
  while (PeekMessageA(&msg, main_window, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (pop_event(out)) return true;
  }
  return pop_event(out);
}

void plat_disable_screen_saver() { SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0); }

void win32_display_shutdown() {
  if (!ddraw) return;
  if (mode_changed) ddraw->RestoreDisplayMode();
  if (exclusive && main_window) ddraw->SetCooperativeLevel(main_window, DDSCL_NORMAL);
  mode_changed = false;
  exclusive = false;
}

int32_t plat_refresh_hz() {
  DEVMODEA mode{};
  mode.dmSize = sizeof(mode);
  // 0 and 1 stand for the hardware's default rate, which is not told.
  if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency <= 1) return 0;
  return static_cast<int32_t>(mode.dmDisplayFrequency);
}

namespace {

// Whether a flip of the fullscreen chain waits for the screen's retrace, as
// DDFLIP_WAIT asks: measured once, over a few flips of black frames. Where
// flips wait, they come at most once per refresh interval; where they do not
// (a software DirectDraw such as Wine's, which only copies the frame out),
// they follow each other within a fraction of one, and the program must pace
// its frames itself as it does in a window.
constexpr int FLIP_PROBES = 6;

bool measure_flip_waits() {
  LARGE_INTEGER frequency, began, now;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return false;
  DDBLTFX black{};
  black.dwSize = sizeof(black);
  black.dwFillColor = 0;
  for (int i = 0; i < FLIP_PROBES; ++i) {
    plat_surface_restore();
    draw_surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &black);
    if (FAILED(primary_surface->Flip(nullptr, DDFLIP_WAIT))) return false;
    // The first flips may only fill the chain's free buffers.
    if (i == 1) QueryPerformanceCounter(&began);
  }
  QueryPerformanceCounter(&now);
  const int32_t hz = plat_refresh_hz() > 0 ? plat_refresh_hz() : 60;
  // Flips that wait take a whole interval each; three quarters of one leave
  // room for a timer's jitter.
  const LONGLONG intervals = FLIP_PROBES - 2;
  return (now.QuadPart - began.QuadPart) * hz * 4 >= frequency.QuadPart * intervals * 3;
}

int flip_waits = -1;  // not measured yet

}  // namespace

// A blit into a window does not wait for the retrace; a fullscreen flip does
// where the measurement says so.
bool plat_present_waits_for_refresh() {
  if (!is_fullscreen || !primary_surface || !draw_surface) return false;
  if (flip_waits < 0) flip_waits = measure_flip_waits() ? 1 : 0;
  return flip_waits == 1;
}
