// SDL2 backend of the display device. The drawing surface is the window's own
// surface whenever that has the frame's size and the drawing layout: the
// frame is then written where the window system shows it from, and showing
// it only hands that surface over. Otherwise (a window or screen of another
// size, or the TARNIS_FORCE_LAYOUT variable naming another layout, so that
// every row converter can run on a real window) it is an SDL surface of the
// frame size, which showing copies into the window's surface: scaled to fit
// with the frame's aspect kept and black bars around it, or converted.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/display_device.h"
#include "platform/fit_rect.h"
#include "platform/sdl/sdl_video.h"

namespace {

SDL_Window* window = nullptr;
SDL_Surface* draw_surface = nullptr;
// The surface the last lock handed out (the window's, or draw_surface), and
// which window surface of what size held the frame last written into one.
SDL_Surface* locked_surface = nullptr;
const SDL_Surface* frame_window_surface = nullptr;
int frame_window_width = 0, frame_window_height = 0;
bool is_fullscreen = false;
bool real_mode = false;  // fullscreen: the display switched to the frame's size
SDL_DisplayMode chosen_mode{};
int32_t frame_width = 0;
int32_t frame_height = 0;
bool activation_pending = false;
bool window_hidden_seen = false;  // the window was last reported minimised or hidden
const SDL_Surface* bars_surface = nullptr;
int bars_width = 0, bars_height = 0;
char error_text[256] = "";

struct NamedLayout {
  const char* name;
  Uint32 format;
};
// Memory order of the 24-bit layouts: BGR24 stores B, G, R (red mask 0xFF0000).
constexpr NamedLayout named_layouts[] = {
    {"x8r8g8b8", SDL_PIXELFORMAT_XRGB8888}, {"x8b8g8r8", SDL_PIXELFORMAT_XBGR8888},
    {"r8g8b8", SDL_PIXELFORMAT_BGR24},      {"b8g8r8", SDL_PIXELFORMAT_RGB24},
    {"r5g6b5", SDL_PIXELFORMAT_RGB565},     {"b5g6r5", SDL_PIXELFORMAT_BGR565},
    {"x1r5g5b5", SDL_PIXELFORMAT_RGB555},
};

bool short_of_memory = false;
bool told_end_signal = false;

void set_error(const char* what) {
  // SDL tells a failed allocation by this text alone.
  if (std::strcmp(SDL_GetError(), "Out of memory") == 0) short_of_memory = true;
  std::snprintf(error_text, sizeof(error_text), "%s: %s", what, SDL_GetError());
  sdl_video_set_error(error_text);
}

// The layout the drawing surface uses: forced by the environment, or the
// window surface's own.
bool drawing_layout(Uint32* out) {
  if (const char* forced = SDL_getenv("TARNIS_FORCE_LAYOUT")) {
    for (const NamedLayout& l : named_layouts) {
      if (std::strcmp(forced, l.name) == 0) {
        *out = l.format;
        return true;
      }
    }
    std::fprintf(stderr, "tarnis: TARNIS_FORCE_LAYOUT=%s is not a known layout; using the display's\n", forced);
  }
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen) {
    set_error("no window surface");
    return false;
  }
  // A window surface with an alpha channel keeps it: the frames fill it.
  *out = screen->format->format;
  return true;
}

bool create_draw_surface(int32_t width, int32_t height) {
  Uint32 layout = 0;
  if (!drawing_layout(&layout)) return false;
  if (draw_surface) SDL_FreeSurface(draw_surface);
  frame_window_surface = nullptr;
  locked_surface = nullptr;
  draw_surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, SDL_BITSPERPIXEL(layout), layout);
  if (!draw_surface) {
    set_error("cannot create the drawing surface");
    return false;
  }
  SDL_SetSurfaceBlendMode(draw_surface, SDL_BLENDMODE_NONE);  // copied, never blended
  frame_width = width;
  frame_height = height;
  return true;
}

// The window's surface when the frame can be written into it directly.
SDL_Surface* window_surface_for_frame() {
  if (!window || !draw_surface) return nullptr;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen || screen->w != frame_width || screen->h != frame_height ||
      screen->format->format != draw_surface->format->format) {
    return nullptr;
  }
  return screen;
}

