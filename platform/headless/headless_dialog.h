// Controls of the headless dialog: a scripted viewer. Each step of the
// script is taken by one plat_dialog_peek; the viewer's control changes
// (picking a list item, ticking the check box) act on the controls directly,
// the others arrive as messages. An exhausted script closes the dialog, so a
// test that forgets to answer it cannot hang.
#pragma once
#include <cstdint>

#include "platform/dialog.h"

void headless_dialog_reset();
// Whether plat_dialog_create succeeds (it also fails without a display).
void headless_dialog_available(bool available);
void headless_dialog_set_desktop(const PlatRect& desktop);
// The dialog's size in pixels (its position starts at 0, 0).
void headless_dialog_set_size(int32_t width, int32_t height);

void headless_dialog_user_select(int32_t id, int32_t index);
void headless_dialog_user_check(int32_t id, bool checked);
void headless_dialog_user_press(int32_t id);  // PLAT_DLG_COMMAND
void headless_dialog_user_key(int32_t key);   // PLAT_DLG_KEY_DOWN
void headless_dialog_user_close();            // PLAT_DLG_CLOSE

struct HeadlessDialogState {
  int32_t created;    // dialogs created
  int32_t destroyed;
  bool shown;
  bool topmost;
  int32_t x, y;       // where it was shown
  int32_t waits;      // plat_dialog_wait calls
};
const HeadlessDialogState* headless_dialog_state();
// Controls as the procedure left them (valid until the next reset).
bool headless_dialog_checked(int32_t id);
int32_t headless_dialog_item_count(int32_t id);
const char* headless_dialog_item(int32_t id, int32_t index);
int32_t headless_dialog_selection(int32_t id);
