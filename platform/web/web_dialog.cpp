// Browser backend of the dialog: the page itself asks for the choices (its
// own form, or the address's parameters), so no dialog window exists here.
#include "platform/dialog.h"

PlatDialog* plat_dialog_create(const PlatDialogTemplate* /*dialog_template*/, PlatDialogProc /*proc*/) {
  return nullptr;
}
void plat_desktop_rect(PlatRect* out) { *out = PlatRect{0, 0, 0, 0}; }
void plat_dialog_rect(PlatDialog* /*dialog*/, PlatRect* out) { *out = PlatRect{0, 0, 0, 0}; }
void plat_dialog_show_topmost(PlatDialog* /*dialog*/, int32_t /*x*/, int32_t /*y*/) {}
bool plat_dialog_peek(PlatDialog* /*dialog*/, PlatDialogMessage* /*out*/) { return false; }
void plat_dialog_dispatch(PlatDialog* /*dialog*/, const PlatDialogMessage* /*msg*/) {}
void plat_dialog_wait(PlatDialog* /*dialog*/) {}
void plat_dialog_destroy(PlatDialog* /*dialog*/) {}
void plat_dialog_set_check(PlatDialog* /*dialog*/, int32_t /*id*/, bool /*checked*/) {}
bool plat_dialog_is_checked(PlatDialog* /*dialog*/, int32_t /*id*/) { return false; }
void plat_dialog_combo_add(PlatDialog* /*dialog*/, int32_t /*id*/, const char* /*text*/) {}
void plat_dialog_combo_select(PlatDialog* /*dialog*/, int32_t /*id*/, int32_t /*index*/) {}
int32_t plat_dialog_combo_selection(PlatDialog* /*dialog*/, int32_t /*id*/) { return -1; }