// Shows the last frame: hands the window surface over when the frame was
// written into it, otherwise copies the drawing surface into the window
// surface, scaled to fit.
void show_drawing_surface(bool keep_aspect) {
  if (!window || !draw_surface) return;
  SDL_Surface* screen = SDL_GetWindowSurface(window);
  if (!screen) return;
  if (frame_window_surface) {
    // A window surface made anew since (the window changed its size) holds
    // nothing yet: the display draws the frame again on the paint event.
    if (screen == frame_window_surface && screen->w == frame_window_width && screen->h == frame_window_height) {
      SDL_UpdateWindowSurface(window);
    }
    return;
  }
  if (screen->w == frame_width && screen->h == frame_height) {
    SDL_BlitSurface(draw_surface, nullptr, screen, nullptr);
  } else {
    SDL_Rect dst{0, 0, screen->w, screen->h};
    if (keep_aspect) {
      const FitRect fit = fit_rect(screen->w, screen->h, frame_width, frame_height);
      dst = SDL_Rect{fit.x, fit.y, fit.width, fit.height};
      // The bars around the frame are blackened once per window surface.
      if (screen != bars_surface || screen->w != bars_width || screen->h != bars_height) {
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        bars_surface = screen;
        bars_width = screen->w;
        bars_height = screen->h;
      }
    }
    SDL_BlitScaled(draw_surface, nullptr, screen, &dst);
  }
  SDL_UpdateWindowSurface(window);
}

}  // namespace

bool plat_display_init() {
  if (!sdl_video_start()) return false;
  return true;
}

const char* plat_display_error() { return sdl_video_error(); }

bool plat_display_short_of_memory() { return short_of_memory; }

bool plat_desktop_size(int32_t* width, int32_t* height) {
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) {
    set_error("no desktop display mode");
    return false;
  }
  *width = desktop.w;
  *height = desktop.h;
  return true;
}

bool plat_window_open(int32_t width, int32_t height, const char* caption) {
  window = SDL_CreateWindow(caption, 10, 10, width, height, SDL_WINDOW_SHOWN);
  if (!window) {
    set_error("cannot create the window");
    return false;
  }
  is_fullscreen = false;
  if (SDL_Cursor* arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW)) SDL_SetCursor(arrow);
  SDL_ShowCursor(SDL_ENABLE);
  return true;
}

bool plat_window_surfaces(int32_t width, int32_t height) {
  if (!window) return false;
  return create_draw_surface(width, height);
}

bool plat_fullscreen_open(const char* caption) {
  // Borderless over the whole desktop from the start, so that the frame
  // covers the screen even where no window manager grants fullscreen.
  SDL_Rect bounds{0, 0, 640, 480};
  SDL_GetDisplayBounds(0, &bounds);
  window = SDL_CreateWindow(caption, bounds.x, bounds.y, bounds.w, bounds.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!window) {
    set_error("cannot create the window");
    return false;
  }
  is_fullscreen = true;
  SDL_ShowCursor(SDL_DISABLE);
  return true;
}

bool plat_set_mode(int32_t width, int32_t height, int32_t bits) {
  if (!window) return false;
  frame_width = width;
  frame_height = height;
  const int display = SDL_GetWindowDisplayIndex(window) >= 0 ? SDL_GetWindowDisplayIndex(window) : 0;
  // A real mode of exactly that size and depth, if the display offers one.
  const int count = SDL_GetNumDisplayModes(display);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode mode{};
    if (SDL_GetDisplayMode(display, i, &mode) != 0) continue;
    if (mode.w == width && mode.h == height && static_cast<int32_t>(SDL_BYTESPERPIXEL(mode.format)) * 8 == bits) {
      chosen_mode = mode;
      real_mode = true;
      return true;
    }
  }
  // Otherwise the desktop itself, when it has that depth; the frame is then
  // scaled to fit.
  SDL_DisplayMode desktop{};
  if (SDL_GetDesktopDisplayMode(display, &desktop) != 0) {
    set_error("no desktop display mode");
    return false;
  }
  if (static_cast<int32_t>(SDL_BYTESPERPIXEL(desktop.format)) * 8 != bits) return false;
  real_mode = false;
  return true;
}

