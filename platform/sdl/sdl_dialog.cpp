// SDL2 backend of the dialog window: a small borderless window on top of the
// others, its controls drawn and operated by Dear ImGui on an SDL renderer.
// Button presses, Escape and the close command become dialog messages; the
// check box and the combo box keep their own state here.
#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/sdl/sdl_video.h"

struct PlatDialog {
  const PlatDialogTemplate* tmpl;
  PlatDialogProc proc;
  SDL_Window* window;
  SDL_Renderer* renderer;
  SDL_Texture* font_texture;
  ImGuiContext* imgui;
  std::vector<bool> checked;                    // per control
  std::vector<std::vector<std::string>> items;  // per control (combo boxes)
  std::vector<int32_t> selection;               // per control (combo boxes)
  std::vector<PlatDialogMessage> queue;
  bool popup_open;  // a combo box's list was open in the last frame
  bool told_end_signal;
};

namespace {

// Dialog units to pixels for the 13-pixel font the dialog uses.
constexpr float UNIT_X = 2.0f;
constexpr float UNIT_Y = 2.0f;

// Finds the place of a control by a linear search; with duplicate ids the first one wins. The -1
// for an unknown id makes the public setters do nothing and the getters return false or -1.
int control_index(const PlatDialog* d, int32_t id) {
  for (int32_t i = 0; i < d->tmpl->control_count; ++i) {
    if (d->tmpl->controls[i].id == id) return i;
  }
  return -1;
}

// Only queues: the procedure runs later, from plat_dialog_dispatch, and so never in the middle of
// drawing a frame.
void post(PlatDialog* d, uint32_t message, uintptr_t wparam) { d->queue.push_back({message, wparam, 0}); }

bool create_font_texture(PlatDialog* d) {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  // ImGui's RGBA32 is bytes R, G, B, A in memory: ABGR8888 on little-endian.
  d->font_texture = SDL_CreateTexture(d->renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!d->font_texture) return false;
  SDL_UpdateTexture(d->font_texture, nullptr, pixels, w * 4);
  SDL_SetTextureBlendMode(d->font_texture, SDL_BLENDMODE_BLEND);
  // ImGui stores this handle in its draw commands, and render_draw_data casts it back to the SDL
  // texture.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(d->font_texture));
  return true;
}

void render_draw_data(PlatDialog* d, ImDrawData* data) {
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (int c = 0; c < list->CmdBuffer.Size; ++c) {
      const ImDrawCmd& cmd = list->CmdBuffer[c];
      if (cmd.UserCallback) continue;
      // ImGui gives the clip as two corners, SDL wants a corner and a size: (10, 20, 110, 50)
      // becomes x 10, y 20, width 100, height 30.
      const SDL_Rect clip{static_cast<int>(cmd.ClipRect.x), static_cast<int>(cmd.ClipRect.y),
                          static_cast<int>(cmd.ClipRect.z - cmd.ClipRect.x),
                          static_cast<int>(cmd.ClipRect.w - cmd.ClipRect.y)};
      if (clip.w <= 0 || clip.h <= 0) continue;
      SDL_RenderSetClipRect(d->renderer, &clip);
      // Indices count from the command's own vertex offset, so the base pointer moves by it and
      // the vertex count shrinks by as much.
      const ImDrawVert* v = vertices + cmd.VtxOffset;
      const int vertex_count = list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset);
      // Position, colour and texture coordinate are interleaved in ImDrawVert, so all three
      // pointers step by the size of a whole vertex.
      SDL_RenderGeometryRaw(d->renderer, static_cast<SDL_Texture*>(cmd.GetTexID()), &v->pos.x,
                            sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(&v->col), sizeof(ImDrawVert),
                            &v->uv.x, sizeof(ImDrawVert), vertex_count, indices + cmd.IdxOffset,
                            static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
    }
  }
  // Lifts the last command's clip so that it does not limit later drawing on this renderer.
  SDL_RenderSetClipRect(d->renderer, nullptr);
}

