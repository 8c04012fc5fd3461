// A small modeless dialog window described by a template of controls, with a
// dialog procedure that receives its messages. The controls keep their own
// state (the check box toggles itself, the combo box keeps its items and
// selection); the procedure reads and sets that state through the calls
// below. The platform places controls from the template's dialog units.
#pragma once
#include <cstdint>

enum PlatControlKind : int32_t {
  PLAT_CONTROL_DEFAULT_BUTTON = 1,  // push button that Enter would press
  PLAT_CONTROL_BUTTON = 2,          // push button
  PLAT_CONTROL_COMBO = 3,           // drop-down list, no typing; h includes the dropped list
  PLAT_CONTROL_CHECKBOX = 4,        // check box that toggles itself
  PLAT_CONTROL_LABEL = 5,           // static text, left aligned
  PLAT_CONTROL_LABEL_CENTRED = 6,   // static text, centred in its box
};

struct PlatDialogControl {
  int32_t id;  // -1 for static texts
  int32_t kind;
  const char* text;
  int16_t x, y, w, h;  // dialog units
};

struct PlatDialogTemplate {
  int16_t width, height;  // dialog units
  const char* title;      // the window's name (the dialog has no title bar)
  const PlatDialogControl* controls;
  int32_t control_count;
};

// Messages the dialog procedure receives.
enum PlatDialogMessageKind : uint32_t {
  PLAT_DLG_INIT = 1,      // the controls exist; sent once before plat_dialog_create returns
  PLAT_DLG_COMMAND = 2,   // wparam: id of the button pressed
  PLAT_DLG_KEY_DOWN = 3,  // wparam: key code, for a key that reached the dialog itself
  PLAT_DLG_CLOSE = 4,     // the window's close command
};
// Button ids with a meaning of their own: PLAT_DLG_CLOSE that the procedure
// does not handle becomes a PLAT_DLG_COMMAND with PLAT_ID_CANCEL.
constexpr int32_t PLAT_ID_OK = 1;
constexpr int32_t PLAT_ID_CANCEL = 2;

struct PlatDialog;  // the dialog window
struct PlatDialogMessage {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};
// True for the messages it handles; false lets default processing apply.
using PlatDialogProc = bool (*)(PlatDialog* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);

struct PlatRect {
  int32_t left, top, width, height;
};

// Creates the dialog hidden and sends it PLAT_DLG_INIT. Null when it cannot
// be created (no display, no window). One dialog at a time.
PlatDialog* plat_dialog_create(const PlatDialogTemplate* dialog_template, PlatDialogProc proc);
// The desktop's rectangle and the dialog's outer rectangle, in pixels.
void plat_desktop_rect(PlatRect* out);
void plat_dialog_rect(PlatDialog* dialog, PlatRect* out);
// Moves the dialog to (x, y) on top of all other windows and shows it.
void plat_dialog_show_topmost(PlatDialog* dialog, int32_t x, int32_t y);
// Takes the next waiting message of the dialog; false when none waits.
bool plat_dialog_peek(PlatDialog* dialog, PlatDialogMessage* out);
// Hands a message to the procedure, with default processing when it is not handled.
void plat_dialog_dispatch(PlatDialog* dialog, const PlatDialogMessage* msg);
// Blocks until there is input for the dialog.
void plat_dialog_wait(PlatDialog* dialog);
void plat_dialog_destroy(PlatDialog* dialog);

// Control state.
void plat_dialog_set_check(PlatDialog* dialog, int32_t id, bool checked);
bool plat_dialog_is_checked(PlatDialog* dialog, int32_t id);
void plat_dialog_combo_add(PlatDialog* dialog, int32_t id, const char* text);
void plat_dialog_combo_select(PlatDialog* dialog, int32_t id, int32_t index);
// Index of the selected item, -1 when none is selected.
int32_t plat_dialog_combo_selection(PlatDialog* dialog, int32_t id);
