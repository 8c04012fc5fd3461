/*
 * Asks for resolution and output in a dialog and leaves the answer in globals: display_desc and
 * windowed for Demo, setup_cancelled for Die or Escape. setup_dialog_run hands setup_dialog_proc
 * to the platform and passes messages on until the procedure sets setup_done. app_choose clears
 * both flags first; with setup_done still set from an earlier run, the loop would not start and
 * the dialog would go away unanswered.
 */
#include "app/setup_dialog.h"

#include "display/display.h"
#include "display/display_desc.h"

// Rows here and in resolution_sizes share one index, which the combo box's selection also uses, so
// both tables and RESOLUTION_DEFAULT_INDEX have to change together.
const char resolution_labels[RESOLUTION_COUNT][RESOLUTION_LABEL_BYTES] = {
    "320x240", "400x300", "512x384", "640x480", "800x600",
};
const ResolutionSize resolution_sizes[RESOLUTION_COUNT] = {
    {320, 240}, {400, 300}, {512, 384}, {640, 480}, {800, 600},
};

uint8_t setup_done = 0;
uint8_t setup_cancelled = 0;

namespace {

// Positions and sizes in dialog units; the combo box's height includes its
// dropped list.
constexpr PlatDialogControl setup_controls[] = {
    {SETUP_ID_DEMO, PLAT_CONTROL_DEFAULT_BUTTON, "Demo", 3, 45, 34, 13},
    {SETUP_ID_DIE, PLAT_CONTROL_BUTTON, "Die", 80, 45, 34, 13},
    {SETUP_ID_RESOLUTION, PLAT_CONTROL_COMBO, "", 48, 17, 66, 66},
    {SETUP_ID_WINDOWED, PLAT_CONTROL_CHECKBOX, "Windowed", 34, 33, 49, 10},
    {-1, PLAT_CONTROL_LABEL, "Resolution", 3, 19, 34, 8},
    {-1, PLAT_CONTROL_LABEL_CENTRED, "Tarnis win32 by ombry/Veldane", 3, 3, 111, 12},
};

// Leaves display_desc and windowed alone; app_choose then returns false and app_main exits with
// EXIT_DIE.
void setup_cancel() {
  setup_cancelled = 1;
  setup_done = 1;
}

}  // namespace

const PlatDialogTemplate setup_dialog_template = {
    119, 62, "Tarnis win32 by ombry/Veldane", setup_controls,
    static_cast<int32_t>(sizeof(setup_controls) / sizeof(setup_controls[0])),
};

bool setup_dialog_proc(PlatDialog* dialog, uint32_t message, uintptr_t wparam, intptr_t /*lparam*/) {
  switch (message) {
    case PLAT_DLG_INIT:
      plat_dialog_set_check(dialog, SETUP_ID_WINDOWED, false);
      for (int32_t i = 0; i < RESOLUTION_COUNT; ++i) {
        plat_dialog_combo_add(dialog, SETUP_ID_RESOLUTION, resolution_labels[i]);
      }
      plat_dialog_combo_select(dialog, SETUP_ID_RESOLUTION, RESOLUTION_DEFAULT_INDEX);
      return true;
    case PLAT_DLG_COMMAND:
      // The control id is in the low 16 bits, as in Win32's WM_COMMAND, where the high word
      // carries a notification code.
      switch (static_cast<int32_t>(wparam & 0xFFFF)) {
        case SETUP_ID_DEMO: {
          int32_t index = plat_dialog_combo_selection(dialog, SETUP_ID_RESOLUTION);
          // The list always has a selection; guard the table read all the same.
          if (index < 0 || index >= RESOLUTION_COUNT) index = RESOLUTION_DEFAULT_INDEX;
          display_desc.width = resolution_sizes[index].width;
          display_desc.height = resolution_sizes[index].height;
          windowed = plat_dialog_is_checked(dialog, SETUP_ID_WINDOWED) ? 1 : 0;
          setup_done = 1;
          return true;
        }
        case SETUP_ID_DIE:
          setup_cancel();
          return true;
        default:
          return false;
      }
    case PLAT_DLG_KEY_DOWN:
      if ((wparam & 0xFF) == 0x1B) {
        setup_cancel();
        return true;
      }
      return false;
    default:
      return false;
  }
}

void setup_dialog_run() {
  PlatDialog* dialog = plat_dialog_create(&setup_dialog_template, setup_dialog_proc);
  // Neither flag changes here, so app_choose carries on with its 512x384 fullscreen defaults, not
  // the 640x480 preselected in the list.
  if (!dialog) return;

  PlatRect desktop{}, rect{};
  plat_desktop_rect(&desktop);
  plat_dialog_rect(dialog, &rect);
  // Adding the desktop's origin keeps the dialog centred where that is not 0. With widths of 1920
  // and 300 it lands 810 in from the left edge.
  const int32_t x = desktop.left + (desktop.width - rect.width) / 2;
  const int32_t y = desktop.top + (desktop.height - rect.height) / 2;
  plat_dialog_show_topmost(dialog, x, y);

  while (!setup_done) {
    PlatDialogMessage msg;
    if (plat_dialog_peek(dialog, &msg)) {
      plat_dialog_dispatch(dialog, &msg);
    } else {
      // Reached only when no message is queued; setup_done is tested again after each pass.
      plat_dialog_wait(dialog);
    }
  }
  plat_dialog_destroy(dialog);
}