// One frame of the dialog: lays the controls out, operates them and draws.
void draw_frame(PlatDialog* d) {
  // ImGui works on one current context per process, so it is set before any other ImGui call.
  ImGui::SetCurrentContext(d->imgui);
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  const ImGuiIO& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##dialog", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  for (int32_t i = 0; i < d->tmpl->control_count; ++i) {
    const PlatDialogControl& c = d->tmpl->controls[i];
    const ImVec2 pos(c.x * UNIT_X, c.y * UNIT_Y);
    const ImVec2 size(c.w * UNIT_X, c.h * UNIT_Y);
    // The index keeps widgets with the same label apart; without it all combo boxes would share
    // the id "##combo".
    ImGui::PushID(i);
    ImGui::SetCursorPos(pos);
    switch (c.kind) {
      case PLAT_CONTROL_DEFAULT_BUTTON:
      case PLAT_CONTROL_BUTTON:
        if (ImGui::Button(c.text, size)) post(d, PLAT_DLG_COMMAND, static_cast<uintptr_t>(c.id));
        break;
      case PLAT_CONTROL_CHECKBOX: {
        // A vector<bool> packs its elements and cannot give a bool pointer, so the value goes
        // through a local copy.
        bool on = d->checked[i];
        if (ImGui::Checkbox(c.text, &on)) d->checked[i] = on;
        break;
      }
      case PLAT_CONTROL_COMBO: {
        const std::vector<std::string>& list = d->items[i];
        const int32_t sel = d->selection[i];
        // A selection of -1, or one beyond the list, shows an empty box instead of reading outside
        // the list.
        const char* shown = sel >= 0 && sel < static_cast<int32_t>(list.size()) ? list[sel].c_str() : "";
        ImGui::SetNextItemWidth(size.x);
        if (ImGui::BeginCombo("##combo", shown, ImGuiComboFlags_HeightLargest)) {
          for (int32_t k = 0; k < static_cast<int32_t>(list.size()); ++k) {
            // The choice is only stored, with no message posted; the procedure learns of it by
            // asking plat_dialog_combo_selection.
            if (ImGui::Selectable(list[k].c_str(), k == sel)) d->selection[i] = k;
          }
          ImGui::EndCombo();
        }
        break;
      }
      case PLAT_CONTROL_LABEL:
        // Centres the text vertically: a control 8 units high is 16 pixels, so a 13-pixel line
        // starts 1.5 pixels below its top.
        ImGui::SetCursorPosY(pos.y + (size.y - ImGui::GetTextLineHeight()) * 0.5f);
        ImGui::TextUnformatted(c.text);
        break;
      case PLAT_CONTROL_LABEL_CENTRED: {
        const float text_w = ImGui::CalcTextSize(c.text).x;
        // The same centring in both directions: text 80 pixels wide in a 200-pixel control starts
        // 60 pixels from its left edge.
        ImGui::SetCursorPos(ImVec2(pos.x + (size.x - text_w) * 0.5f, pos.y + (size.y - ImGui::GetTextLineHeight()) * 0.5f));
        ImGui::TextUnformatted(c.text);
        break;
      }
      default:
        break;
    }
    ImGui::PopID();
  }
  // Kept for the next peek, which handles Escape before it draws a new frame.
  d->popup_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  ImGui::End();
  ImGui::Render();
  SDL_SetRenderDrawColor(d->renderer, 0, 0, 0, 255);
  SDL_RenderClear(d->renderer);
  render_draw_data(d, ImGui::GetDrawData());
  SDL_RenderPresent(d->renderer);
}