bool plat_flip_chain(int32_t back_buffers) {
  if (!window || !is_fullscreen || back_buffers < 1) return false;
  if (real_mode) {
    SDL_SetWindowSize(window, chosen_mode.w, chosen_mode.h);
    if (SDL_SetWindowDisplayMode(window, &chosen_mode) != 0) real_mode = false;
  }
  SDL_ShowWindow(window);
  // A refused switch leaves the borderless desktop-sized window, which
  // shows the frame scaled all the same.
  if (SDL_SetWindowFullscreen(window, real_mode ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0 &&
      real_mode) {
    real_mode = false;
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_RaiseWindow(window);
  SDL_ShowCursor(SDL_DISABLE);
  activation_pending = true;  // the new fullscreen window is the active one
  if (!SDL_GetWindowSurface(window)) {
    set_error("no window surface");
    return false;
  }
  return create_draw_surface(frame_width, frame_height);
}

bool plat_pixel_format(PlatPixelFormat* out) {
  if (!draw_surface) return false;
  const SDL_PixelFormat* f = draw_surface->format;
  out->bits = f->BytesPerPixel * 8;
  out->red_mask = f->Rmask;
  out->green_mask = f->Gmask;
  out->blue_mask = f->Bmask;
  out->alpha_mask = f->Amask;
  out->rgb = !SDL_ISPIXELFORMAT_INDEXED(f->format) && !SDL_ISPIXELFORMAT_FOURCC(f->format);
  return true;
}

void plat_surface_restore() {}

bool plat_surface_lock(uint8_t** pixels, int32_t* pitch) {
  if (!draw_surface || locked_surface) return false;
  SDL_Surface* screen = window_surface_for_frame();
  SDL_Surface* target = screen ? screen : draw_surface;
  if (SDL_LockSurface(target) != 0) return false;
  locked_surface = target;
  if (screen) {
    frame_window_surface = screen;
    frame_window_width = screen->w;
    frame_window_height = screen->h;
    bars_surface = nullptr;  // the frame covers the whole surface, bars included
  } else {
    frame_window_surface = nullptr;
  }
  *pixels = static_cast<uint8_t*>(target->pixels);
  *pitch = target->pitch;
  return true;
}

void plat_surface_unlock() {
  if (!locked_surface) return;
  SDL_UnlockSurface(locked_surface);
  locked_surface = nullptr;
}

void plat_flip() { show_drawing_surface(true); }

void plat_blit_window() { show_drawing_surface(false); }

bool plat_next_event(PlatEvent* out) {
  if (sdl_end_signal_news(&told_end_signal)) {
    *out = PlatEvent{PLAT_EVENT_CLOSE, 0, 0};
    return true;
  }
  if (activation_pending) {
    activation_pending = false;
    *out = PlatEvent{PLAT_EVENT_ACTIVATE, 0, 1};
    return true;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        *out = PlatEvent{PLAT_EVENT_CLOSE, 0, 0};
        return true;
      case SDL_KEYDOWN: {
        // The keys the show knows by their codes; every other key reads as 0.
        if (e.key.repeat) break;
        int32_t key = 0;
        switch (e.key.keysym.sym) {
          case SDLK_ESCAPE: key = PLAT_KEY_ESCAPE; break;
          case SDLK_SPACE: key = PLAT_KEY_SPACE; break;
          case SDLK_HOME: key = PLAT_KEY_HOME; break;
          case SDLK_LEFT: key = PLAT_KEY_LEFT; break;
          case SDLK_RIGHT: key = PLAT_KEY_RIGHT; break;
          case SDLK_m: key = PLAT_KEY_M; break;
          default: break;
        }
        *out = PlatEvent{PLAT_EVENT_KEY_DOWN, key, 0};
        return true;
      }
      case SDL_WINDOWEVENT:
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            *out = PlatEvent{PLAT_EVENT_CLOSE, 0, 0};
            return true;
          case SDL_WINDOWEVENT_MINIMIZED:
          case SDL_WINDOWEVENT_HIDDEN:
            window_hidden_seen = true;
            *out = PlatEvent{PLAT_EVENT_VISIBLE, 0, 0};
            return true;
          case SDL_WINDOWEVENT_RESTORED:
          case SDL_WINDOWEVENT_SHOWN:
            window_hidden_seen = false;
            *out = PlatEvent{PLAT_EVENT_VISIBLE, 0, 1};
            return true;
          case SDL_WINDOWEVENT_EXPOSED:
            // An exposed window is in view, whatever came before; shown
            // again, it is drawn again too.
            *out = PlatEvent{window_hidden_seen ? PLAT_EVENT_VISIBLE : PLAT_EVENT_PAINT, 0, window_hidden_seen ? 1 : 0};
            window_hidden_seen = false;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:  // the window surface is made anew, empty
            *out = PlatEvent{PLAT_EVENT_PAINT, 0, 0};
            return true;
          case SDL_WINDOWEVENT_FOCUS_GAINED:
            *out = PlatEvent{PLAT_EVENT_ACTIVATE, 0, 1};
            return true;
          case SDL_WINDOWEVENT_FOCUS_LOST:
            *out = PlatEvent{PLAT_EVENT_ACTIVATE, 0, 0};
            return true;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

void plat_disable_screen_saver() { SDL_DisableScreenSaver(); }

int32_t plat_refresh_hz() {
  SDL_DisplayMode mode{};
  if (window && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  const int display = window && SDL_GetWindowDisplayIndex(window) >= 0 ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return 0;
}

// Window surfaces are copied into the window at once; nothing waits for the
// screen's refresh.
bool plat_present_waits_for_refresh() { return false; }
