// Headless dialog: controls in memory, a scripted viewer.
#include "platform/headless/headless_dialog.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/display_device.h"

// Simulates a dialog window and the person using it, entirely in memory. The headless_dialog_user_
// calls queue steps, and plat_dialog_peek consumes one per call: selections and checks change the
// stored controls directly, while presses, keys and closes come out as messages for
// plat_dialog_dispatch to pass to the procedure. Both sides work on the one shared dlg, so
// availability and the display have to be set up before plat_dialog_create.
struct PlatDialog {
  const PlatDialogTemplate* tmpl;
  PlatDialogProc proc;
};

namespace {

enum StepKind { STEP_SELECT, STEP_CHECK, STEP_MESSAGE };
// For STEP_MESSAGE, id carries the message's wparam: a button id or a key code. The message field
// counts only for that kind.
struct Step {
  StepKind kind;
  int32_t id;
  int32_t value;
  uint32_t message;
};

struct Controls {
  bool checked = false;
  std::vector<std::string> items;
  int32_t selection = -1;
};

struct Dialogs {
  bool available = true;
  PlatRect desktop{0, 0, 1024, 768};
  int32_t width = 179, height = 101;
  std::deque<Step> script;
  std::map<int32_t, Controls> controls;
  HeadlessDialogState state{};
  PlatDialog dialog{};
  bool exists = false;
  int32_t x = 0, y = 0;
};

Dialogs dlg;

// Null for an id without state, which includes static texts; callers then report unchecked, no
// items or selection -1.
Controls* find(int32_t id) {
  auto it = dlg.controls.find(id);
  return it == dlg.controls.end() ? nullptr : &it->second;
}

}  // namespace

void headless_dialog_reset() { dlg = Dialogs{}; }
void headless_dialog_available(bool available) { dlg.available = available; }
void headless_dialog_set_desktop(const PlatRect& desktop) { dlg.desktop = desktop; }
void headless_dialog_set_size(int32_t width, int32_t height) {
  dlg.width = width;
  dlg.height = height;
}
void headless_dialog_user_select(int32_t id, int32_t index) { dlg.script.push_back({STEP_SELECT, id, index, 0}); }
void headless_dialog_user_check(int32_t id, bool checked) { dlg.script.push_back({STEP_CHECK, id, checked ? 1 : 0, 0}); }
void headless_dialog_user_press(int32_t id) { dlg.script.push_back({STEP_MESSAGE, id, 0, PLAT_DLG_COMMAND}); }
void headless_dialog_user_key(int32_t key) { dlg.script.push_back({STEP_MESSAGE, key, 0, PLAT_DLG_KEY_DOWN}); }
void headless_dialog_user_close() { dlg.script.push_back({STEP_MESSAGE, 0, 0, PLAT_DLG_CLOSE}); }
// Points into dlg itself, so the caller sees later changes, and a reset zeroes the values in
// place.
const HeadlessDialogState* headless_dialog_state() { return &dlg.state; }

bool headless_dialog_checked(int32_t id) {
  const Controls* c = find(id);
  return c && c->checked;
}
int32_t headless_dialog_item_count(int32_t id) {
  const Controls* c = find(id);
  return c ? static_cast<int32_t>(c->items.size()) : 0;
}
const char* headless_dialog_item(int32_t id, int32_t index) {
  const Controls* c = find(id);
  if (!c || index < 0 || index >= static_cast<int32_t>(c->items.size())) return nullptr;
  // The text belongs to the item list; adding an item or creating a new dialog can invalidate the
  // pointer.
  return c->items[index].c_str();
}
int32_t headless_dialog_selection(int32_t id) {
  const Controls* c = find(id);
  return c ? c->selection : -1;
}