// Height in pixels that holds the dialog and every combo box's dropped list.
int needed_height(PlatDialog* d) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImFontAtlas* fonts = ImGui::GetIO().Fonts;
  // The font's size is known here because create_font_texture has already built the atlas; 13
  // stands in when there is no font.
  const float line = fonts->Fonts.Size > 0 ? fonts->Fonts[0]->FontSize : 13.0f;
  float bottom = d->tmpl->height * UNIT_Y;
  for (int32_t i = 0; i < d->tmpl->control_count; ++i) {
    const PlatDialogControl& c = d->tmpl->controls[i];
    if (c.kind != PLAT_CONTROL_COMBO) continue;
    const float box = line + style.FramePadding.y * 2;
    const float n = static_cast<float>(d->items[i].size());
    const float list = n * (line + style.ItemSpacing.y) - style.ItemSpacing.y + style.WindowPadding.y * 2 + 2;
    const float end = c.y * UNIT_Y + box + list;
    if (end > bottom) bottom = end;
  }
  // Rounds a fraction up so that the last row is not cut: 184.2 becomes 185, while 184 stays 184.
  return static_cast<int>(bottom + 0.999f);
}

}  // namespace

PlatDialog* plat_dialog_create(const PlatDialogTemplate* tmpl, PlatDialogProc proc) {
  if (!sdl_video_start()) return nullptr;
  const int width = static_cast<int>(tmpl->width * UNIT_X);
  const int height = static_cast<int>(tmpl->height * UNIT_Y);
  SDL_Window* window = SDL_CreateWindow(tmpl->title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP);
  if (!window) {
    sdl_video_set_error(SDL_GetError());
    return nullptr;
  }
  // The software renderer: a dialog of a few controls needs no GPU, and an
  // accelerated renderer would load the GL driver for the rest of the show
  // (tens of megabytes that stay resident after the dialog is gone).
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer) {
    sdl_video_set_error(SDL_GetError());
    // No PlatDialog exists yet, so the window is released here and not by plat_dialog_destroy.
    SDL_DestroyWindow(window);
    return nullptr;
  }

  // The braces zero the members, so font_texture is null until it is made and plat_dialog_destroy
  // can tell.
  auto* d = new PlatDialog{};
  d->tmpl = tmpl;
  d->proc = proc;
  d->window = window;
  d->renderer = renderer;
  // The three vectors get one entry for each control of whatever kind, so a single index serves
  // them all; -1 means nothing selected.
  d->checked.assign(tmpl->control_count, false);
  d->items.assign(tmpl->control_count, {});
  d->selection.assign(tmpl->control_count, -1);

  IMGUI_CHECKVERSION();
  d->imgui = ImGui::CreateContext();
  ImGui::SetCurrentContext(d->imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from writing its settings and log files into the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsClassic();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.WindowBorderSize = 1;
  style.FrameBorderSize = 1;
  ImGui_ImplSDL2_InitForSDLRenderer(window);
  if (!create_font_texture(d)) {
    // The error is saved before the clean-up, whose own SDL calls could replace it.
    sdl_video_set_error(SDL_GetError());
    plat_dialog_destroy(d);
    return nullptr;
  }

  // The procedure is called directly, before the caller has the pointer. It must run before the
  // resize, because the items it adds to the combo boxes decide the height.
  proc(d, PLAT_DLG_INIT, 0, 0);
  SDL_SetWindowSize(window, width, needed_height(d));
  return d;
}

void plat_desktop_rect(PlatRect* out) {
  SDL_Rect r{0, 0, 0, 0};
  // A failed query gives a rectangle of all zeros, so a caller can recognise it by its zero size.
  if (SDL_GetDisplayBounds(0, &r) != 0) r = SDL_Rect{0, 0, 0, 0};
  *out = PlatRect{r.x, r.y, r.w, r.h};
}

// The height is the one set at the end of creation, so it includes the room kept for dropped lists
// and can exceed the template's.
void plat_dialog_rect(PlatDialog* d, PlatRect* out) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(d->window, &x, &y);
  SDL_GetWindowSize(d->window, &w, &h);
  *out = PlatRect{x, y, w, h};
}

void plat_dialog_show_topmost(PlatDialog* d, int32_t x, int32_t y) {
  // The window is still hidden on the first call, so placing it first makes it appear at its final
  // position without a jump.
  SDL_SetWindowPosition(d->window, x, y);
  SDL_SetWindowAlwaysOnTop(d->window, SDL_TRUE);
  SDL_ShowWindow(d->window);
  SDL_RaiseWindow(d->window);
}

