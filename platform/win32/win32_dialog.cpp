// Windows backend of the dialog window: a real dialog made by the dialog
// manager from the program's own resource (template TARNIS_SETUP_DIALOG in
// tarnis.rc), created modeless. Its controls keep their own state; the
// dialog procedure below hands the messages the show knows to the show's
// procedure. The template handed in by the show gives the window its name;
// the controls come from the resource, which carries the same table.
#include <windows.h>

#include "platform/dialog.h"
#include "platform/win32/resources.h"

struct PlatDialog {
  HWND hwnd;
  PlatDialogProc proc;
  const PlatDialogTemplate* tmpl;
  MSG last;  // the message plat_dialog_peek took, for plat_dialog_dispatch
};

namespace {

INT_PTR CALLBACK dialog_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    auto* d = reinterpret_cast<PlatDialog*>(lparam);
    SetWindowLongPtrA(hwnd, DWLP_USER, static_cast<LONG_PTR>(lparam));
    d->hwnd = hwnd;
    if (d->tmpl && d->tmpl->title) SetWindowTextA(hwnd, d->tmpl->title);
    return d->proc(d, PLAT_DLG_INIT, 0, 0) ? TRUE : FALSE;
  }
  auto* d = reinterpret_cast<PlatDialog*>(GetWindowLongPtrA(hwnd, DWLP_USER));
  if (!d) return FALSE;
  switch (message) {
    case WM_COMMAND:
      return d->proc(d, PLAT_DLG_COMMAND, wparam, lparam) ? TRUE : FALSE;
    case WM_KEYDOWN:
      return d->proc(d, PLAT_DLG_KEY_DOWN, wparam, lparam) ? TRUE : FALSE;
    case WM_CLOSE:
      // Unhandled, the dialog manager turns the close command into IDCANCEL.
      return d->proc(d, PLAT_DLG_CLOSE, wparam, lparam) ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// A combo box whose list is open.
bool list_dropped(HWND hwnd) {
  char name[16] = "";
  GetClassNameA(hwnd, name, sizeof(name));
  return lstrcmpiA(name, "ComboBox") == 0 && SendMessageA(hwnd, CB_GETDROPPEDSTATE, 0, 0);
}

HWND control(PlatDialog* d, int32_t id) { return d ? GetDlgItem(d->hwnd, id) : nullptr; }

}  // namespace

PlatDialog* plat_dialog_create(const PlatDialogTemplate* dialog_template, PlatDialogProc proc) {
  auto* d = new PlatDialog{};
  d->proc = proc;
  d->tmpl = dialog_template;
  HWND hwnd = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(TARNIS_SETUP_DIALOG), nullptr, dialog_proc,
                                 reinterpret_cast<LPARAM>(d));
  if (!hwnd) {
    delete d;
    return nullptr;
  }
  d->hwnd = hwnd;
  return d;
}

void plat_desktop_rect(PlatRect* out) {
  RECT r{};
  GetWindowRect(GetDesktopWindow(), &r);
  *out = PlatRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void plat_dialog_rect(PlatDialog* d, PlatRect* out) {
  RECT r{};
  GetWindowRect(d->hwnd, &r);
  *out = PlatRect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void plat_dialog_show_topmost(PlatDialog* d, int32_t x, int32_t y) {
  SetWindowPos(d->hwnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
  ShowWindow(d->hwnd, SW_SHOW);
}

bool plat_dialog_peek(PlatDialog* d, PlatDialogMessage* out) {
  MSG msg;
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  // Without the dialog manager's keyboard handling every key goes to the
  // control that has the focus, and one of them always has it. Escape is
  // meant for the dialog: it is handed to the dialog window itself, unless
  // a list is dropped down and takes it to close.
  if (msg.message == WM_KEYDOWN && (msg.wParam & 0xFF) == VK_ESCAPE && msg.hwnd != d->hwnd &&
      IsChild(d->hwnd, msg.hwnd) && !list_dropped(msg.hwnd)) {
    msg.hwnd = d->hwnd;
  }
  d->last = msg;
  *out = PlatDialogMessage{msg.message, msg.wParam, msg.lParam};
  return true;
}

void plat_dialog_dispatch(PlatDialog* d, const PlatDialogMessage* msg) {
  MSG m = d->last;
  if (m.message != msg->message || m.wParam != msg->wparam || m.lParam != msg->lparam) {
    m = MSG{};
    m.hwnd = d->hwnd;
    m.message = msg->message;
    m.wParam = msg->wparam;
    m.lParam = msg->lparam;
  }
  TranslateMessage(&m);
  DispatchMessageA(&m);
}

void plat_dialog_wait(PlatDialog* /*d*/) { WaitMessage(); }

void plat_dialog_destroy(PlatDialog* d) {
  if (!d) return;
  DestroyWindow(d->hwnd);
  delete d;
}

void plat_dialog_set_check(PlatDialog* d, int32_t id, bool checked) {
  CheckDlgButton(d->hwnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}

bool plat_dialog_is_checked(PlatDialog* d, int32_t id) { return IsDlgButtonChecked(d->hwnd, id) == BST_CHECKED; }

void plat_dialog_combo_add(PlatDialog* d, int32_t id, const char* text) {
  SendMessageA(control(d, id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void plat_dialog_combo_select(PlatDialog* d, int32_t id, int32_t index) {
  SendMessageA(control(d, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int32_t plat_dialog_combo_selection(PlatDialog* d, int32_t id) {
  const LRESULT index = SendMessageA(control(d, id), CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int32_t>(index);
}