PlatDialog* plat_dialog_create(const PlatDialogTemplate* tmpl, PlatDialogProc proc) {
  if (!dlg.available || !plat_display_init() || dlg.exists) return nullptr;
  dlg.controls.clear();
  for (int32_t i = 0; i < tmpl->control_count; ++i) {
    if (tmpl->controls[i].id >= 0) dlg.controls[tmpl->controls[i].id] = Controls{};
  }
  dlg.dialog = PlatDialog{tmpl, proc};
  dlg.exists = true;
  dlg.x = dlg.y = 0;
  ++dlg.state.created;
  // Controls and the dialog must already be in place here, because the procedure can fill and set
  // them by id while it handles this message.
  proc(&dlg.dialog, PLAT_DLG_INIT, 0, 0);
  return &dlg.dialog;
}

void plat_desktop_rect(PlatRect* out) { *out = dlg.desktop; }

void plat_dialog_rect(PlatDialog*, PlatRect* out) { *out = PlatRect{dlg.x, dlg.y, dlg.width, dlg.height}; }

void plat_dialog_show_topmost(PlatDialog*, int32_t x, int32_t y) {
  dlg.x = x;
  dlg.y = y;
  dlg.state.x = x;
  dlg.state.y = y;
  dlg.state.shown = true;
  dlg.state.topmost = true;
}

bool plat_dialog_peek(PlatDialog*, PlatDialogMessage* out) {
  // An empty script yields a close on every call, so a loop that waits for false would not end by
  // itself.
  if (dlg.script.empty()) {
    // The viewer walked away: the dialog is closed.
    *out = PlatDialogMessage{PLAT_DLG_CLOSE, 0, 0};
    return true;
  }
  const Step step = dlg.script.front();
  dlg.script.pop_front();
  Controls* c = find(step.id);
  switch (step.kind) {
    case STEP_SELECT:
      // The step is used up without a message, so false does not mean the script is empty. With
      // select, check and press queued, two calls return false and the third delivers the command.
      if (c && step.value >= 0 && step.value < static_cast<int32_t>(c->items.size())) c->selection = step.value;
      return false;
    case STEP_CHECK:
      if (c) c->checked = step.value != 0;
      return false;
    case STEP_MESSAGE:
      *out = PlatDialogMessage{step.message, static_cast<uintptr_t>(step.id), 0};
      return true;
  }
  return false;
}

void plat_dialog_dispatch(PlatDialog* d, const PlatDialogMessage* msg) {
  if (d->proc(d, msg->message, msg->wparam, msg->lparam)) return;
  if (msg->message == PLAT_DLG_CLOSE) d->proc(d, PLAT_DLG_COMMAND, static_cast<uintptr_t>(PLAT_ID_CANCEL), 0);
}

// Returns at once, since the next peek can always make progress.
void plat_dialog_wait(PlatDialog*) { ++dlg.state.waits; }

void plat_dialog_destroy(PlatDialog*) {
  // The controls stay until the next create or reset, so their final state can still be read.
  dlg.exists = false;
  dlg.state.shown = false;
  ++dlg.state.destroyed;
}

void plat_dialog_set_check(PlatDialog*, int32_t id, bool on) {
  if (Controls* c = find(id)) c->checked = on;
}
bool plat_dialog_is_checked(PlatDialog*, int32_t id) {
  const Controls* c = find(id);
  return c && c->checked;
}
void plat_dialog_combo_add(PlatDialog*, int32_t id, const char* text) {
  if (Controls* c = find(id)) c->items.push_back(text);
}
void plat_dialog_combo_select(PlatDialog*, int32_t id, int32_t index) {
  Controls* c = find(id);
  // Unlike a scripted selection, -1 is accepted and clears the choice. With 3 items, -1 to 2 take
  // effect and 3 changes nothing.
  if (c && index >= -1 && index < static_cast<int32_t>(c->items.size())) c->selection = index;
}
int32_t plat_dialog_combo_selection(PlatDialog*, int32_t id) {
  const Controls* c = find(id);
  return c ? c->selection : -1;
}