bool plat_dialog_peek(PlatDialog* d, PlatDialogMessage* out) {
  ImGui::SetCurrentContext(d->imgui);
  if (sdl_end_signal_news(&d->told_end_signal)) post(d, PLAT_DLG_CLOSE, 0);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ImGui_ImplSDL2_ProcessEvent(&e);
    if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      post(d, PLAT_DLG_CLOSE, 0);
    }
    // Escape reaches the dialog itself unless an open list takes it.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE && !e.key.repeat && !d->popup_open) {
      post(d, PLAT_DLG_KEY_DOWN, 0x1B);
    }
  }
  if (d->queue.empty()) draw_frame(d);
  if (d->queue.empty()) return false;
  *out = d->queue.front();
  d->queue.erase(d->queue.begin());
  return true;
}

void plat_dialog_dispatch(PlatDialog* d, const PlatDialogMessage* msg) {
  // A true result means that the procedure dealt with the message. An unhandled close is passed on
  // as a press of the cancel button, so a procedure needs to handle only that.
  if (d->proc(d, msg->message, msg->wparam, msg->lparam)) return;
  if (msg->message == PLAT_DLG_CLOSE) d->proc(d, PLAT_DLG_COMMAND, static_cast<uintptr_t>(PLAT_ID_CANCEL), 0);
}

// Returns on input or after 30 ms; the timeout keeps hover and press feedback
// drawn. SDL's own blocking wait (SDL_WaitEventTimeout) is not used: on X11,
// an input event that ends it makes SDL send a wake-up message to the dialog's
// window over a second connection to the X server. The server may take that
// message only after this connection has destroyed the window (right after a
// click on "Die" or "Demo"), and the BadWindow error it then reports ends the
// process with exit code 1 through Xlib's default error handler. Looking for
// input every few milliseconds (as SDL itself waits when no window is shown)
// never arms that wake-up.
void plat_dialog_wait(PlatDialog* /*d*/) {
  constexpr Uint32 WAIT_MS = 30, LOOK_MS = 4;
  const Uint64 start = SDL_GetTicks64();
  for (;;) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (SDL_GetTicks64() - start >= WAIT_MS) return;
    SDL_Delay(LOOK_MS);
  }
}

void plat_dialog_destroy(PlatDialog* d) {
  if (!d) return;
  // The backend's shutdown works on the current context and must come before that context is
  // destroyed. The texture belongs to the renderer and the renderer to the window, so they go in
  // that order.
  ImGui::SetCurrentContext(d->imgui);
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext(d->imgui);
  if (d->font_texture) SDL_DestroyTexture(d->font_texture);
  SDL_DestroyRenderer(d->renderer);
  SDL_DestroyWindow(d->window);
  delete d;
  // Drop what the dialog's window left in the queue so the show's window starts clean.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Changes the stored state without posting a message; the new tick appears with the next frame
// drawn.
void plat_dialog_set_check(PlatDialog* d, int32_t id, bool on) {
  const int i = control_index(d, id);
  if (i >= 0) d->checked[i] = on;
}

bool plat_dialog_is_checked(PlatDialog* d, int32_t id) {
  const int i = control_index(d, id);
  return i >= 0 && d->checked[i];
}

void plat_dialog_combo_add(PlatDialog* d, int32_t id, const char* text) {
  const int i = control_index(d, id);
  // The text is copied into a string, so the caller may reuse its buffer. An item's index is the
  // order in which it was added.
  if (i >= 0) d->items[i].push_back(text);
}

void plat_dialog_combo_select(PlatDialog* d, int32_t id, int32_t index) {
  const int i = control_index(d, id);
  // -1 clears the selection; an index outside the list leaves the old one. With three items 0 to 2
  // are accepted and 3 is ignored, so items must be added before one is selected.
  if (i >= 0 && index >= -1 && index < static_cast<int32_t>(d->items[i].size())) d->selection[i] = index;
}

int32_t plat_dialog_combo_selection(PlatDialog* d, int32_t id) {
  const int i = control_index(d, id);
  // -1 stands both for no selection and for an unknown id.
  return i >= 0 ? d->selection[i] : -1;
}
